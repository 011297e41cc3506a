// The whole program on fake devices, for tests that drive it from the keyboard, and the
// predicates that tell which of its screens shows and which item is highlighted.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "app/orlevan.h"
#include "platform/program_end.h"
#include "tests/fakes/fake_printer.h"
#include "tests/screen/station.h"
#include "tests/support/temp_dir.h"

namespace program_run {

namespace key = platform::key;

// The whole program on fake devices. Every key read leaves a shot of the screen as it stood.
struct ProgramRun {
  testsupport::TempDir folder{"app"};  // the run's own: runs in parallel never share files
  fakes::FakeClock clock;
  fakes::FakeConsole keys{clock};
  testing_station::ShotConsole console{keys};
  fakes::FakeSpeaker speaker;
  fakes::FakePrinter printer;
  app::Services services{console, clock, speaker, platform::real_file_system(), folder.string(), &printer};
  enum End { Returned, Stopped, RanOut } end = RanOut;
  int code = -1;

  ProgramRun& go(std::initializer_list<int> k) {
    keys.push(k);
    try {
      app::ORLEVAN(services);
      end = Returned;
    } catch (const platform::ProgramEnd& e) {
      end = Stopped;
      code = e.code;
    } catch (const fakes::OutOfKeys&) {
      end = RanOut;
    }
    return *this;
  }
  const platform::Video& shot(std::size_t i) const { return console.shots.at(i); }
  const platform::Video& last() const { return console.shots.back(); }
};

inline bool title_shows(const platform::Video& v) { return v.text(20, 28, 23) == "Press ENTER to continue"; }
// Main menu item n (1-5) highlighted: its first cell in reverse (71).
inline int main_highlight(const platform::Video& v) {
  const int rows[] = {10, 12, 14, 16, 20}, cols[] = {37, 35, 34, 35, 35};
  for (int i = 0; i < 5; ++i)
    if (v.get(rows[i], cols[i]).attr == 0x71) return i + 1;
  return 0;
}
inline bool users_shows(const platform::Video& v) { return v.text(12, 50, 15) == "  USERS  MENU  "; }
inline int users_highlight(const platform::Video& v) {
  return v.get(14, 52).attr == 0x76 ? 1 : v.get(16, 52).attr == 0x76 ? 2 : 0;
}
inline bool reports_shows(const platform::Video& v) { return v.text(7, 33, 17) == "  REPORTS  MENU  "; }
inline int reports_highlight(const platform::Video& v) {
  return v.get(10, 37).attr == 0x1F ? 1 : v.get(12, 35).attr == 0x1F ? 2 : v.get(14, 35).attr == 0x1F ? 3 : 0;
}
inline bool stop_box_shows(const platform::Video& v) { return v.text(11, 32, 12) == "Program Stop"; }

}  // namespace program_run
