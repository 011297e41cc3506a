// Under libFuzzer a failed property is a crash: report it and abort, so the input is kept.
#include <cstdio>
#include <cstdlib>

#include "fuzz/check.h"

namespace fuzz {

void property_failed(const std::string& what) {
  std::fprintf(stderr, "property failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace fuzz
