// USRLST: the user list. Not built yet: returns at once, and its caller shows again unchanged.
#include "app/procedures.h"

namespace app {

void USRLST(Program&) {}

}  // namespace app
