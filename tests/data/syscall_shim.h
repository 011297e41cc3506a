// The test binary's own pwrite, pread and fcntl, in front of the C library's: while a ShimScope is
// alive, every other call fails with EINTR and the rest move at most a third of the bytes asked
// for, so the file layer's retry loops are exercised on a real disk. Process-wide by nature (the
// calls are), off outside a ShimScope.
#pragma once

namespace reliability {

struct ShimCounts {
  long interrupted = 0;  // calls failed with EINTR
  long short_moves = 0;  // calls that moved fewer bytes than asked
  // Lock calls of the whole process, in a scope or not: tries (F_OFD_SETLK) and waits (F_OFD_SETLKW).
  long lock_tries = 0, lock_waits = 0;
};

class ShimScope {
 public:
  ShimScope();
  ~ShimScope();
  ShimScope(const ShimScope&) = delete;
  ShimScope& operator=(const ShimScope&) = delete;
  static ShimCounts counts();
};

}  // namespace reliability
