// One running program (one station): its screen framework, its view of the record files, and the
// globals that the procedures share. The store reaches the screen through the program's StoreHost
// (Ctrl-Break in its waits shows the STOP box, damage shows the "Program Halt" window). Tests may
// run two Programs in one process over the same folder: they share nothing but the files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "app/orlevan.h"
#include "data/station.h"
#include "screen/ui.h"

namespace app {

struct Program;

// The values of ACTION: what a table asks of its update form, and Done once the form did the work.
namespace action {
constexpr std::int16_t Done = 0, Add = 1, Change = 2, Delete = 3;
}

// The store's view of the program.
class ProgramHost final : public data::StoreHost {
 public:
  explicit ProgramHost(Program& p) : p_(p) {}
  platform::FileSystem& files() override;
  platform::Clock& clock() override;
  void ctrl_break_check() override;
  [[noreturn]] void halt(const data::HaltReport& report) override;

 private:
  Program& p_;
};

struct Program {
  // The record files are in services.folder, or in `folder` ("" = the current directory).
  explicit Program(const Services& s) : Program(s, s.folder) {}
  Program(const Services& s, std::string folder, data::StoreOptions store = {})
      : services(s),
        ui(s.console, s.clock, s.speaker, &s.files),
        host(*this),
        station(host, store, std::move(folder)) {
    std::memset(MESSAGE, ' ', sizeof MESSAGE);
    ui.century_pivot = s.century_pivot;
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  const Services& services;
  screen::Ui ui;
  ProgramHost host;
  data::Station station;               // the record files BBSPHONE, BBSUSERS, BBSPRGMS and their buffers
  std::int16_t ACTION = action::Done;  // request between a table and its form, one of action::
  char MESSAGE[30];                    // a form's message line, blank-padded
};

// A procedure of the program: no parameters but the program, no value.
using Procedure = void (*)(Program&);

}  // namespace app
