// Fuzz target: the store on damaged files. The input chooses the files (a sound program file of
// some records, then byte changes, optionally with the header's checksum made right again so that
// the change reaches past it; or raw images of the data, key and log files) and a script of
// operations. Properties: no crash, no undefined behaviour, no hang (every wait has a time-out on
// the fake clock); every operation ends with a code or the halt; and damage never grows silently:
// files the check finds sound are still sound after the script, halt or not.
#pragma once

#include <string>
#include <vector>

#include "data/station.h"
#include "data/verify.h"
#include "fuzz/check.h"
#include "fuzz/mem_fs.h"
#include "tests/fakes/fake_clock.h"

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  bool empty() const { return at_ >= n_; }
  std::uint8_t u8() { return at_ < n_ ? d_[at_++] : 0; }
  std::uint16_t u16() { return std::uint16_t(u8() | u8() << 8); }
  std::vector<std::uint8_t> bytes(std::size_t n) {
    n = std::min(n, n_ - std::min(at_, n_));
    std::vector<std::uint8_t> b(d_ + at_, d_ + at_ + n);
    at_ += n;
    return b;
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_, at_ = 0;
};

inline const char* const kStoreFiles[] = {"BBSPRGMS.DAT", "BBSPRGMS.K01", "BBSPRGMS.K02", "BBSPRGMS.WAL"};

inline std::vector<std::uint8_t> fuzz_program(std::uint16_t v) {
  std::vector<std::uint8_t> r(static_cast<std::size_t>(data::prg::kRecordLength));
  data::clear_record(data::kProgramsFile, r.data(), 0);
  const std::string name = std::string(1, char('A' + v % 7)) + std::to_string(v % 97);
  data::prg::PROGNAME.set_text(r.data(), name);
  data::prg::FILESIZE.set_number(r.data(), v % 13);
  return r;
}

inline bool sound(MemFileSystem& fs) {
  data::VerifyReport r;
  data::verify_file(fs, "", data::kProgramsFile, r);
  return r.status == data::VerifyReport::Sound;
}

// Runs the script on a station; false when it ended in the halt.
inline bool run_script(data::Station& s, Input& in) {
  data::RecordFile& f = s.PRG();
  const auto key = [&](int k) { return s.key(f, k % 2); };
  try {
    s.SHARE(f);
    for (int step = 0; step < 48 && !in.empty(); ++step) {
      const std::uint8_t op = in.u8();
      const std::uint16_t arg = in.u16();
      switch (op % 14) {
        case 0:
          f.buffer = fuzz_program(arg), s.ADD(f);
          break;
        case 1:
          data::prg::FILESIZE.set_number(f.data(), arg), s.PUT(f);
          break;
        case 2:
          f.buffer = fuzz_program(arg), s.PUT(f);
          break;
        case 3:
          s.DELETE(f);
          break;
        case 4:
          s.GET(f, arg % 40);
          break;
        case 5:
          arg % 3 == 2 ? s.SET(f) : s.SET(key(arg));
          break;
        case 6:
          f.buffer = fuzz_program(arg), s.SET(key(arg >> 8), key(arg >> 8), arg % 9);
          break;
        case 7:
          s.NEXT(f);
          break;
        case 8:
          s.PREVIOUS(f);
          break;
        case 9:
          s.SKIP(f, int(arg % 7) - 3);
          break;
        case 10:
          s.HOLD(f, arg % 3);
          break;
        case 11:
          s.RELEASE(f);
          break;
        case 12:
          s.CLOSE(f), s.SHARE(f);
          break;
        case 13:
          s.CLOSE(f), s.BUILD(f), s.CLOSE(f), s.SHARE(f);
          break;
      }
      FUZZ_CHECK(s.ERRORCODE() >= 0 && s.ERRORCODE() <= data::kLastErrorCode);
    }
  } catch (const data::StoreHalted&) {
    return false;
  }
  return true;
}

inline int store_target(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  MemFileSystem fs;
  fakes::FakeClock clock;
  data::ThrowingHost host(fs, clock);
  data::StoreOptions options;
  options.checkpoint_bytes = 1u << 14;
  const std::uint8_t mode = in.u8();
  if (mode % 2 == 0) {
    // A sound file, then byte changes.
    {
      data::Station s(host, options, "");
      s.CREATE(s.PRG());
      s.SHARE(s.PRG());
      for (int i = 0, n = in.u8() % 80; i < n; ++i) {
        s.PRG().buffer = fuzz_program(std::uint16_t(i * 31));
        s.ADD(s.PRG());
      }
      for (int i = 0, n = in.u8() % 8; i < n; ++i) {
        s.GET(s.PRG(), 1 + i * 5);
        if (s.ERRORCODE() == 0) s.DELETE(s.PRG());
      }
    }
    FUZZ_CHECK(sound(fs));
    for (int i = 0, n = in.u8() % 6; i < n; ++i) {
      auto& file = *fs.files[kStoreFiles[in.u8() % 4]];
      const std::uint16_t off = in.u16();
      const std::uint8_t x = in.u8();
      if (!file.empty()) file[off % file.size()] ^= x ? x : 1;
    }
    if (mode & 2) {
      auto& dat = *fs.files["BBSPRGMS.DAT"];
      if (dat.size() >= std::size_t(data::format::kHeaderSize))
        data::format::put32(&dat[data::format::off::checksum], data::format::header_checksum(dat.data()));
    }
    if (mode & 4) fs.files["BBSPRGMS.DAT"]->resize(in.u16() % (fs.files["BBSPRGMS.DAT"]->size() + 1));
  } else {
    for (const char* name : kStoreFiles) {
      const std::uint16_t n = in.u16();
      if (n != 0xFFFF) fs.files[name] = std::make_shared<MemFileSystem::Bytes>(in.bytes(n));
    }
  }
  const bool sound_before = sound(fs);
  {
    data::Station s(host, options, "");
    s.HOLDBREAK(120);  // a damaged mark that looks sound waits no longer than another station's would
    if (sound_before) {
      s.SHARE(s.PRG());
      FUZZ_CHECK(s.ERRORCODE() == 0);
      s.CLOSE(s.PRG());
    }
    run_script(s, in);
  }
  if (sound_before) FUZZ_CHECK(sound(fs));
  return 0;
}

}  // namespace fuzz
