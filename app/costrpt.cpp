// COSTRPT: the cost report. Not built yet: returns at once, and its caller shows again unchanged.
#include "app/procedures.h"

namespace app {

void COSTRPT(Program&) {}

}  // namespace app
