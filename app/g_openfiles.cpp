// Until the record-file store is joined to the program, there is nothing to open.
#include "app/g_openfiles.h"

namespace app {

void G_OPENFILES(Program&) {}

}  // namespace app
