// The printouts are not written yet: they return at once, and the table shows its page again.
#include "app/print_lists.h"

namespace app {

void print_user_list(Program&) {}
void print_catalogue(Program&) {}

}  // namespace app
