// What the store needs from the program around it: the file system, the clock, the Ctrl-Break
// check of every wait loop and the halt. The app implements StoreHost (the STOP box, the "Program
// Halt" window); tests and tools use ThrowingHost, whose halt throws StoreHalted.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "platform/file.h"

namespace data {

inline constexpr const char* kProductName = "ORLEVAN";
inline constexpr const char* kDumpFile = "VORTANE.DMP";

// The halt report, line by line as the "Program Halt" window shows it.
struct HaltReport {
  std::string banner;     // product name, "Version" and platform::kVersion, date and time
  std::string subject;    // the file concerned, or the operation's text ("ERROR FROM GET")
  std::string code_line;  // "ERROR CODE:%d %s"
  std::string dos_line;   // "DOS ERROR :%d %s"
  int code = 0;
  int dos_code = 0;
  std::string where;         // source file and line that found the trouble (dump only)
  std::string os_message;    // the operating system's own text of its error (not in the window)
  std::string text() const;  // the four lines (and where) as the dump file receives them
  // One line for a tool's output: "subject: ERROR CODE:n TEXT (the operating system's text)".
  std::string line() const;
};

// Builds the report. dos is the operating system's last error behind the trouble (0 when none);
// sharing tells that an ACCESS DENIED (5) was a sharing violation.
HaltReport make_halt_report(platform::Clock& clock, const std::string& subject, int code, int dos,
                            bool sharing, const std::source_location& where);

class StoreHost {
 public:
  virtual ~StoreHost() = default;
  virtual platform::FileSystem& files() = 0;
  virtual platform::Clock& clock() = 0;
  // Called at every pass of every wait loop, just before its pause: shows the STOP box when
  // Ctrl-Break was pressed (Esc there ends the program; Enter returns and the wait goes on), and
  // brings the screen to the terminal, so that what shows while the store waits is current (the
  // area under a STOP box just closed is back at once).
  virtual void ctrl_break_check() = 0;
  // Shows the "Program Halt" window with the report, waits for a key, ends with exit code 255.
  // The store has already appended the report to the dump file.
  [[noreturn]] virtual void halt(const HaltReport& report) = 0;
};

struct StoreHalted : std::runtime_error {
  HaltReport report;
  explicit StoreHalted(HaltReport r)
      : std::runtime_error(r.subject + " / " + r.code_line), report(std::move(r)) {}
};

// For tools and tests: the real or given file system and clock; halt throws StoreHalted.
class ThrowingHost : public StoreHost {
 public:
  ThrowingHost();
  ThrowingHost(platform::FileSystem& fs, platform::Clock& clock) : fs_(&fs), clock_(&clock) {}
  platform::FileSystem& files() override { return *fs_; }
  platform::Clock& clock() override { return *clock_; }
  void ctrl_break_check() override {}
  [[noreturn]] void halt(const HaltReport& report) override { throw StoreHalted(report); }

 private:
  platform::FileSystem* fs_;
  platform::Clock* clock_;
};

}  // namespace data
