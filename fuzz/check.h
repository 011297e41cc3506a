// What a fuzz target does when a property fails: under libFuzzer it reports and aborts (the input
// is kept as a crash); replayed as a test it throws, and the test names the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace fuzz {

struct PropertyFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Defined by the libFuzzer entry (abort) and by the corpus test (throw PropertyFailed).
[[noreturn]] void property_failed(const std::string& what);

}  // namespace fuzz

#define FUZZ_CHECK(cond)                                                                                     \
  do {                                                                                                       \
    if (!(cond)) ::fuzz::property_failed(std::string(__FILE__ ":") + std::to_string(__LINE__) + ": " #cond); \
  } while (0)
