#include "reports/printout.h"

#include "screen/box.h"
#include "screen/text.h"

namespace reports {

namespace key = platform::key;

namespace {

using namespace screen;

constexpr int kRows = 9, kCols = 52, kLineCol = 3, kLine = 48;  // the lines: columns 3 to 50

// The key prompt, centred in the line like the lines above it (centred below).
constexpr std::string_view kPrompt = " Press any key ";
constexpr int kPromptCol = kLineCol + centre_offset(int(kPrompt.size()), kLine, OddBlank::After);

// The items at indexes 4 (the title) and 5, 6, 7 (the three lines) are filled in when the window
// opens.
constexpr int kTitleItem = 4, kFirstLine = 5;

constexpr Item kOwnItems[] = {
    {.kind = Display, .row = 2, .col = kLineCol, .hue = 0x0E, .length = kLine},
    {.kind = Display, .row = 4, .col = kLineCol, .inherit = true, .length = kLine},
    {.kind = Display, .row = 5, .col = kLineCol, .inherit = true, .length = kLine},
    {.kind = Display, .row = 6, .col = kLineCol, .inherit = true, .length = kLine},
    {.kind = PassThrough, .row = 8, .col = kPromptCol + 1, .inherit = true},
    {.kind = Pause, .row = 8, .col = kPromptCol, .inherit = true, .bright = true, .text = kPrompt},
};
constexpr auto kItems = join(frame_items<kCols>(kRows, kHueBeneath), kOwnItems);

constexpr Screen kPrinted{.rows = kRows, .cols = kCols, .hue = 0x1F, .items = kItems};
constexpr Screen kFailed{.rows = kRows, .cols = kCols, .hue = 0x4F, .items = kItems};
static_assert(valid(kPrinted) && field_count(kItems) == 2);
static_assert(kItems[kTitleItem].kind == Display && kItems[kTitleItem].row == 2);

}  // namespace

void show_print_outcome(Ui& ui, const platform::PrintOutcome& out, int records) {
  const bool failed = !out.ok();
  auto window = ui.open_screen(failed ? kFailed : kPrinted);
  ui.hide_cursor();
  ui.assign(kTitleItem, centred(failed ? "  PRINT FAILED  " : "  REPORT PRINTED  ", kLine, OddBlank::After));
  std::string lines[3];
  const std::string name = out.file.substr(out.file.find_last_of('/') + 1);  // the folder is the program's
  lines[0] = out.file_written ? "Report in " + name : "Report not written: " + name;
  lines[1] = plural(records, "record", "records");
  if (failed)
    lines[2] = out.error;
  else if (!out.command.empty())
    lines[2] = "Sent to: " + out.command;
  else
    lines[2] = std::string("No print command (") + platform::kPrintCommandVariable + ")";
  for (int i = 0; i < 3; ++i) ui.assign(kFirstLine + i, centred(lines[i], kLine, OddBlank::After));
  if (failed) ui.sound_beep();
  ui.last_key = 0;  // the key that started the printout is not an answer to this window
  while (when(ui, true)) {
    ui.alert_turn_keys();
    ui.run_fields();
    // Field 1 passes through on the way in; any key at the prompt, or Esc back through field 1,
    // closes the window.
    if (when(ui, ui.completed_field() == 1 && ui.last_key != key::Esc)) continue;
    return;
  }
}

platform::PrintOutcome print_report(Ui& ui, platform::Printer& printer, const std::string& file,
                                    const Report& report) {
  ui.console.flush();
  const std::string text = paginate(report, printer.today());
  const platform::PrintOutcome out = printer.print(file, text);
  show_print_outcome(ui, out, report.records);
  return out;
}

}  // namespace reports
