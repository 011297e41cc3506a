// One running program (one station): its screen framework and the globals that the procedures
// share. The store's station (record files and their buffers) joins it here when the data files
// are integrated. Tests may run two Programs in one process.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/orlevan.h"
#include "screen/ui.h"

namespace app {

struct Program {
  explicit Program(const Services& s) : services(s), ui(s.console, s.clock, s.speaker, &s.files) {
    std::memset(MESSAGE, ' ', sizeof MESSAGE);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  const Services& services;
  screen::Ui ui;
  std::int16_t ACTION = 0;  // request between a table and its form: 1 add, 2 change, 3 delete
  char MESSAGE[30];         // a form's message line, blank-padded
};

// A procedure of the program: no parameters but the program, no value.
using Procedure = void (*)(Program&);

}  // namespace app
