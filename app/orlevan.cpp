#include "app/orlevan.h"

namespace app {

int run_program() { return 0; }

}  // namespace app
