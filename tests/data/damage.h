// The folder that the damaged-file tests damage, and the two kinds of damage they build their
// tables from: the programs file with 160 records (5, 77 and 140 deleted) and the users and phone
// files with one record each, checkpointed after every operation and closed so the log does not
// cover the damage; then record 9 renamed "A9", the one operation left in the log.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "data/format.h"
#include "tests/data/store_env.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace reliability {

inline const std::string kDat = "BBSPRGMS.DAT", kK01 = "BBSPRGMS.K01", kK02 = "BBSPRGMS.K02",
                         kLog = "BBSPRGMS.WAL";

// The folder as above. When given, `before` and `after` receive the model of the programs file
// before and after the operation left in the log, and `before_image` the disk before it.
inline testsupport::DiskImage damage_base(Model* before = nullptr, Model* after = nullptr,
                                          testsupport::DiskImage* before_image = nullptr) {
  testsupport::TempDir dir;
  fakes::FakeClock clock;
  data::ThrowingHost host(platform::real_file_system(), clock);
  Model model(data::kProgramsFile);
  {
    data::StoreOptions opt;
    opt.checkpoint_bytes = 1;
    data::Station s(host, opt, dir.path());
    s.CREATE(s.PRG());
    s.SHARE(s.PRG());
    for (int i = 0; i < 160; ++i) {
      s.PRG().buffer = program("P" + std::to_string(1000 + i), i % 17, "program");
      s.ADD(s.PRG());
      model.add(s.PRG().buffer);
    }
    for (int n : {5, 77, 140}) {
      s.GET(s.PRG(), n);
      s.DELETE(s.PRG());
      model.remove(std::uint32_t(n));
    }
    // The users and phone files too, for the swaps.
    for (data::RecordFile* f : {&s.BBS(), &s.PHN()}) {
      s.CREATE(*f);
      s.SHARE(*f);
      s.ADD(*f);
    }
    // Closed: the last operation of each file is durable in place, none left for the log.
    for (data::RecordFile* f : {&s.PRG(), &s.BBS(), &s.PHN()}) s.CLOSE(*f);
  }
  if (before) *before = model;
  if (before_image) *before_image = save_disk(dir);
  {
    data::Station s(host, {}, dir.path());  // the last operation stays in the log
    s.SHARE(s.PRG());
    s.GET(s.PRG(), 9);
    data::prg::PROGNAME.set_text(s.PRG().data(), "A9");
    s.PUT(s.PRG());
    model.put(9, s.PRG().buffer);
  }
  if (after) *after = model;
  return save_disk(dir);
}

// Where the programs file's last log records lie in image d: from the first record of the log's
// region that the data header's log offset is in to a little past that offset.
inline std::pair<std::size_t, std::size_t> log_tail(const testsupport::DiskImage& d) {
  namespace fmt = data::format;
  const std::uint64_t end = fmt::get64(&d.at(kDat)[fmt::off::log_end]);
  const std::size_t from =
      std::size_t(fmt::log_region_start(end > fmt::kLogRegion ? 1 : 0)) + fmt::kLogHeader;
  return {from, std::min<std::size_t>(d.at(kLog).size(), std::size_t(end) + 1024)};
}

// Damage: one byte of a file changed by x (nothing where the file is shorter).
inline std::function<void(testsupport::DiskImage&)> flip(const std::string& file, std::size_t off,
                                                         std::uint8_t x = 0xFF) {
  return [=](testsupport::DiskImage& d) {
    if (off < d[file].size()) d[file][off] ^= x;
  };
}

// Damage: a file cut to at most size bytes.
inline std::function<void(testsupport::DiskImage&)> cut(const std::string& file, std::size_t size) {
  return [=](testsupport::DiskImage& d) { d[file].resize(std::min(size, d[file].size())); };
}

}  // namespace reliability
