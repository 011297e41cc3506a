// The store side of the comparison: one station on the record file of a layout, reached through
// a CountingFileSystem so syncs are counted (and skipped when syncing is off).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/support/engine.h"
#include "platform/file.h"

namespace bench {

// dir holds the data and key files. Durable and DurableRollback sync; NoSync does not. The station
// reaches the files through `fs` (a TracingFileSystem for a floor's trace; the real one must outlive
// the engine).
std::unique_ptr<Engine> make_store_engine(Layout l, const std::string& dir, Durability d,
                                          platform::FileSystem& fs = platform::real_file_system());

// The sizes of the data file and of each key file of layout l in dir (0 for a missing file).
std::vector<std::uint64_t> store_file_sizes(Layout l, const std::string& dir);

}  // namespace bench
