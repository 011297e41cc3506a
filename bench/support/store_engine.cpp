#include "bench/support/store_engine.h"

#include <stdexcept>

namespace bench {

std::unique_ptr<Engine> make_store_engine(Layout, const std::string&, Durability) {
  throw std::runtime_error("store engine not available");
}

}  // namespace bench
