// orlevan-check [FOLDER]: verifies the three record files offline and prints what it found.
// Exit status: 0 sound, 1 damaged, 2 a file cannot be read.
#include <cstdio>

#include "data/verify.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "";
  const data::VerifyReport r = data::verify_folder(platform::real_file_system(), folder);
  for (const std::string& line : r.lines) std::printf("%s\n", line.c_str());
  return int(r.status);
}
