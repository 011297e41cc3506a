// PRGRPT: the report of the program catalogue. Not built yet: returns at once, and its caller shows again unchanged.
#include "app/procedures.h"

namespace app {

void PRGRPT(Program&) {}

}  // namespace app
