// Opening the record files at start-up.
#pragma once

#include "app/program.h"

namespace app {

// Opens BBSPHONE.DAT, BBSUSERS.DAT and BBSPRGMS.DAT for shared use; returns only when all are open.
void G_OPENFILES(Program& p);

}  // namespace app
