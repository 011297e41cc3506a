// libFuzzer entry of the options target (built by scripts/fuzz).
#include "fuzz/options_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::options_target(data, size);
}
