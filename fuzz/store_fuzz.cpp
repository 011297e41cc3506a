// libFuzzer entry of the store target (built by scripts/fuzz).
#include "fuzz/store_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::store_target(data, size);
}
