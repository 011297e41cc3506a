/*
 * Defines pwrite, pread and fcntl for the whole binary, each ending in a raw system call, since
 * calling the library name would re-enter the definition here. Reads, writes and lock requests
 * share one call counter, so the alternation runs across all three.
 */
#include "tests/data/syscall_shim.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

namespace {

std::atomic<bool> active{false};
std::atomic<long> calls{0}, interrupted{0}, short_moves{0}, lock_tries{0}, lock_waits{0};

// Decides one shimmed call: true when it is to fail with EINTR; otherwise `n` is cut short.
bool interrupt_or_cut(std::size_t& n) {
  if (!active.load(std::memory_order_relaxed)) return false;
  // fetch_add gives the count before adding: call 0 fails, call 1 goes through.
  if (calls.fetch_add(1) % 2 == 0) {
    interrupted.fetch_add(1);
    errno = EINTR;
    return true;
  }
  // Above 2 the cut leaves at least one byte (10 becomes 3, 3 becomes 1); a zero count would read
  // like end of file.
  if (n > 2) {
    n = n / 3;
    short_moves.fetch_add(1);
  }
  return false;
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  if (interrupt_or_cut(n)) return -1;
  return syscall(SYS_pwrite64, fd, buf, n, off);
}

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t off) {
  if (interrupt_or_cut(n)) return -1;
  return syscall(SYS_pread64, fd, buf, n, off);
}

extern "C" int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  // Counted before any interruption, so a retried lock counts again.
  if (cmd == F_OFD_SETLK) lock_tries.fetch_add(1);
  if (cmd == F_OFD_SETLKW) lock_waits.fetch_add(1);
  if ((cmd == F_OFD_SETLKW || cmd == F_OFD_SETLK) && active.load(std::memory_order_relaxed) &&
      calls.fetch_add(1) % 2 == 0) {
    interrupted.fetch_add(1);
    errno = EINTR;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fcntl, fd, cmd, arg));
}

namespace reliability {

ShimScope::ShimScope() {
  // Only this counter restarts; the totals in counts() run on across scopes, so compare
  // differences.
  calls = 0;
  active = true;
}
ShimScope::~ShimScope() { active = false; }
ShimCounts ShimScope::counts() {
  return {interrupted.load(), short_moves.load(), lock_tries.load(), lock_waits.load()};
}

}  // namespace reliability
