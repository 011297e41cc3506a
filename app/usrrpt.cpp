// USRRPT: the report of the users: every user with all fields, in name order, with the count. Called from the
// reports menu, to which it returns with its item still highlighted.
#include "app/print_lists.h"
#include "app/procedures.h"
#include "reports/listings.h"
#include "reports/printout.h"

namespace app {

void USRRPT(Program& p) { print_to(p, reports::kUserReportFile, reports::user_report(p.station)); }

}  // namespace app
