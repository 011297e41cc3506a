// Printing a report from a screen: the screen is sent to the terminal first (so what the user acted
// on stays in view while the printer works), the report is paginated and printed, and a small
// window says where it went and how many records it holds, or what failed, until a key is pressed.
// A failure never stops the program; the report file is kept whenever it could be written.
#pragma once

#include <string>

#include "platform/printer.h"
#include "reports/page.h"
#include "screen/ui.h"

namespace reports {

// The report files, one fixed name per report, written beside the record files.
inline constexpr const char* kUserListFile = "USERLIST.PRN";       // F10 in the user list
inline constexpr const char* kCatalogFile = "CATALOG.PRN";         // F10 in the program catalogue
inline constexpr const char* kUserReportFile = "USERS.PRN";        // reports menu: USER LIST
inline constexpr const char* kProgramReportFile = "PROGRAMS.PRN";  // reports menu: PROGRAM LIST
inline constexpr const char* kCostReportFile = "COSTS.PRN";        // COST ANALYSIS; F10 in the summary

// Prints and shows the outcome window. Returns what the printer reported. While the print command
// runs, a window says so; Esc or Ctrl-C stops it, and so does the printer's time-out.
platform::PrintOutcome print_report(screen::Ui& ui, platform::Printer& printer, const std::string& file,
                                    const Report& report);

// The outcome window alone (three lines of text), until a key. `failed` shows it in the alarm
// colour with a beep.
void show_print_outcome(screen::Ui& ui, const platform::PrintOutcome& out, int records);

}  // namespace reports
