/*
 * Each form leaves ACTION as set, so callers see no work done.
 */
#include "app/forms_standin.h"

namespace app {

void USER_UPD(Program&) {}
void USERLST_UPD(Program&) {}
void PRG_UPD(Program&) {}

}  // namespace app
