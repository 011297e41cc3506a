// The list printouts behind F10 in the user list and the program catalogue. The table puts the
// highlighted record in the file's record buffer (when the bar was on a row) before it calls them,
// and re-reads its page from its first row afterwards.
#pragma once

#include "app/program.h"

namespace app {

void print_user_list(Program& p);
void print_catalogue(Program& p);

}  // namespace app
