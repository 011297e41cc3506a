// A folder of its own per test, stations on the real file system with the fake clock, and helpers
// that fill and read record buffers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/station.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace storetest {

// Overwrites bytes of a file at an offset.
inline void corrupt(const std::string& path, std::uint64_t offset, const std::string& bytes) {
  std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
  io.seekp(std::streamoff(offset));
  io.write(bytes.data(), std::streamsize(bytes.size()));
}

// Writes a little-endian 32-bit value and fixes the data header's checksum, as a hostile writer
// who knows the format would.
inline void forge_header_field(const std::string& path, int offset, std::uint32_t v) {
  std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
  std::uint8_t h[data::format::kHeaderSize];
  io.read(reinterpret_cast<char*>(h), sizeof h);
  data::format::put32(h + offset, v);
  data::format::put32(h + data::format::off::checksum, data::format::header_checksum(h));
  io.seekp(0);
  io.write(reinterpret_cast<const char*>(h), sizeof h);
}

class StoreTest : public testing::Test {
 protected:
  testsupport::TempDir temp{"store"};
  std::filesystem::path dir = temp.path();
  fakes::FakeClock clock;
  data::ThrowingHost host{platform::real_file_system(), clock};

  std::unique_ptr<data::Station> station(bool sync = false) {
    data::StoreOptions o;
    o.sync = sync;
    return std::make_unique<data::Station>(host, o, dir.string());
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }

  // A shared, freshly created file.
  static void create_and_share(data::Station& s, data::RecordFile& f) {
    s.CREATE(f);
    ASSERT_EQ(s.ERRORCODE(), 0);
    s.SHARE(f);
    ASSERT_EQ(s.ERRORCODE(), 0);
  }
};

inline void set_user(data::Station& s, const std::string& last, const std::string& first = "") {
  auto& f = s.BBS();
  s.CLEAR(f);
  data::bbs::LNAME.set_text(f.data(), last);
  data::bbs::FNAME.set_text(f.data(), first);
}
inline std::string last_name(data::Station& s) {
  std::string t = data::bbs::LNAME.text(s.BBS().data());
  return t.substr(0, t.find_last_not_of(' ') + 1);
}
inline void set_program(data::Station& s, const std::string& name, std::int64_t size = 0) {
  auto& f = s.PRG();
  s.CLEAR(f);
  data::prg::PROGNAME.set_text(f.data(), name);
  data::prg::FILESIZE.set_number(f.data(), size);
}
inline std::string program_name(data::Station& s) {
  std::string t = data::prg::PROGNAME.text(s.PRG().data());
  return t.substr(0, t.find_last_not_of(' ') + 1);
}

// Every last name in the order of USER_KEY, forward.
inline std::vector<std::string> users_forward(data::Station& s) {
  std::vector<std::string> out;
  s.SET(s.key(s.BBS(), data::bbs::USER_KEY));
  for (;;) {
    s.NEXT(s.BBS());
    if (s.ERRORCODE() != 0) break;
    out.push_back(last_name(s));
  }
  return out;
}

}  // namespace storetest
