// PHN_UPD: the update form of a phone-ledger entry (BBSPHONE.DAT), called by the cost analysis with
// ACTION 1 (add), 2 (change) or 3 (delete) and the entry in the PHN record buffer. ACTION is 0 when
// the form did the work, unchanged when the user backed out.
#pragma once

#include "app/program.h"

namespace app {

void PHN_UPD(Program& p);

}  // namespace app
