// G_OPENFILES and G_OPENFILES2: the record files are shared at start-up, created when missing and
// repaired when a key file is missing. What is being done shows on row 25 (white on black, the hue
// ORLEVAN forces; a rebuild in black on light grey) and is sent to the terminal before the work,
// which may take a while. Any other failure keeps the start in the STOP box: the program cannot go
// on without the file, so Enter shows the box again and only Esc (ending the program) leaves it.
#include "app/g_openfiles.h"

#include <string>
#include <string_view>

#include "data/open_for_work.h"
#include "screen/stop.h"
#include "screen/text.h"

namespace app {

namespace {

constexpr int kStatusRow = 25;
constexpr std::size_t kFnameLength = 64;  // FNAME is a STRING(64)

void status_line(screen::Ui& ui, std::string_view text) {
  ui.show_value(kStatusRow, 1, screen::centred(text, platform::kCols));
  ui.console.flush();  // seen before the opening or the rebuild starts
}

void blank_status_line(screen::Ui& ui) {
  ui.force_hue(7, 0);
  ui.blank_area(kStatusRow, 1, 1, platform::kCols);
}

// The message is built once, with the error text of the failure that led here.
[[noreturn]] void stop_loop(Program& p, std::string_view prefix, const std::string& name) {
  const std::string message = std::string(prefix) + name + " - Error: " + p.station.ERROR();
  for (;;) {
    screen::check_break(p.ui);
    screen::stop(p.ui, message);
  }
}

}  // namespace

void G_OPENFILES(Program& p) {
  data::Station& s = p.station;
  s.HOLDBREAK(data::kAbandonedHoldSeconds);
  G_OPENFILES2(p, s.PHN());
  G_OPENFILES2(p, s.BBS());
  G_OPENFILES2(p, s.PRG());
  s.HOLDBREAK();
  p.ui.blank_area();
}

void G_OPENFILES2(Program& p, data::RecordFile& F) {
  screen::Ui& ui = p.ui;
  data::Station& s = p.station;
  const std::string FNAME = screen::pad(s.NAME(F), kFnameLength);
  const std::string name(screen::trim_blanks(FNAME));

  // The status line tells each step; every decision tests Ctrl-Break.
  struct Steps : data::OpenSteps {
    screen::Ui& ui;
    const std::string& name;
    Steps(screen::Ui& u, const std::string& n) : ui(u), name(n) {}
    bool when(bool condition) override { return screen::when(ui, condition); }
    void rebuilding() override {
      ui.force_hue(0, 7);
      status_line(ui, "REBUILDING KEY FILES FOR " + name);
    }
    void built() override { blank_status_line(ui); }
    void shared_after_build() override { blank_status_line(ui); }
  } steps(ui, name);

  status_line(ui, "SHARING FILE: " + name);
  switch (data::share_for_work(s, F, steps)) {
    case data::OpenOutcome::Shared:
      return;
    case data::OpenOutcome::CannotCreate:
      stop_loop(p, "Cannot Create ", name);
    case data::OpenOutcome::CannotShare:
      stop_loop(p, "Cannot Share ", name);
  }
}

}  // namespace app
