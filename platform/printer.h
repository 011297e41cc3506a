// The printer of the printouts: a report goes to a text file in the working directory (replaced
// each time) and, when the environment names a print command (ORLEVAN_PRINT), the same text is fed
// to that command as its standard input. The command line is split into words on blanks and run
// without a shell. Nothing here throws; every failure comes back in the PrintOutcome.
// One Printer per station; the real one is process-wide only through its environment variable.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PrintDate {
  int year = 0, month = 0, day = 0;
};

struct PrintOutcome {
  bool file_written = false;  // the report file holds the whole text
  std::string file;           // the report file's name as given
  std::string command;        // the print command run, empty when none is set
  std::string error;          // what failed, empty on success; short enough for a message window
  bool ok() const { return error.empty(); }
};

class Printer {
 public:
  virtual ~Printer() = default;
  // The date a printout carries in its heading.
  virtual PrintDate today() = 0;
  // Writes `text` to the file `name` (replacing it), then runs the print command over it. The file
  // stays written when the command fails. `name` is a file name or a path.
  virtual PrintOutcome print(const std::string& name, std::string_view text) = 0;
};

// The command's words: split on blanks and tabs, no quoting.
std::vector<std::string> command_words(std::string_view line);

// A printer writing into `directory` ("" = the working directory) and running `command`
// (empty: none), dating its printouts by the system's calendar.
std::unique_ptr<Printer> make_file_printer(std::string directory, std::string command);

// The environment variable naming the print command.
constexpr const char* kPrintCommandVariable = "ORLEVAN_PRINT";

// The real printer: the working directory and the command from ORLEVAN_PRINT, read when it prints,
// so the variable may change between printouts. It keeps no state of its own.
Printer& system_printer();

}  // namespace platform
