// Pass-through fields (entry fields without picture or variable) complete at once, never read a
// key and are never marked as entered: the screens use them as hooks (field 1: leave the screen).
#include "screen/field_runners.h"

namespace screen {

Outcome run_pass_through(FieldRun&) { return Outcome::Complete; }

}  // namespace screen
