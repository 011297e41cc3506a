// The real printer: the report file written aside and renamed into place, the print command started
// with posix_spawnp in a process group of its own. The command reads the report file as its
// standard input, so no pipe is written and a command that stops reading early cannot hurt the
// program; its output goes to /dev/null (it must not draw on the full-screen terminal) and its
// first error line is kept for the message window.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/options.h"
#include "platform/posix_open.h"
#include "platform/printer.h"

extern char** environ;

namespace platform {

namespace {

constexpr std::size_t kErrorWidth = 60;  // what the message window shows of an error

std::string shorten(std::string s) {
  if (const auto nl = s.find_first_of("\r\n"); nl != std::string::npos) s.resize(nl);
  if (s.size() > kErrorWidth) s.resize(kErrorWidth);
  return s;
}

std::string errno_text(const char* what, int err) {
  return shorten(std::string(what) + ": " + std::strerror(err));
}

// The process group of the print command that is running (0: none), for stop_running_print_command.
std::atomic<pid_t> g_running_group{0};

// Why a command that ended did not succeed: empty on success.
std::string failure(const std::string& name, int status, const std::string& said) {
  std::string why;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    why = name + ": NOT FOUND";
  else if (WIFEXITED(status))
    why = name + ": EXIT CODE " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    why = name + ": ENDED BY SIGNAL " + std::to_string(WTERMSIG(status));
  else
    why = name + ": FAILED";
  if (const std::string first = shorten(said); !first.empty()) why += " - " + first;
  return shorten(why);
}

// A command started in a process group of its own, so that stopping it reaches everything it
// started. Its end is waited for on a pidfd (and its error output on a pipe) with poll.
class CommandJob final : public PrintJob {
 public:
  CommandJob(std::string name, pid_t pid, int err_fd)
      : name_(std::move(name)), pid_(pid), err_fd_(err_fd), pidfd_(int(::syscall(SYS_pidfd_open, pid, 0))) {
    g_running_group.store(pid);
  }
  ~CommandJob() override {
    if (err_fd_ >= 0) ::close(err_fd_);
    if (pidfd_ >= 0) ::close(pidfd_);
  }

  bool wait(int ms) override {
    using std::chrono::steady_clock;
    const auto until = steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
      if (reap()) return true;
      int left = -1;
      if (ms >= 0) {
        left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(until - steady_clock::now()).count());
        if (left <= 0) return false;
      }
      // Without a pidfd the end is seen by looking again after a short pause.
      if (pidfd_ < 0 && (left < 0 || left > kNoPidfdPauseMs)) left = kNoPidfdPauseMs;
      pollfd fds[2] = {{pidfd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
      const int r = ::poll(fds, 2, left);
      if (r < 0 && errno != EINTR) return reap();
      if (fds[1].revents) drain();
    }
  }

  void stop(bool force) override {
    if (ended_) return;
    ::kill(-pid_, force ? SIGKILL : SIGTERM);
    if (!force) ::kill(-pid_, SIGCONT);  // a member stopped (e.g. reading the terminal) must see it
  }

  std::string result() override {
    return ended_ ? failure(name_, status_, said_) : name_ + ": STILL RUNNING";
  }

 private:
  static constexpr int kNoPidfdPauseMs = 50;

  bool reap() {
    if (ended_) return true;
    pid_t w;
    do w = ::waitpid(pid_, &status_, WNOHANG);
    while (w < 0 && errno == EINTR);
    if (w == 0) return false;
    if (w < 0) status_ = 0;  // reaped elsewhere: nothing is known against it
    ended_ = true;
    g_running_group.store(0);
    drain();
    return true;
  }
  // Takes what the command said on its error output so far (it never blocks: the pipe is
  // non-blocking). Only the start is kept.
  void drain() {
    if (err_fd_ < 0) return;
    char buf[512];
    for (;;) {
      const ssize_t n = ::read(err_fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        ::close(err_fd_);
        err_fd_ = -1;
      }
      if (n <= 0) return;
      if (said_.size() < 4096) said_.append(buf, std::size_t(n));
    }
  }

  std::string name_;
  pid_t pid_;
  int err_fd_;
  int pidfd_;
  int status_ = 0;
  bool ended_ = false;
  std::string said_;
};

// Starts the command with the report file (opened here, as a regular file) as its standard input.
std::unique_ptr<PrintJob> start_command(const std::vector<std::string>& words, const std::string& path,
                                        std::string& error) {
  const int in = posix::open_regular(path, O_RDONLY);
  if (in < 0) {
    error = errno_text("PRINT COMMAND", errno);
    return nullptr;
  }
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = errno_text("PRINT COMMAND", errno);
    ::close(in);
    return nullptr;
  }
  // The child's end of the pipe blocks as usual.
  ::fcntl(err_pipe[1], F_SETFL, ::fcntl(err_pipe[1], F_GETFL) & ~O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t all, none;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);

  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(err_pipe[1]);
  ::close(in);
  if (rc != 0) {
    ::close(err_pipe[0]);
    error = errno_text(words[0].c_str(), rc);
    return nullptr;
  }
  return std::make_unique<CommandJob>(words[0], pid, err_pipe[0]);
}

class FilePrinter final : public Printer {
 public:
  FilePrinter(std::string directory, std::string command, bool from_environment)
      : directory_(std::move(directory)), command_(std::move(command)), from_environment_(from_environment) {}

  PrintDate today() override { return real_clock().today(); }

  std::unique_ptr<PrintJob> start(const std::string& name, std::string_view text,
                                  PrintOutcome& out) override {
    out = {};
    out.file = name;
    const std::string path = directory_.empty() ? name : directory_ + "/" + name;
    // Written aside and renamed into place, with the record files' mode (0666 less the umask).
    if (!posix::replace_file(path, text.data(), text.size())) {
      out.error = errno_text(name.c_str(), errno);
      return nullptr;
    }
    out.file_written = true;
    std::string line = command_;
    if (from_environment_) {
      const char* env = std::getenv(kPrintCommandVariable);
      line = env ? env : "";
    }
    const std::vector<std::string> words = command_words(line);
    if (words.empty()) return nullptr;
    for (const std::string& w : words) out.command += (out.command.empty() ? "" : " ") + w;
    return start_command(words, path, out.error);
  }

  // A value not allowed has stopped the program at start-up; here it leaves the default.
  int timeout_seconds() override { return read_environment(process_environment()).print_timeout; }

 private:
  std::string directory_, command_;
  bool from_environment_;
};

}  // namespace

void stop_running_print_command() {
  if (const pid_t g = g_running_group.exchange(0); g > 0) {
    ::kill(-g, SIGTERM);
    ::kill(-g, SIGCONT);
  }
}

std::vector<std::string> command_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

std::unique_ptr<Printer> make_file_printer(std::string directory, std::string command) {
  return std::make_unique<FilePrinter>(std::move(directory), std::move(command), false);
}

Printer& system_printer() {
  static FilePrinter printer("", "", true);
  return printer;
}

}  // namespace platform
