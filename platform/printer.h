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

#include "platform/clock.h"

namespace platform {

using PrintDate = Date;  // the date a printout carries

struct PrintOutcome {
  bool file_written = false;  // the report file holds the whole text
  std::string file;           // the report file's name as given
  std::string command;        // the print command run, empty when none is set
  std::string error;          // what failed, empty on success; short enough for a message window
  bool ok() const { return error.empty(); }
};

// A print command that is running. Destroying a job that has not ended leaves the command to
// itself (the caller stops it first).
class PrintJob {
 public:
  virtual ~PrintJob() = default;
  // Waits up to ms milliseconds (0: only looks, < 0: without limit) for the command to end; true
  // once it has ended. It waits on the command itself, not in a loop of its own.
  virtual bool wait(int ms) = 0;
  // Asks the command's whole process group to end (SIGTERM), or with force makes it (SIGKILL).
  virtual void stop(bool force) = 0;
  // Once ended: empty when it succeeded, else what failed, with its first error line.
  virtual std::string result() = 0;
};

class Printer {
 public:
  virtual ~Printer() = default;
  // The date a printout carries in its heading.
  virtual PrintDate today() = 0;
  // Writes `text` to the file `name` (replacing it) and starts the print command over it. `out`
  // tells what became of the file and which command runs; the job is null when no command runs
  // (none is set, the file could not be written, or the command could not be started: out.error
  // says why). The file stays written whatever the command does. `name` is a file name or a path.
  virtual std::unique_ptr<PrintJob> start(const std::string& name, std::string_view text,
                                          PrintOutcome& out) = 0;
  // Seconds a print command may run before it is stopped (ORLEVAN_PRINT_TIMEOUT, default 60).
  virtual int timeout_seconds() { return kDefaultPrintTimeout; }

  // start, then wait for the command's end without limit: for callers with no screen to keep.
  PrintOutcome print(const std::string& name, std::string_view text) {
    PrintOutcome out;
    if (auto job = start(name, text, out)) {
      job->wait(-1);
      out.error = job->result();
    }
    return out;
  }

  static constexpr int kDefaultPrintTimeout = 60;
  static constexpr int kMaxPrintTimeout = 86400;  // a day
};

// The command's words: split on blanks and tabs, no quoting.
std::vector<std::string> command_words(std::string_view line);

// A printer writing into `directory` ("" = the working directory) and running `command`
// (empty: none), dating its printouts by the system's calendar.
std::unique_ptr<Printer> make_file_printer(std::string directory, std::string command);

// The environment variables naming the print command and its time-out in seconds.
constexpr const char* kPrintCommandVariable = "ORLEVAN_PRINT";
constexpr const char* kPrintTimeoutVariable = "ORLEVAN_PRINT_TIMEOUT";

// Stops the print command that is running, if any (SIGTERM to its process group): for the ways out
// of the program that leave no time to wait for it (a signal that ends it). Safe in a signal handler.
void stop_running_print_command();

// The real printer: the working directory and the command from ORLEVAN_PRINT, read when it prints,
// so the variable may change between printouts. It keeps no state of its own.
Printer& system_printer();

}  // namespace platform
