// The real printer: the report file written with plain POSIX calls, the print command started with
// posix_spawnp. The command reads the report file itself as its standard input, so no pipe is
// written and a command that stops reading early cannot hurt the program; its output goes to
// /dev/null (it must not draw on the full-screen terminal) and its first error line is kept for
// the message window.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

// Runs the command with the file as its standard input; empty on success, else what failed.
std::string run_command(const std::vector<std::string>& words, const std::string& path) {
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return errno_text("PRINT COMMAND", errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(err_pipe[0]);
    return errno_text(words[0].c_str(), rc);
  }

  // Everything the command says on its error output, up to the end (it ends when the command does).
  std::string said;
  char buf[512];
  for (;;) {
    const ssize_t n = ::read(err_pipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (said.size() < 4096) said.append(buf, std::size_t(n));
  }
  ::close(err_pipe[0]);

  int status = 0;
  pid_t w;
  do w = ::waitpid(pid, &status, 0);
  while (w < 0 && errno == EINTR);
  if (w < 0) return {};  // the child was reaped elsewhere: nothing is known against it

  std::string why;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    why = words[0] + ": NOT FOUND";
  else if (WIFEXITED(status))
    why = words[0] + ": EXIT CODE " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    why = words[0] + ": ENDED BY SIGNAL " + std::to_string(WTERMSIG(status));
  else
    why = words[0] + ": FAILED";
  if (const std::string first = shorten(said); !first.empty()) why += " - " + first;
  return shorten(why);
}

class FilePrinter final : public Printer {
 public:
  FilePrinter(std::string directory, std::string command, bool from_environment)
      : directory_(std::move(directory)), command_(std::move(command)), from_environment_(from_environment) {}

  PrintDate today() override {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
  }

  PrintOutcome print(const std::string& name, std::string_view text) override {
    PrintOutcome out;
    out.file = name;
    const std::string path = directory_.empty() ? name : directory_ + "/" + name;
    // Written aside and renamed into place, with the record files' mode (0666 less the umask).
    if (!posix::replace_file(path, text.data(), text.size())) {
      out.error = errno_text(name.c_str(), errno);
      return out;
    }
    out.file_written = true;
    std::string line = command_;
    if (from_environment_) {
      const char* env = std::getenv(kPrintCommandVariable);
      line = env ? env : "";
    }
    const std::vector<std::string> words = command_words(line);
    if (words.empty()) return out;
    for (const std::string& w : words) out.command += (out.command.empty() ? "" : " ") + w;
    out.error = run_command(words, path);
    return out;
  }

 private:
  std::string directory_, command_;
  bool from_environment_;
};

}  // namespace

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
