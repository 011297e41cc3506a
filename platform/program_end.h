// Ending the program from deep inside a procedure (Esc in a STOP box, the halt report) without
// returning through the procedures that are running: thrown, and caught only by main(), which
// restores the terminal and exits with the code. Tests catch it to see how the program ended.
#pragma once

namespace platform {

struct ProgramEnd {
  int code;  // 0 for an end chosen by the user, 255 after a halt report
};

}  // namespace platform
