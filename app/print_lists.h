// The printouts of the program: the F10 lists of the user list and the program catalogue, and the
// printer they all go to (the services' printer, or the system's when none was given).
#pragma once

#include "app/program.h"
#include "platform/printer.h"
#include "reports/page.h"

namespace app {

platform::Printer& printer_of(Program& p);

// Prints the report to the file `name` beside the record files and shows where it went.
void print_to(Program& p, const char* name, const reports::Report& report);

// F10 in USRLST: every user in name order to USERLIST.PRN, the highlighted one (the record in the
// users buffer, when it is the current record) marked.
void print_user_list(Program& p);
// F10 in PROGRAMS: the whole catalogue to CATALOG.PRN, the highlighted program marked.
void print_catalogue(Program& p);

}  // namespace app
