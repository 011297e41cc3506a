// PRGRPT: the report of the program catalogue: descriptions, storage place, count and total size. Called from
// the reports menu, to which it returns with its item still highlighted.
#include "app/print_lists.h"
#include "app/procedures.h"
#include "reports/listings.h"
#include "reports/printout.h"

namespace app {

void PRGRPT(Program& p) { print_to(p, reports::kProgramReportFile, reports::program_report(p.station)); }

}  // namespace app
