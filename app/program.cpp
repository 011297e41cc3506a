// The store's host: the program's file system and clock, the STOP box for Ctrl-Break during a
// store wait, and the "Program Halt" window for damage.
#include "app/program.h"

#include "screen/stop.h"

namespace app {

platform::FileSystem& ProgramHost::files() { return p_.services.files; }

platform::Clock& ProgramHost::clock() { return p_.services.clock; }

void ProgramHost::ctrl_break_check() {
  screen::check_break(p_.ui);
  p_.ui.console.flush();  // the store pauses next: the terminal must show the screen as it is
}

void ProgramHost::halt(const data::HaltReport& r) {
  const std::string lines[] = {r.banner, r.subject, r.code_line, r.dos_line};
  screen::halt_window(p_.ui, lines, std::size(lines));
}

}  // namespace app
