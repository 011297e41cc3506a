// The guard of the file mappings on POSIX. The handler touches only process-wide lock-free atomics
// and a fixed table, and calls only mmap, sigaction and raise, so it may run at any instruction.
// It never jumps out of the access: the access completes, reading zeros, and the reader's own check
// (the fault count) gives up what it read.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/file.h"
#include "platform/mapping_guard.h"

namespace platform {

namespace detail {
std::atomic<std::uint32_t> mapping_faults{0};
}

namespace guard {
namespace {

struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> begin{0}, end{0};  // begin 0: none
  std::atomic<int> prot{PROT_READ};
  std::atomic<std::uint32_t> faults{0};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
              std::atomic<std::uint32_t>::is_always_lock_free);

// Far more than the stations of one process map (a few files each): a mapping that finds no slot is
// not made, and its station reads with the file's read calls instead.
constexpr int kSlots = 1024;
Slot g_slots[kSlots];
std::atomic<int> g_used{0};  // slots [0, g_used) have been taken at some time
std::uintptr_t g_page = 4096;
struct sigaction g_before {};  // what handled bus errors before the guard

void set_default(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
}

// A bus error that is not the guard's: as the handler before would have had it.
void pass_on(int sig, siginfo_t* info, void* context) {
  const struct sigaction& b = g_before;
  const bool sent = info == nullptr || info->si_code <= 0;  // by kill or raise, not by an access
  if (b.sa_flags & SA_SIGINFO) {
    if (b.sa_flags & SA_RESETHAND) set_default(sig);
    b.sa_sigaction(sig, info, context);
    return;
  }
  if (b.sa_handler == SIG_IGN && sent) return;
  if (b.sa_handler != SIG_DFL && b.sa_handler != SIG_IGN) {
    if (b.sa_flags & SA_RESETHAND) set_default(sig);
    b.sa_handler(sig);
    return;
  }
  // The default action: an access is made again and faults again, now to the end of the process
  // (an ignored fault ends it too); a signal sent is delivered once the handler returns.
  set_default(sig);
  if (sent) ::raise(sig);
}

void on_bus_error(int sig, siginfo_t* info, void* context) {
  const int saved = errno;
  if (info != nullptr && info->si_code == BUS_ADRERR) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const int used = g_used.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
      Slot& s = g_slots[i];
      const std::uintptr_t begin = s.begin.load(std::memory_order_acquire);
      if (begin == 0 || at < begin || at >= s.end.load(std::memory_order_acquire)) continue;
      // Counted before the page is replaced: whoever reads the zeros finds the count moved.
      s.faults.fetch_add(1, std::memory_order_seq_cst);
      detail::mapping_faults.fetch_add(1, std::memory_order_seq_cst);
      void* page = reinterpret_cast<void*>(at & ~(g_page - 1));
      if (::mmap(page, g_page, s.prot.load(std::memory_order_relaxed),
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
        errno = saved;
        return;
      }
      break;
    }
  }
  pass_on(sig, info, context);
  errno = saved;
}

}  // namespace

void install() {
  static std::mutex m;
  const std::lock_guard<std::mutex> lock(m);
  struct sigaction now {};
  ::sigaction(SIGBUS, nullptr, &now);
  if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == on_bus_error) return;
  g_page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  g_before = now;
  struct sigaction mine {};
  mine.sa_sigaction = on_bus_error;
  mine.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&mine.sa_mask);
  ::sigaction(SIGBUS, &mine, nullptr);
}

int add(const void* at, std::size_t length, bool writable) {
  install();
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    bool free = false;
    if (!s.taken.compare_exchange_strong(free, true)) continue;
    int used = g_used.load();
    while (used < i + 1 && !g_used.compare_exchange_weak(used, i + 1)) {
    }
    s.faults.store(0);
    s.prot.store(writable ? PROT_READ | PROT_WRITE : PROT_READ);
    s.end.store(reinterpret_cast<std::uintptr_t>(at) + length);
    s.begin.store(reinterpret_cast<std::uintptr_t>(at), std::memory_order_release);
    return i;
  }
  return -1;
}

void extend(int slot, std::size_t length) {
  Slot& s = g_slots[slot];
  s.end.store(s.begin.load() + length, std::memory_order_release);
}

void remove(int slot) {
  Slot& s = g_slots[slot];
  s.begin.store(0);
  s.end.store(0);
  s.taken.store(false, std::memory_order_release);
}

bool faulted(int slot) { return g_slots[slot].faults.load(std::memory_order_relaxed) != 0; }

}  // namespace guard
}  // namespace platform
