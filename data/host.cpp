// The halt report's lines.
#include "data/host.h"

#include <cstdio>

#include "data/errors.h"
#include "platform/version.h"

namespace data {

// Turns an error code and the operating system's code into ready lines of text. make_halt_report()
// fills the fields once; text() then joins them as the block for the dump file and line() as a
// single line. os_message stays empty after make_halt_report(), and both methods leave that part
// out until it is set.
std::string HaltReport::text() const {
  std::string s = banner + "\n" + subject + "\n" + code_line + "\n" + dos_line + "\n";
  if (!os_message.empty()) s += "OS ERROR: " + os_message + "\n";
  if (!where.empty()) s += "at " + where + "\n";
  return s + "\n";
}

std::string HaltReport::line() const {
  return subject + ": " + code_line + (os_message.empty() ? "" : " (" + os_message + ")");
}

HaltReport make_halt_report(platform::Clock& clock, const std::string& subject, int code, int dos,
                            bool sharing, const std::source_location& where) {
  HaltReport r;
  char buf[160];
  const platform::Date day = clock.today();
  const int h = clock.hundredths_of_day();
  // The precision argument bounds the version text, so it needs no terminating zero. The time is
  // cut down from hundredths: 4530000 gives 12, 35 and 0, shown as 12:35:00.
  std::snprintf(buf, sizeof buf, "%s Version %.*s  %02d/%02d/%04d %02d:%02d:%02d", kProductName,
                int(platform::kVersion.size()), platform::kVersion.data(), day.month, day.day, day.year,
                h / 360000, h / 6000 % 60, h / 100 % 60);
  r.banner = buf;
  r.subject = subject;
  r.code = code;
  const std::string code_text =
      code > kLastErrorCode ? std::string("** INTERNAL ERROR **") : std::string(error_text(code));
  std::snprintf(buf, sizeof buf, "ERROR CODE:%d %s", code, code_text.c_str());
  r.code_line = buf;
  // The operating system's code: its table text up to 18; the same code as line 3 shows as 0;
  // an access denied that was a sharing violation shows as 32.
  int d = dos;
  std::string dtext;
  // Tested before the sharing case, so a dos equal to code shows as 0 with no text even when
  // sharing is true.
  if (d == code) d = 0;
  if (d == int(Err::AccessDenied) && sharing) {
    d = int(Err::SharingConflict);
    dtext = "SHARING VIOLATION";
  } else if (d > kLastOsErrorCode) {
    dtext = "UNKNOWN DOS ERROR";
  } else if (d > 0) {
    dtext = std::string(error_text(d));
  }
  r.dos_code = d;
  std::snprintf(buf, sizeof buf, "DOS ERROR :%d %s", d, dtext.c_str());
  r.dos_line = buf;
  r.where = std::string(where.file_name()) + ":" + std::to_string(where.line());
  return r;
}

ThrowingHost::ThrowingHost() : fs_(&platform::real_file_system()), clock_(&platform::real_clock()) {}

}  // namespace data
