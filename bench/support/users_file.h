// Users files for the benchmarks: made once under $TMPDIR with the store in no-sync mode and reused
// by later runs; made again when the store can no longer open them (its format changed since).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data/station.h"

namespace benchsupport {

data::StoreOptions no_sync();

// The folder $TMPDIR/<name> (/tmp without TMPDIR) holding a BBSUSERS.DAT of n users; fill writes
// user i into the cleared record buffer.
std::string users_folder(const std::string& name, long n,
                         const std::function<void(std::uint8_t*, long)>& fill);

}  // namespace benchsupport
