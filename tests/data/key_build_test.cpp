// BUILD's sort of the key entries and its writing of whole key files: the same bytes as the plain
// way (every entry compared whole, the file made in memory at once).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "data/key_tree.h"
#include "data/records.h"
#include "tests/data/store_env.h"
#include "tests/data/store_fixture.h"
#include "tests/fakes/fault_fs.h"

namespace {

using namespace data;

TEST(KeyBuild, SortEntriesIsAStableSortByTheKeyBytes) {
  struct Case {
    std::size_t count, len, extra;  // entries of len + extra bytes, the extra not sorted on
    int alphabet;                   // distinct values per byte: few make long runs of equal keys
  } cases[] = {{0, 8, 4, 256},     {1, 8, 4, 256},   {2, 1, 0, 2},       {31, 5, 4, 3},
               {32, 5, 4, 3},      {33, 9, 0, 256},  {1000, 1, 4, 4},    {1000, 8, 0, 2},
               {5000, 16, 4, 256}, {5000, 40, 4, 2}, {20000, 11, 4, 26}, {20000, 44, 0, 3}};
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    const std::size_t width = c.len + c.extra;
    std::vector<std::uint8_t> e(c.count * width);
    // Low values as well as 0xFF: a key's bytes past its end are never taken for zeros of another.
    for (auto& b : e) b = std::uint8_t(c.alphabet == 256 ? rng() : 0xFF - rng() % c.alphabet);
    // Runs sharing a long prefix, as names padded with spaces do.
    for (std::size_t i = 0; i + 1 < c.count; i += 3)
      std::memcpy(&e[(i + 1) * width], &e[i * width], c.len - c.len / 4);
    std::vector<std::uint32_t> want(c.count);
    for (std::size_t i = 0; i < c.count; ++i) want[i] = std::uint32_t(i);
    std::stable_sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) {
      return std::memcmp(&e[a * width], &e[b * width], c.len) < 0;
    });
    EXPECT_EQ(sort_entries(e.data(), c.count, width, c.len), want)
        << c.count << " entries of " << c.len << " bytes, " << c.alphabet << " values";
  }
}

TEST(KeyBuild, WritingStopsAtTheFirstFailedWrite) {
  format::KeyHeader h;
  h.entry_length = 8;
  std::vector<std::uint8_t> e(8 * 20000);
  for (std::size_t i = 0; i < 20000; ++i) format::put32be(&e[i * 8 + 4], std::uint32_t(i));
  int calls = 0;
  EXPECT_FALSE(write_key_file(
      h, 20000, [&](std::size_t i) { return &e[i * 8]; },
      [&](std::uint64_t, const std::uint8_t*, std::size_t) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

class KeyBuildFiles : public storetest::StoreTest {
 protected:
  // Each key file of f, after BUILD, holds the bytes of a file made in memory from the entries
  // sorted whole (key value and record number).
  void expect_build_as_plain(data::Station& s, RecordFile& f, const std::vector<std::int64_t>& live) {
    s.CLOSE(f);
    s.BUILD(f);
    ASSERT_EQ(s.ERRORCODE(), 0);
    for (int k = 0; k < int(f.def.keys.size()); ++k) {
      std::vector<std::string> entries;
      for (std::int64_t n : live) {
        s.GET(f, n);
        ASSERT_EQ(s.ERRORCODE(), 0);
        std::string entry = key_value(f.def, k, f.data());
        entry.resize(entry.size() + 4);
        format::put32be(reinterpret_cast<std::uint8_t*>(&entry[entry.size() - 4]), std::uint32_t(n));
        entries.push_back(entry);
      }
      std::sort(entries.begin(), entries.end());
      std::ifstream in(path(key_file_name(f.def.file_name, k)), std::ios::binary);
      const Bytes built{std::istreambuf_iterator<char>(in), {}};
      ASSERT_GE(built.size(), std::size_t(format::kPageSize));
      format::KeyHeader h;
      ASSERT_TRUE(h.read(built.data()));
      const Bytes plain = build_key_file_image(h, entries.size(), [&](std::size_t i) {
        return reinterpret_cast<const std::uint8_t*>(entries[i].data());
      });
      EXPECT_TRUE(built == plain) << "key " << k + 1 << " of " << f.def.file_name;
    }
    s.CLOSE(f);
  }
};

TEST_F(KeyBuildFiles, KeyFilesAreThoseOfThePlainSort) {
  auto s = station();
  std::mt19937 rng(11);
  const char* last[] = {"Smith", "smith", "SMITH", "Lee", "Lee-Smith", "a", "Zz", "Rodriguezhernandezov"};
  std::vector<std::int64_t> users, programs;
  auto& u = s->BBS();
  create_and_share(*s, u);
  for (int i = 0; i < 8000; ++i) {
    storetest::set_user(*s, last[rng() % 8], std::string(1, char('A' + rng() % 3)));
    s->ADD(u);
    ASSERT_EQ(s->ERRORCODE(), 0);
    if (i % 9 == 4)
      s->DELETE(u);
    else
      users.push_back(s->POINTER(u));
  }
  expect_build_as_plain(*s, u, users);
  // More than one run of pages, so that the writing in pieces is seen whole.
  EXPECT_GT(std::filesystem::file_size(path("BBSUSERS.K01")), 300u * format::kPageSize);
  auto& p = s->PRG();
  create_and_share(*s, p);
  for (int i = 0; i < 12000; ++i) {
    // Sizes negative and positive, many alike; names unique.
    storetest::set_program(*s, "P" + std::to_string(i * 7919 % 100003), std::int64_t(rng() % 400) - 200);
    s->ADD(p);
    ASSERT_EQ(s->ERRORCODE(), 0);
    if (i % 7 == 2)
      s->DELETE(p);
    else
      programs.push_back(s->POINTER(p));
  }
  expect_build_as_plain(*s, p, programs);
}

// A BUILD stopped at any write of a key file written in several runs, by a failure or by the
// process dying (part of the write made or none), leaves the files as they were: the next start-up
// shares the file, and its key file is the one a whole BUILD makes. Stopped after its commit (the
// header naming the new key files, durable before they take their names) the old key file is stale:
// the start-up builds it again, the same tree as a whole BUILD's.
TEST_F(KeyBuildFiles, AStopAtAnyWriteLeavesTheOldKeyFile) {
  const std::string key_file = key_file_name(kUsersFile.file_name, 0);
  {
    auto s = station();
    auto& u = s->BBS();
    create_and_share(*s, u);
    for (int i = 0; i < 5000; ++i) {
      storetest::set_user(*s, "Name" + std::to_string(i % 300), "F" + std::to_string(i % 7));
      s->ADD(u);
      ASSERT_EQ(s->ERRORCODE(), 0);
    }
    s->CLOSE(u);
    s->BUILD(u);
    s->CLOSE(u);
  }
  ASSERT_GT(std::filesystem::file_size(path(key_file)), 300u * format::kPageSize);
  auto bytes_of = [&](const std::string& name) {
    std::ifstream in(path(name), std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
  };
  const Bytes want = bytes_of(key_file);
  const std::string dat(kUsersFile.file_name);
  auto key_changes = [&] {
    format::DataHeader h;
    EXPECT_TRUE(h.read(bytes_of(dat).data()));
    return h.key_changes[0];
  };
  const std::uint64_t changes_before = key_changes();
  auto tree_of = [](const Bytes& b) {
    return Bytes(b.begin() + std::min<long>(long(b.size()), format::kPageSize), b.end());
  };
  testsupport::TempDir saved{"saved"};
  std::filesystem::copy(dir, saved.path(), std::filesystem::copy_options::recursive);
  auto build_through = [&](fakes::FaultFileSystem& fs) {
    data::ThrowingHost h(fs, clock);
    data::Station s(h, {}, dir.string());
    try {
      s.BUILD(s.BBS());
      s.CLOSE(s.BBS());
    } catch (const fakes::Crash&) {
    } catch (const data::StoreHalted&) {
    }
  };
  fakes::FaultFileSystem counting(platform::real_file_system());
  build_through(counting);
  const long writes = counting.calls(fakes::Call::Write);
  const Bytes rebuilt = bytes_of(key_file);
  ASSERT_GT(writes, 3);
  // Every write failing or the process dying before it; the key file's own writes (its runs of
  // pages and its header) also torn or cut short.
  const std::string aside = key_file + ".T";
  const long key_writes = long(want.size() / format::kPageSize - 1 + 255) / 256 + 1;
  std::vector<fakes::FaultRule> rules;
  for (long n = 1; n <= writes; ++n) {
    rules.push_back(fakes::FaultRule::fail(fakes::Call::Write, n));
    rules.push_back(fakes::FaultRule::crash(fakes::Call::Write, n));
  }
  for (long n = 1; n <= key_writes; ++n) {
    rules.push_back(fakes::FaultRule::torn(n).on(aside));
    rules.push_back(fakes::FaultRule::short_write(n).on(aside));
  }
  int stood = 0;  // cases stopped after the commit
  for (const fakes::FaultRule& rule : rules) {
    const std::string what = std::string(fakes::call_name(rule.call)) + " #" + std::to_string(rule.nth) +
                             " fault " + std::to_string(int(rule.fault)) + " " + rule.path_part;
    std::filesystem::remove_all(dir);
    std::filesystem::copy(saved.path(), dir, std::filesystem::copy_options::recursive);
    fakes::FaultFileSystem fs(platform::real_file_system());
    fs.add(rule);
    build_through(fs);
    EXPECT_EQ(fs.faults(), 1) << what;
    auto s = station();
    EXPECT_EQ(reliability::start_up(*s, s->BBS()), 0) << what;
    s->CLOSE(s->BBS());
    const bool committed = key_changes() != changes_before;
    stood += committed;
    const Bytes now = bytes_of(key_file);
    EXPECT_TRUE(committed ? now != want && tree_of(now) == tree_of(rebuilt) : now == want) << what;
  }
  EXPECT_GT(stood, 0);
  EXPECT_LT(stood, long(rules.size()) / 2);
}

}  // namespace
