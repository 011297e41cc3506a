// Stand-ins for the update forms until they land: each returns at once, as if backed out.
#pragma once

#include "app/program.h"

namespace app {

void USER_UPD(Program& p);
void USERLST_UPD(Program& p);
void PRG_UPD(Program& p);

}  // namespace app
