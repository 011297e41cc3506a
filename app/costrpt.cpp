// COSTRPT: the cost analysis printed: the ledger in bill order and the monthly summary. Called from the
// reports menu, to which it returns with its item still highlighted.
#include "app/print_lists.h"
#include "app/procedures.h"
#include "reports/listings.h"
#include "reports/printout.h"

namespace app {

void COSTRPT(Program& p) { print_to(p, reports::kCostReportFile, reports::cost_report(p.station)); }

}  // namespace app
