// Log records as the store writes them, read back the one way the store and the checker both read
// them: only a whole record of the file's salt whose entries fill its body counts.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "data/format.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace data::format;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSalt = 77;

// The log file holding its header and then `record` (as given, whole or not).
data::format::LogRead read_back(const testsupport::TempDir& dir, const Bytes& record, LogRecord& out,
                                std::uint32_t salt = kSalt) {
  platform::OsError err;
  auto f = platform::real_file_system().create(dir / "T.WAL", err);
  EXPECT_TRUE(f);
  Bytes image(kLogHeader);
  write_log_header(image.data(), kSalt);
  image.insert(image.end(), record.begin(), record.end());
  EXPECT_TRUE(f->write_at(image.data(), image.size(), 0));
  std::uint32_t named = 0;
  EXPECT_TRUE(read_log_salt(*f, named));
  EXPECT_EQ(named, kSalt);
  return read_log_record(*f, kLogHeader, salt, out);
}

Bytes flipped(Bytes b, std::size_t at) {
  b[at] ^= 1;
  return b;
}

Bytes two_entries() {
  const std::uint8_t a[] = {1, 2, 3}, b[] = {9};
  LogRecordWriter w(kSalt, 5, 2, log_entry_bytes(sizeof a) + log_entry_bytes(sizeof b));
  w.add(0, 512, a, sizeof a);
  w.add(2, 1024, b, sizeof b);
  return w.finish();
}

TEST(LogRecords, WrittenRecordReadsBackWithItsEntries) {
  testsupport::TempDir dir("log");
  const Bytes rec = two_entries();
  LogRecord r;
  ASSERT_EQ(read_back(dir, rec, r), LogRead::Record);
  EXPECT_EQ(r.seq, 5u);
  EXPECT_EQ(r.next, kLogHeader + rec.size());
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].file, 0);
  EXPECT_EQ(r.entries[0].off, 512u);
  EXPECT_EQ(Bytes(r.body.begin() + long(r.entries[0].at), r.body.begin() + long(r.entries[0].at + 3)),
            (Bytes{1, 2, 3}));
  EXPECT_EQ(r.entries[1].file, 2);
  EXPECT_EQ(r.entries[1].off, 1024u);
  EXPECT_EQ(r.entries[1].length, 1u);
  EXPECT_EQ(r.body[r.entries[1].at], 9);
}

TEST(LogRecords, DamagedTornForeignOrMisshapenRecordsAreNone) {
  testsupport::TempDir dir("log");
  const Bytes good = two_entries();
  // A record whose checksum is right but whose one entry leaves 8 bytes of its body unused.
  const std::uint8_t a[] = {1, 2, 3};
  LogRecordWriter loose(kSalt, 5, 1, log_entry_bytes(sizeof a) + 8);
  loose.add(0, 512, a, sizeof a);
  const struct Case {
    const char* what;
    Bytes record;
    std::uint32_t salt = kSalt;
  } cases[] = {
      {"a body byte changed", flipped(good, kLogRecordHead + kLogEntryHead)},
      {"the checksum cut off", Bytes(good.begin(), good.end() - 1)},
      {"only the head", Bytes(good.begin(), good.begin() + kLogRecordHead)},
      {"another file's salt", good, kSalt + 2},
      {"an unknown magic", flipped(good, 3)},
      {"entries short of the body", loose.finish()},
  };
  for (const Case& c : cases) {
    LogRecord r;
    EXPECT_EQ(read_back(dir, c.record, r, c.salt), LogRead::None) << c.what;
  }
}

}  // namespace
