// The STOP box: the one modal message box for what stops the work in hand (a file that cannot be
// opened, an unexpected store error, Ctrl-Break). It is not a window of the stack: it saves the
// cells it covers and puts them back. Esc, Ctrl-Esc or Ctrl-Q end the program at once
// (platform::ProgramEnd{0}); Enter or Ctrl-Enter return with last_key as it was.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "screen/ui.h"

namespace screen {

// The message line as the box shows it: quoted (unless `quote` is false), cut to 46 characters,
// trimmed at both ends.
std::string stop_line(std::string_view message, bool quote = true);

// Shows the box with the message in quotes.
void stop(Ui& ui, std::string_view message);
// Shows the box with "NO REASON GIVEN".
void stop(Ui& ui);
// Shows the box with a line used as it stands ("Ctrl-Break").
void stop_unquoted(Ui& ui, std::string_view line);

// The halt window: "Program Halt", 12 rows by 63 columns at row 8, column 10, with the report lines;
// waits for a key and ends the program with exit code 255.
[[noreturn]] void halt_window(Ui& ui, std::initializer_list<std::string_view> lines);
[[noreturn]] void halt_window(Ui& ui, const std::string* lines, std::size_t count);

}  // namespace screen
