// An environment for tests: the variables of a table, every other one unset.
#pragma once

#include <map>
#include <string>

#include "platform/options.h"

namespace testsupport {

using EnvVars = std::map<std::string, std::string>;

inline platform::Environment environment(EnvVars vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

}  // namespace testsupport
