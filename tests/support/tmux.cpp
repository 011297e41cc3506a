// The tmux harness. The program runs through a small shell wrapper that records its exit status
// and process id in the session's private folder.
#include "tests/support/tmux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void pause_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

}  // namespace

std::string shell_quote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  q += '\'';
  return q;
}

std::string run_command(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

Tmux::Tmux(TmuxOptions o) {
  static std::atomic<int> counter{0};
  char tmpl[] = "/tmp/orlevan-tmux-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    std::abort();
  }
  dir_ = tmpl;
  folder_ = o.folder;
  if (folder_.empty()) {
    folder_ = dir_ + "/folder";
    mkdir(folder_.c_str(), 0700);
  }
  socket_ = "orlevan-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  {
    std::ofstream conf(dir_ + "/tmux.conf");
    conf << "set -g status off\nset -g escape-time 0\n";
    if (o.extended_keys) conf << "set -g extended-keys on\n";
  }
  std::string binary = o.binary;
#ifdef ORLEVAN_BINARY
  if (binary.empty()) binary = ORLEVAN_BINARY;
#endif
  std::string env = "TERM=" + shell_quote(o.term);
  for (auto& [k, v] : o.env) env += " " + k + "=" + shell_quote(v);
  const std::string script = "cd " + shell_quote(folder_) + " || exit 99; echo $$ > " +
                             shell_quote(dir_ + "/pid") + "; " + env + " exec " +
                             shell_quote(binary);
  // The wrapper: the shell's pid is the program's (exec), and the status lands in a file.
  const std::string wrapper = "sh -c " + shell_quote(script) + "; echo $? > " +
                              shell_quote(dir_ + "/status.tmp") + "; mv " +
                              shell_quote(dir_ + "/status.tmp") + " " + shell_quote(dir_ + "/status");
  tmux("-f " + shell_quote(dir_ + "/tmux.conf") + " new-session -d -s main -x " +
       std::to_string(o.cols) + " -y " + std::to_string(o.rows) + " " +
       shell_quote("sh -c " + shell_quote(wrapper)));
}

Tmux::~Tmux() {
  tmux("kill-server");
  run_command("rm -rf " + shell_quote(dir_) + " 2>/dev/null");
}

std::string Tmux::tmux(const std::string& args) {
  return run_command("tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

void Tmux::keys(std::initializer_list<std::string_view> names) {
  std::string args = "send-keys -t main";
  for (auto n : names) {
    args += ' ';
    args += shell_quote(n);
  }
  tmux(args);
}

void Tmux::type(std::string_view text) { tmux("send-keys -t main -l " + shell_quote(text)); }

void Tmux::bytes(std::string_view raw) {
  std::string args = "send-keys -t main -H";
  char hex[4];
  for (unsigned char c : raw) std::snprintf(hex, sizeof hex, " %02x", c), args += hex;
  tmux(args);
}

std::vector<std::string> Tmux::screen(bool attributes) {
  std::string out = tmux(attributes ? "capture-pane -p -e -t main" : "capture-pane -p -t main");
  std::vector<std::string> lines;
  std::stringstream ss(out);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  lines.resize(25);
  return lines;
}

std::string Tmux::row(int r) {
  auto s = screen();
  return r >= 1 && r <= int(s.size()) ? s[r - 1] : std::string();
}

bool Tmux::wait_for(std::string_view text, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    for (const auto& l : screen())
      if (l.find(text) != std::string::npos) return true;
    pause_briefly();
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

std::optional<int> Tmux::wait_exit(int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    std::string s = read_file(dir_ + "/status");
    if (!s.empty()) return std::atoi(s.c_str());
    pause_briefly();
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

int Tmux::pid() {
  for (int i = 0; i < 250; ++i) {
    std::string s = read_file(dir_ + "/pid");
    if (!s.empty()) return std::atoi(s.c_str());
    pause_briefly();
  }
  return 0;
}

}  // namespace testsupport
