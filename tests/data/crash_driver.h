// Rounds of: a child process runs random operations from three stations on BBSPRGMS.DAT and
// reports each one done through a pipe; it is killed with SIGKILL at a random instant; a fresh
// station then opens the file (completing recovery), the checker must find it sound, and the
// records must be those the reported operations left, give or take the one operation in flight.
#pragma once

#include <string>

namespace storetest {

struct CrashResult {
  int kills = 0;
  int failures = 0;
  std::string first_failure;
};

CrashResult run_crash_rounds(const std::string& dir, int rounds, int durable_rounds, unsigned seed);

}  // namespace storetest
