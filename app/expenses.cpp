// EXPENSES: the cost analysis. Not built yet: returns at once, and its caller shows again unchanged.
#include "app/procedures.h"

namespace app {

void EXPENSES(Program&) {}

}  // namespace app
