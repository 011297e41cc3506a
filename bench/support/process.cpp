#include "bench/support/process.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

void fail(Sample& s, const char* what) { std::snprintf(s.error, sizeof s.error, "%s", what); }
std::int64_t status_kb(const char* format);

// Child side: run, send the sample, leave without running the parent's exit handlers. The child
// begins with the parent's heap, freed parts included (a forked child's resident pages are the
// parent's until it writes them): given back and left out of the peak before the body runs.
// Runs body in this process with its peak reset first, and fills the sample's peak RSS (less the
// file-backed pages, taken while the body's files were open where it took them itself); an
// exception becomes the sample's error.
template <typename Body>
Sample measured(Body&& body) {
  reset_peak_rss();
  Sample s;
  try {
    s = body();
  } catch (const std::exception& e) {
    fail(s, e.what());
  } catch (...) {
    fail(s, "unknown exception");
  }
  if (s.file_rss_kb < 0) s.file_rss_kb = file_rss_kb();
  s.max_rss_kb = status_kb("VmHWM: %ld kB") - std::max<std::int64_t>(0, s.file_rss_kb);
  return s;
}

[[noreturn]] void child_main(int fd, const std::function<Sample()>& body) {
  const Sample s = measured(body);
  const bool sent = ::write(fd, &s, sizeof s) == ssize_t(sizeof s);
  ::_exit(sent ? 0 : 1);
}

Sample collect(pid_t pid, int fd) {
  Sample s;
  const bool got = ::read(fd, &s, sizeof s) == ssize_t(sizeof s);
  ::close(fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!got) {
    s = Sample{};
    std::snprintf(s.error, sizeof s.error, "child ended without a result (status %d)", status);
  }
  return s;
}

pid_t spawn(const std::function<Sample()>& body, int& fd) {
  int p[2];
  if (::pipe(p) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    child_main(p[1], body);
  }
  ::close(p[1]);
  fd = p[0];
  return pid;
}

}  // namespace

namespace {
// A "Name: N kB" line of /proc/self/status (format holds "Name: %ld kB").
std::int64_t status_kb(const char* format) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  std::int64_t kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, format, &kb) == 1) break;
  std::fclose(f);
  return kb;
}

bool write_text(const char* path, const char* text) {
  const int fd = ::open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text, std::strlen(text)) == ssize_t(std::strlen(text));
  ::close(fd);
  return ok;
}

bool read_all(int fd, void* buf, std::size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    const ssize_t got = ::read(fd, p, n);
    if (got <= 0) return false;
    p += got, n -= std::size_t(got);
  }
  return true;
}
}  // namespace

std::int64_t file_rss_kb() { return status_kb("RssFile: %ld kB"); }

void reset_peak_rss() {
  ::malloc_trim(0);
  write_text("/proc/self/clear_refs", "5");
}

bool drop_page_cache() {
  ::sync();
  return write_text("/proc/sys/vm/drop_caches", "3\n");
}

void read_through(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  std::vector<char> buf(1 << 20);
  while (::read(fd, buf.data(), buf.size()) > 0) {
  }
  ::close(fd);
}

Worker::Worker(const std::function<Sample(const Job&)>& body) {
  int down[2], up[2];
  if (::pipe(down) != 0) return;
  if (::pipe(up) != 0) {
    ::close(down[0]), ::close(down[1]);
    return;
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(down[1]), ::close(up[0]);
    Job job;
    while (read_all(down[0], &job, sizeof job)) {
      const Sample s = measured([&] { return body(job); });
      if (::write(up[1], &s, sizeof s) != ssize_t(sizeof s)) break;
    }
    ::_exit(0);
  }
  ::close(down[0]), ::close(up[1]);
  if (pid < 0) {
    ::close(down[1]), ::close(up[0]);
    return;
  }
  pid_ = pid, to_ = down[1], from_ = up[0];
}

Worker::~Worker() {
  if (pid_ < 0) return;
  ::close(to_);
  ::close(from_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

Sample Worker::call(const Job& job) {
  Sample s;
  if (pid_ < 0 || ::write(to_, &job, sizeof job) != ssize_t(sizeof job) || !read_all(from_, &s, sizeof s)) {
    s = Sample{};
    fail(s, pid_ < 0 ? "fork failed" : "worker ended without a result");
  }
  return s;
}

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Sample run_in_child(const std::function<Sample()>& body) {
  int fd = -1;
  const pid_t pid = spawn(body, fd);
  if (pid < 0) {
    Sample s;
    fail(s, "fork failed");
    return s;
  }
  return collect(pid, fd);
}

Parallel run_parallel(int count, const std::function<Sample(int, const std::function<void()>&)>& body) {
  int ready[2], go[2];
  Parallel out;
  if (::pipe(ready) != 0 || ::pipe(go) != 0) return {0, 0, 0, 0, 0, "pipe failed"};
  std::vector<std::pair<pid_t, int>> kids;
  for (int i = 0; i < count; ++i) {
    int fd = -1;
    const pid_t pid = spawn(
        [&, i] {
          ::close(ready[0]);
          ::close(go[1]);
          const std::function<void()> signal = [&] {
            char c = 1, g;
            const bool told = ::write(ready[1], &c, 1) == 1;
            ::close(ready[1]);  // a child that dies before this shows as an early end of file
            if (!told || ::read(go[0], &g, 1) < 0) throw std::runtime_error("start barrier failed");
          };
          return body(i, signal);
        },
        fd);
    if (pid > 0) kids.emplace_back(pid, fd);
  }
  ::close(ready[1]);
  ::close(go[0]);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    char c;
    if (::read(ready[0], &c, 1) != 1) break;  // a child died in its set-up
  }
  const double t0 = now_seconds();
  ::close(go[1]);  // every child's read returns 0: start
  for (auto [pid, fd] : kids) {
    Sample s = collect(pid, fd);
    out.ops += s.ops;
    out.syncs = s.syncs < 0 || out.syncs < 0 ? -1 : out.syncs + s.syncs;
    out.checkpoints = s.checkpoints < 0 || out.checkpoints < 0 ? -1 : out.checkpoints + s.checkpoints;
    out.max_rss_kb = std::max(out.max_rss_kb, s.max_rss_kb);
    if (s.error[0] && out.error.empty()) out.error = s.error;
  }
  out.seconds = now_seconds() - t0;
  ::close(ready[0]);
  if (int(kids.size()) != count && out.error.empty()) out.error = "fork failed";
  return out;
}

namespace {
void profile_say(const char* what) {
  const char* path = std::getenv("ORLEVAN_PERF_CTL");
  if (path && *path) write_text(path, what);
}
}  // namespace

void profile_on() { profile_say("enable\n"); }
void profile_off() { profile_say("disable\n"); }

std::int64_t idle_child_rss_kb() {
  return run_in_child([] { return Sample{}; }).max_rss_kb;
}

}  // namespace bench
