// USREDIT: the users table. Not built yet: returns at once, and its caller shows again unchanged.
#include "app/procedures.h"

namespace app {

void USREDIT(Program&) {}

}  // namespace app
