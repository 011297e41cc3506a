// The check of a record file's data and key files as orlevan-check does it: empty when sound,
// otherwise what is wrong.
#pragma once

#include <string>

#include "data/records.h"
#include "data/verify.h"
#include "platform/file.h"

namespace reliability {

inline std::string verify_files(const std::string& dir, const data::FileDef& def) {
  data::VerifyReport r;
  data::verify_file(platform::real_file_system(), dir, def, r);
  if (r.status == data::VerifyReport::Sound) return "";
  std::string out = "the check finds the files unsound:";
  for (const auto& l : r.lines) out += "\n  " + l;
  return out;
}

}  // namespace reliability
