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

namespace storetest {

inline std::filesystem::path fresh_dir(const std::string& name) {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : name;
  for (char& c : test)
    if (c == '/') c = '_';
  auto dir =
      std::filesystem::temp_directory_path() / ("orlevan-" + std::to_string(::getpid()) + "-" + test + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Forwards every call to the file it wraps; fault injectors override the calls they watch.
struct ForwardingFile : platform::File {
  std::unique_ptr<platform::File> f;
  explicit ForwardingFile(std::unique_ptr<platform::File> inner) : f(std::move(inner)) {}
  long read_at(void* b, std::size_t n, std::uint64_t off) override { return f->read_at(b, n, off); }
  bool write_at(const void* b, std::size_t n, std::uint64_t off) override { return f->write_at(b, n, off); }
  std::int64_t size() override { return f->size(); }
  bool truncate(std::uint64_t n) override { return f->truncate(n); }
  bool sync() override { return f->sync(); }
  bool lock(std::uint64_t o, std::uint64_t l, bool x, bool w) override { return f->lock(o, l, x, w); }
  void unlock(std::uint64_t o, std::uint64_t l) override { f->unlock(o, l); }
  bool is_locked_by_other(std::uint64_t o, std::uint64_t l, bool x) override {
    return f->is_locked_by_other(o, l, x);
  }
  bool read_only() const override { return f->read_only(); }
  std::unique_ptr<platform::Mapping> map(std::size_t n) override { return f->map(n); }
};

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
  std::filesystem::path dir = fresh_dir("");
  fakes::FakeClock clock;
  data::ThrowingHost host{platform::real_file_system(), clock};

  ~StoreTest() override { std::filesystem::remove_all(dir); }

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
