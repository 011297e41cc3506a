/*
 * Runs the data layer's file check on the real file system and turns its report into text that a
 * failed test can print.
 */
#include "tests/reliability/verify.h"

#include "data/verify.h"

namespace reliability {

std::string verify_files(const std::string& dir, const data::FileDef& def) {
  data::VerifyReport r;
  data::verify_file(platform::real_file_system(), dir, def, r);
  if (r.status == data::VerifyReport::Sound) return "";
  std::string out = "the check finds the files unsound:";
  for (const auto& l : r.lines) out += "\n  " + l;
  return out;
}

}  // namespace reliability
