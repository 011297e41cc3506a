// G_OPENFILES and G_OPENFILES2: the record files are shared at start-up, created when missing and
// repaired when a key file is missing. What is being done shows on row 25 (white on black, the hue
// ORLEVAN forces; a rebuild in black on light grey) and is sent to the terminal before the work,
// which may take a while. Any other failure keeps the start in the STOP box: the program cannot go
// on without the file, so Enter shows the box again and only Esc (ending the program) leaves it.
#include "app/g_openfiles.h"

#include <string>
#include <string_view>

#include "screen/stop.h"
#include "screen/text.h"

namespace app {

namespace {

using screen::when;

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
  std::string FNAME = s.NAME(F);
  FNAME.resize(kFnameLength, ' ');
  const std::string name(screen::trim_blanks(FNAME));

  status_line(ui, "SHARING FILE: " + name);
  s.SHARE(F);
  if (when(ui, s.ERROR().empty())) return;

  const data::Err code = s.error_code();
  if (when(ui, code == data::Err::KeyFileMustBeRebuilt)) {  // a key file is missing: rebuild them all, with
                                                            // the file to ourselves
    ui.force_hue(0, 7);
    status_line(ui, "REBUILDING KEY FILES FOR " + name);
    s.CLOSE(F);
    s.OPEN(F);
    if (when(ui, s.error_code() != data::Err::None && s.error_code() != data::Err::KeyFileMustBeRebuilt))
      stop_loop(p, "Cannot Share ", name);
    s.BUILD(F);  // a failure inside halts the program
    blank_status_line(ui);
    s.CLOSE(F);
    s.SHARE(F);
    if (when(ui, !s.ERROR().empty())) stop_loop(p, "Cannot Share ", name);
    blank_status_line(ui);
    return;
  }
  if (when(ui, code == data::Err::FileNotFound)) {  // no data file: create it with empty key files
    s.CREATE(F);
    if (when(ui, !s.ERROR().empty())) stop_loop(p, "Cannot Create ", name);
    s.CLOSE(F);
    s.SHARE(F);
    if (when(ui, !s.ERROR().empty())) stop_loop(p, "Cannot Share ", name);
    return;
  }
  stop_loop(p, "Cannot Share ", name);
}

}  // namespace app
