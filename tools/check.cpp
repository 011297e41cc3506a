// orlevan-check [--repair] [FOLDER]: verifies the three record files offline and prints what it
// found. Exit status: 0 sound, 1 damaged, 2 a file cannot be read.
// With --repair it first repairs the folder (data/repair.h): 0 sound afterwards, 1 sound with
// something lost, 2 it could not run (another station has a file open, a file cannot be read).
#include <cstdio>
#include <cstring>

#include "data/repair.h"
#include "data/verify.h"

namespace {

constexpr const char* kUsage = "usage: orlevan-check [--repair] [FOLDER]\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool repair = argc > 1 && std::strcmp(argv[1], "--repair") == 0;
  const int first = repair ? 2 : 1;
  // An option it does not know, or more than one folder, is a mistake, not a folder's name.
  if (argc > first + 1 || (argc > first && argv[first][0] == '-')) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string folder = argc > first ? argv[first] : "";
  if (repair) {
    data::ThrowingHost host;
    const data::RepairReport r = data::repair_folder(host, folder);
    for (const std::string& line : r.lines) std::printf("%s\n", line.c_str());
    return int(r.status);
  }
  const data::VerifyReport r = data::verify_folder(platform::real_file_system(), folder);
  for (const std::string& line : r.lines) std::printf("%s\n", line.c_str());
  return int(r.status);
}
