// The program's version, shown in the title screen, the main menu, the STOP box and the halt
// report. The build reads it from here too (the project version of CMakeLists.txt).
#pragma once

#include <string_view>

namespace platform {

inline constexpr std::string_view kVersion = "1.0";

}  // namespace platform
