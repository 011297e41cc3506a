// The real terminal on POSIX. Everything a signal handler touches is plain process-wide data
// (fixed arrays, sig_atomic_t, lock-free atomics) and every call it makes is async-signal-safe
// (write, tcsetattr, tcdrain, sigaction, raise), so the terminal can be put back from any signal.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/clock.h"
#include "platform/mapping_guard.h"
#include "platform/printer.h"
#include "platform/program_end.h"
#include "platform/terminal.h"

namespace platform {
namespace {

// The restore stack: byte strings written from the top down, then the saved tty modes.
constexpr int kMaxSteps = 16;
const char* g_steps[kMaxSteps];
volatile sig_atomic_t g_nsteps = 0;
// Set-up bytes, sent again after a suspend.
char g_setup[256];
volatile sig_atomic_t g_setup_len = 0;

termios g_saved{}, g_raw{};
volatile sig_atomic_t g_active = 0;  // a Terminal is set up and not yet restored for good
volatile sig_atomic_t g_winch = 0, g_cont = 0;
int g_pipe[2] = {-1, -1};  // self-pipe: signal handlers wake the key wait
std::atomic<Console*> g_break{nullptr};

constexpr int kIn = 0, kOut = 1;

void write_all(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(kOut, p, n);
    if (w > 0) {
      p += w, n -= std::size_t(w);
    } else if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
      if (errno == EAGAIN) {
        pollfd pfd{kOut, POLLOUT, 0};
        ::poll(&pfd, 1, 100);
      }
    } else {
      return;  // the terminal is gone; nothing more can be shown
    }
  }
}

void wake() {
  if (g_pipe[1] >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t r = ::write(g_pipe[1], &c, 1);
  }
}

// Puts the terminal back as it was found. Safe in a signal handler.
void undo() {
  write_all("\x18", 1);  // CAN: ends a sequence a signal may have cut short
  for (int i = g_nsteps - 1; i >= 0; --i) write_all(g_steps[i], std::strlen(g_steps[i]));
  tcdrain(kOut);
  tcsetattr(kIn, TCSADRAIN, &g_saved);
}

void redo() {
  tcsetattr(kIn, TCSADRAIN, &g_raw);
  write_all(g_setup, std::size_t(g_setup_len));
}

void restore_for_good() {
  if (!g_active) return;
  g_active = 0;
  undo();
}

void on_exit_signal(int sig) {
  stop_running_print_command();  // it would run on, orphaned, in its own process group
  restore_for_good();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with the default action once the handler returns
}

void on_int(int) {
  if (Console* c = g_break.load()) c->set_ctrl_break(true);
  wake();
}

void on_winch(int) {
  g_winch = 1;
  wake();
}

void on_tstp(int) {
  const int saved_errno = errno;
  if (g_active) undo();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  struct sigaction sa {};
  sa.sa_handler = on_tstp;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  errno = saved_errno;
}

void on_cont(int) {
  if (g_active) redo();
  g_cont = 1;
  wake();
}

void handle(int sig, void (*fn)(int), int flags = 0) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void push_undo(const char* bytes) {
  if (g_nsteps < kMaxSteps) {
    g_steps[g_nsteps] = bytes;
    g_nsteps = g_nsteps + 1;
  }
}

void add_setup(std::string_view bytes) {
  const std::size_t len = std::size_t(g_setup_len);
  if (len + bytes.size() > sizeof g_setup) return;
  std::memcpy(g_setup + len, bytes.data(), bytes.size());
  g_setup_len = sig_atomic_t(len + bytes.size());
}

}  // namespace

const char* terminal_problem() {
  if (!isatty(kIn)) return "standard input is not a terminal";
  if (!isatty(kOut)) return "standard output is not a terminal";
  const char* term = std::getenv("TERM");
  if (!term || !*term) return "TERM is not set";
  if (std::strcmp(term, "dumb") == 0) return "TERM=dumb cannot show the screen";
  return nullptr;
}

Terminal::Terminal(const Settings& settings) : settings_(settings) {
  const char* term = std::getenv("TERM");
  linux_ = term && std::strcmp(term, "linux") == 0;
  colours_ = settings.colours != ColourMode::Auto ? settings.colours : choose_colours(process_environment());

  tcgetattr(kIn, &g_saved);
  const cc_t erase = g_saved.c_cc[VERASE];
  verase_ = erase == 0x08 ? 0x08 : 0x7F;
  g_raw = g_saved;
  g_raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  g_raw.c_oflag &= ~tcflag_t(OPOST);
  g_raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g_raw.c_cflag = (g_raw.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
  g_raw.c_cc[VMIN] = 1;
  g_raw.c_cc[VTIME] = 0;

  if (g_pipe[0] < 0 && pipe(g_pipe) == 0)
    for (int fd : g_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), fcntl(fd, F_SETFD, FD_CLOEXEC);

  g_nsteps = 0;
  g_setup_len = 0;
  // Pushed in the reverse of the order they are undone in.
  if (linux_) {
    push_undo("\x1b[0m\x1b[H\x1b[2J");  // no alternate screen: leave a clean one
    push_undo("\x1b[?7h");
    push_undo("\x1b[?25h");
    push_undo("\x1b[0m");
    push_undo("\x1b[?0c");
    push_undo("\x1b[?2004l");
    push_undo("\x1b>");
    add_setup("\x1b[?7l\x1b[?25l\x1b[?2004h\x1b=");
  } else {
    push_undo("\x1b[?1049l");
    push_undo("\x1b[?7h");
    push_undo("\x1b[?25h");
    push_undo("\x1b[0m");
    push_undo("\x1b[0 q");
    push_undo("\x1b[?1036r");
    push_undo("\x1b[?2004l");
    push_undo("\x1b>");
    add_setup("\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?1036s\x1b[?1036h\x1b[?2004h\x1b=");
  }

  tcsetattr(kIn, TCSADRAIN, &g_raw);
  g_active = 1;
  handle(SIGTERM, on_exit_signal);
  handle(SIGHUP, on_exit_signal);
  handle(SIGQUIT, on_exit_signal);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) handle(sig, on_exit_signal, SA_RESETHAND);
  // A bus error in a mapping of a file shortened underneath it is no end of the program: the guard
  // of the mappings stays first in line and passes every other one on to the handler just set.
  guard::install();
  handle(SIGINT, on_int);
  handle(SIGWINCH, on_winch);
  handle(SIGTSTP, on_tstp);
  handle(SIGCONT, on_cont);
  signal(SIGPIPE, SIG_IGN);
  std::atexit(restore_for_good);
  std::set_terminate([] {
    restore_for_good();
    std::abort();
  });

  write_all(g_setup, std::size_t(g_setup_len));
  // Which keyboard protocol: a flags reply means the CSI-u protocol, the device attributes
  // alone mean modifyOtherKeys. The Linux console is not asked.
  if (!linux_) write("\x1b[?u\x1b[c");
}

void Terminal::restore() { restore_for_good(); }

void Terminal::write(std::string_view bytes) { write_all(bytes.data(), bytes.size()); }

void Terminal::on_kitty_reply() {
  if (negotiated_) return;
  negotiated_ = kitty_ = true;
  write("\x1b[>1u");
  add_setup("\x1b[>1u");
  push_undo("\x1b[<u");
}

void Terminal::on_device_attributes() {
  if (negotiated_) return;
  negotiated_ = true;
  write("\x1b[>4;1m");
  add_setup("\x1b[>4;1m");
  push_undo("\x1b[>4m");
}

bool Terminal::read(std::string& bytes, int timeout_ms) {
  bytes.clear();
  pollfd fds[2] = {{kIn, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
  int r = ::poll(fds, g_pipe[0] >= 0 ? 2 : 1, timeout_ms);
  if (r <= 0) return false;
  if (fds[1].revents & POLLIN) {
    char buf[64];
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[4096];
    ssize_t n = ::read(kIn, buf, sizeof buf);
    if (n > 0) {
      bytes.assign(buf, std::size_t(n));
      return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) throw ProgramEnd{1};  // the terminal is gone
  }
  return false;
}

unsigned Terminal::take_signals() {
  unsigned s = 0;
  if (g_winch) g_winch = 0, s |= kSigWinch;
  if (g_cont) g_cont = 0, s |= kSigCont;
  return s;
}

void Terminal::size(int& rows, int& cols) const {
  winsize ws{};
  if (ioctl(kOut, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  } else {
    rows = kRows;
    cols = kCols;
  }
}

void Terminal::set_break_target(Console* c) { g_break.store(c); }

std::string tone_bytes(int frequency, int hundredths, bool linux_console) {
  if (frequency < 100) return {};
  std::string s;
  if (linux_console) {
    const int ms = hundredths * 10;
    s = "\x1b[10;" + std::to_string(frequency) + "]\x1b[11;" + std::to_string(ms > 0 && ms < 2000 ? ms : 0) +
        "]";
  }
  return s + '\a';
}

void RealSpeaker::tone(int frequency, int hundredths) {
  if (!term_.settings().sound) return;
  // Inside tmux or screen the Linux console's own sequences would not reach it.
  const bool multiplexed = std::getenv("TMUX") || std::getenv("STY");
  term_.write(tone_bytes(frequency, hundredths, term_.linux_console() && !multiplexed));
}

}  // namespace platform
