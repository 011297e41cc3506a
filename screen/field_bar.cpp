// The selection bar of the browse tables. Until the tables land, a bar field completes at once
// without reading a key, as it does over a page without usable rows.
#include "screen/field_runners.h"

namespace screen {

Outcome run_bar(FieldRun&) { return Outcome::Complete; }

}  // namespace screen
