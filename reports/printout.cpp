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
// While the print command runs: the same window without the key prompt.
constexpr Screen kRunning{.rows = kRows, .cols = kCols, .hue = 0x1F, .items = std::span(kItems).first(8)};
static_assert(valid(kRunning) && field_count(kRunning.items) == 0);

// The pause between two looks at the keyboard while a print command runs (the command's end is
// waited for on the command itself meanwhile), and the grace a stopped command gets before it is
// killed.
constexpr int kLookMs = 50;
constexpr int kGraceMs = 2000;

// The window's first two lines, the same while printing and after.
void report_lines(Ui& ui, const platform::PrintOutcome& out, int records) {
  const std::string name = out.file.substr(out.file.find_last_of('/') + 1);  // the folder is the program's
  ui.assign(kFirstLine, centred(out.file_written ? "Report in " + name : "Report not written: " + name, kLine,
                                OddBlank::After));
  ui.assign(kFirstLine + 1, centred(plural(records, "record", "records"), kLine, OddBlank::After));
}

// Waits for the print command with its window on the screen. Esc and Ctrl-C stop it, and so does
// the printer's time-out: SIGTERM to its process group, SIGKILL after the grace. Returns what
// became of it (empty: it succeeded).
std::string wait_for_command(Ui& ui, platform::Printer& printer, platform::PrintJob& job,
                             const platform::PrintOutcome& out, int records) {
  auto window = ui.open_screen(kRunning);
  ui.hide_cursor();
  ui.assign(kTitleItem, centred("  PRINTING  ", kLine, OddBlank::After));
  report_lines(ui, out, records);
  const std::string_view before = "Printing with ", after = " ... Esc stops it";
  const std::size_t room = std::size_t(kLine) - before.size() - after.size();
  ui.assign(kFirstLine + 2, centred(std::string(before) + out.command.substr(0, room) + std::string(after),
                                    kLine, OddBlank::After));
  const std::int64_t limit_ms = std::int64_t(printer.timeout_seconds()) * 1000;
  const std::int64_t started = ui.clock.now_ms();
  std::string why;
  while (!job.wait(0)) {
    // Keys typed meanwhile stay for the window that follows, except the Esc that stops. Once such a
    // key waits, the wait is on the command alone (Ctrl-C is still seen).
    ui.console.poll();
    int k = ui.console.peek_key(0);
    if (k == key::None && !ui.console.ctrl_break()) k = ui.console.peek_key(kLookMs);  // flushes the window
    if (k == key::Esc) ui.console.read_key(0);
    if (k == key::Esc || ui.console.ctrl_break()) {
      why = k == key::Esc ? "Stopped (Esc): " : "Stopped (Ctrl-C): ";
      ui.console.set_ctrl_break(false);  // taken as this stop, not as a break of the program
      break;
    }
    if (k != key::None) job.wait(kLookMs);
    if (ui.clock.now_ms() - started >= limit_ms) {
      why = "Stopped after " + std::to_string(limit_ms / 1000) + " s: ";
      break;
    }
  }
  if (why.empty()) return job.result();
  job.stop(false);
  const std::int64_t asked = ui.clock.now_ms();
  while (!job.wait(kLookMs))
    if (ui.clock.now_ms() - asked >= kGraceMs) {
      job.stop(true);
      job.wait(-1);
      break;
    }
  return why + out.command;
}

}  // namespace

void show_print_outcome(Ui& ui, const platform::PrintOutcome& out, int records) {
  const bool failed = !out.ok();
  auto window = ui.open_screen(failed ? kFailed : kPrinted);
  ui.hide_cursor();
  ui.assign(kTitleItem, centred(failed ? "  PRINT FAILED  " : "  REPORT PRINTED  ", kLine, OddBlank::After));
  report_lines(ui, out, records);
  std::string line;
  if (failed)
    line = out.error;
  else if (!out.command.empty())
    line = "Sent to: " + out.command;
  else
    line = std::string("No print command (") + platform::kPrintCommandVariable + ")";
  ui.assign(kFirstLine + 2, centred(line, kLine, OddBlank::After));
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
  platform::PrintOutcome out;
  if (auto job = printer.start(file, text, out))
    out.error = wait_for_command(ui, printer, *job, out, report.records);
  show_print_outcome(ui, out, report.records);
  return out;
}

}  // namespace reports
