// PtyRun: openpty + fork + exec. The test keeps the slave side open, so the modes the program
// leaves can be read after it has ended.
#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/tmux.h"

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
// Clamped at 0 because poll() takes a negative timeout as an endless wait, so a deadline just
// passed would hang pump().
int ms_left(Clock::time_point end) {
  auto d = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return d > 0 ? int(d) : 0;
}

}  // namespace

PtyRun::PtyRun(std::vector<std::string> env, std::string folder, std::string binary, int rows, int cols,
               bool job_control) {
#ifdef ORLEVAN_BINARY
  if (binary.empty()) binary = ORLEVAN_BINARY;
#endif
  if (folder.empty()) {
    own_folder_ = std::make_unique<TempDir>("pty");
    folder = own_folder_->string();
  }
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  char name[256];
  if (openpty(&master_, &slave_, name, nullptr, &ws) != 0) return;
  slave_name_ = name;
  modes_before = stty();
  int pids[2];
  if (pipe(pids) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // TIOCSCTTY needs a session leader that has no controlling terminal yet, so setsid() comes
    // first.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0), dup2(slave_, 1), dup2(slave_, 2);
    close(master_);
    close(pids[0]);
    // slave_ can itself be 0, 1 or 2 when the test was started with closed standard descriptors;
    // closing it then would undo the dup2.
    if (slave_ > 2) close(slave_);
    if (chdir(folder.c_str()) != 0) _exit(99);
    if (job_control) {
      const pid_t job = fork();
      if (job > 0) {  // the session leader: passes the job's end on as its own
        [[maybe_unused]] ssize_t w = ::write(pids[1], &job, sizeof job);
        int st = 0;
        while (waitpid(job, &st, 0) < 0) {
        }
        // A job killed by signal 15 makes the leader exit with 128 + 15 = 143, so with job_control
        // wait_exit() reports a normal exit, not a signal.
        _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
      }
      // The job needs a process group of its own to become the foreground one. It is still in the
      // background at tcsetpgrp(), which would stop it with SIGTTOU; the default action is put
      // back before execve(), since ignored signals stay ignored across it.
      setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(0, getpid());
      ::signal(SIGTTOU, SIG_DFL);
    }
    close(pids[1]);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {binary.data(), nullptr};
    execve(binary.c_str(), argv, envp.data());
    _exit(98);
  }
  // With no write end left open here, the read below gets end of file instead of blocking for good
  // when the child exits before it sends a pid.
  close(pids[1]);
  target_ = pid_;
  if (job_control) {
    pid_t job = -1;
    if (::read(pids[0], &job, sizeof job) == sizeof job) target_ = job;
  }
  close(pids[0]);
}

PtyRun::~PtyRun() {
  // After wait_exit() has reaped the child its pid may belong to another process, so it must not
  // be signalled.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtyRun::write(std::string_view bytes) {
  [[maybe_unused]] ssize_t n = ::write(master_, bytes.data(), bytes.size());
}

void PtyRun::signal(int sig) {
  if (target_ > 0) kill(target_, sig);
}

void PtyRun::resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

// Does one read of at most 8192 bytes. The waiting loops call it over and over, because a program
// whose output is not drained blocks in its writes and would not end.
void PtyRun::pump(int timeout_ms) {
  pollfd pfd{master_, POLLIN, 0};
  if (::poll(&pfd, 1, timeout_ms) > 0 && (pfd.revents & POLLIN)) {
    char buf[8192];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) out_.append(buf, std::size_t(n));
  }
}

bool PtyRun::wait_output(std::string_view text, int timeout_ms, std::size_t from) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Give from the size of output() before an action to pass over earlier matches. The size test
    // makes an empty text wait for one byte past from.
    if (out_.size() > from && out_.find(text, from) != std::string::npos) return true;
    if (Clock::now() >= end) return false;
    pump(std::min(ms_left(end), 50));
  }
}

int PtyRun::wait_exit(int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      for (int i = 0; i < 5; ++i) pump(10);  // what it wrote last
      return status;
    }
    if (Clock::now() >= end) return -1;
    pump(20);
  }
}

bool PtyRun::wait_stopped(int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // State T in /proc/<pid>/stat: stopped.
    std::string stat = run_command("cat /proc/" + std::to_string(target_) + "/stat 2>/dev/null");
    // The name in parentheses may hold blanks and parentheses itself, so the last ')' counts: in
    // "42 (x) T 1" it is at 5 and the state at 7.
    const std::size_t paren = stat.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'T') return true;
    if (Clock::now() >= end) return false;
    pump(20);
  }
}

std::string PtyRun::stty() {
  std::string s = run_command("stty -g -F " + shell_quote(slave_name_) + " 2>&1");
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

TermCursor cursor_after(std::string_view out) {
  TermCursor t;
  for (std::size_t i = 0; i < out.size();) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < out.size() && (out[j] < 0x40 || out[j] > 0x7E)) ++j;
      if (j >= out.size()) break;
      const std::string p(out.substr(i + 2, j - i - 2));
      const char f = out[j];
      i = j + 1;
      if (f == 'H') {
        const std::size_t semi = p.find(';');
        // "5;10H" gives row 5, column 10; ";10H" row 1, column 10; a bare H row 1, column 1.
        t.row = p.empty() || p[0] == ';' ? 1 : std::atoi(p.c_str());
        t.col = semi == std::string::npos ? 1 : std::atoi(p.c_str() + semi + 1);
      } else if (f == 'C' && (p.empty() || std::isdigit(static_cast<unsigned char>(p[0])))) {
        t.col = std::min(80, t.col + (p.empty() ? 1 : std::atoi(p.c_str())));
      } else if (f == 'h' && p == "?25") {
        t.visible = true;
      } else if (f == 'l' && p == "?25") {
        t.visible = false;
      } else if (f == 'q' && !p.empty() && p.back() == ' ') {
        t.shape = std::atoi(p.c_str());
      }
    } else if (b == 0x1b) {
      i += 2;  // ESC = and ESC >
    } else if (b == '\r') {
      t.col = 1, ++i;
    } else if (b == '\n') {
      ++t.row, ++i;
    } else if (b < 0x20 || (b >= 0x80 && b < 0xC0)) {
      ++i;  // controls and UTF-8 continuation bytes do not move the cursor
    } else {
      // Of a UTF-8 character the lead byte alone moves the cursor: ö (C3 B6) counts once. Column
      // 80 is the last, so further characters leave it there.
      if (t.col < 80) ++t.col;
      ++i;
    }
  }
  return t;
}

}  // namespace testsupport
