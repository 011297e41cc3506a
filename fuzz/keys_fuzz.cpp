// libFuzzer entry of the keys target (built by scripts/fuzz).
#include "fuzz/keys_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::keys_target(data, size);
}
