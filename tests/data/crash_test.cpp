// Processes killed at random instants leave sound files holding every operation they reported done;
// processes that increment one field through hold, re-read and compare lose no update.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <random>

#include "data/verify.h"
#include "tests/data/crash_driver.h"
#include "tests/data/store_fixture.h"

namespace {

using namespace storetest;

// Both tests judge by what is left on disk in a temporary folder. The first checks the tally that
// run_crash_rounds returns. The second creates one users record, forks children that raise a
// counter in it, waits for them, and reads the record back through a new station. Each child opens
// its own station after the fork, so they meet only through the files.
TEST(CrashTest, KilledStationsLeaveSoundFilesWithEveryReportedOperation) {
  const testsupport::TempDir temp("crash");
  const auto& dir = temp.path();
  int rounds = 120, durable = 6;
  // The variable also scales the durable count: 200 gives 10, and anything from 0 to 19 gives 0.
  if (const char* n = std::getenv("ORLEVAN_CRASH_ROUNDS")) rounds = std::atoi(n), durable = rounds / 20;
  const CrashResult r = run_crash_rounds(dir.string(), rounds, durable, 12345);
  EXPECT_EQ(r.failures, 0) << r.first_failure;
  EXPECT_GE(r.kills, rounds * 9 / 10);
}

TEST(CrashTest, ConcurrentIncrementsThroughHoldLoseNoUpdate) {
  const testsupport::TempDir temp("crash");
  const auto& dir = temp.path();
  {
    data::ThrowingHost host;
    data::StoreOptions o;
    o.sync = false;
    data::Station s(host, o, dir.string());
    s.CREATE(s.BBS());
    s.SHARE(s.BBS());
    set_user(s, "COUNTER");
    s.ADD(s.BBS());
    ASSERT_EQ(s.ERRORCODE(), 0);
  }
  constexpr int kProcs = 4, kEach = 25;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      int code = 0;
      try {
        data::ThrowingHost host;
        data::StoreOptions o;
        o.sync = false;
        data::Station s(host, o, dir.string());
        s.SHARE(s.BBS());
        auto& f = s.BBS();
        for (int done = 0; done < kEach;) {
          s.GET(f, 1);
          const std::vector<std::uint8_t> copy = f.buffer;
          // The hold comes after the first read, so another station may write in between; the
          // second read, made under the hold, is compared with the copy to catch that.
          s.HOLD(f, 2);
          s.GET(f, 1);
          if (s.ERRORCODE() == 43) continue;
          if (f.buffer != copy) {  // changed by another station meanwhile
            s.RELEASE(f);
            continue;
          }
          data::bbs::SECLVL.set_number(f.data(), data::bbs::SECLVL.number(f.data()) + 1);
          s.PUT(f);
          // Only a PUT that reports 0 counts, so a child leaves the loop after 25 stored
          // increments and the total comes to 4 * 25 = 100.
          if (s.ERRORCODE() == 0) ++done;
        }
      } catch (...) {
        code = 3;
      }
      // _exit keeps the child from running on into the parent's loop and from running exit
      // handlers inherited across the fork.
      _exit(code);
    }
    kids.push_back(pid);
  }
  for (pid_t k : kids) {
    int status = 0;
    waitpid(k, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  data::ThrowingHost host;
  data::Station s(host, {}, dir.string());
  s.SHARE(s.BBS());
  s.GET(s.BBS(), 1);
  EXPECT_EQ(data::bbs::SECLVL.number(s.BBS().data()), kProcs * kEach);
}

}  // namespace
