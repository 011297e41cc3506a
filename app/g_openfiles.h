// Opening the record files at start-up: each file is shared; a missing file is created, missing
// key files are rebuilt, and anything else keeps the start in the STOP box until the user ends
// the program. Row 25 says what is being done.
#pragma once

#include "app/program.h"

namespace app {

// Opens BBSPHONE.DAT, BBSUSERS.DAT and BBSPRGMS.DAT for shared use, in that order, with HOLDBREAK
// at data::kAbandonedHoldSeconds meanwhile; blanks the screen and returns when all three are open.
void G_OPENFILES(Program& p);

// Opens one file for shared use, creating or repairing it when needed; returns only when it is open.
void G_OPENFILES2(Program& p, data::RecordFile& F);

}  // namespace app
