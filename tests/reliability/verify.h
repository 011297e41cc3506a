// The check of a record file's data and key files as orlevan-check does it: empty when sound,
// otherwise what is wrong.
#pragma once

#include <string>

#include "data/records.h"

namespace reliability {

std::string verify_files(const std::string& dir, const data::FileDef& def);

}  // namespace reliability
