// USRRPT: the report of the users. Not built yet: returns at once, and its caller shows again unchanged.
#include "app/procedures.h"

namespace app {

void USRRPT(Program&) {}

}  // namespace app
