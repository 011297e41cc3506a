// Station processes killed with SIGKILL while they all run streams of operations on one file at
// the same time. Each station works on records of its own (so that what it must find does not
// depend on the order in which the stations' operations interleave) and tells the test, through a
// pipe, each operation before it starts and when it is done. After every kill the station's next
// process reads its records back: they must be what its done operations left, with the operation
// in flight there or not. At the end the check must find the file sound and it must hold exactly
// every station's records. ORLEVAN_KILLS sets the number of kills (scripts/soak-kill).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "tests/data/store_env.h"
#include "tests/data/verify.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace reliability;
using namespace testsupport;

constexpr int kStations = 3;
constexpr int kOpsPerProcess = 90;

using Records = std::map<std::string, std::int64_t>;  // a station's records: name -> size

std::string trimmed(const Bytes& r) {
  std::string n = name_of(r);
  return n.substr(0, n.find_last_not_of(' ') + 1);
}

// Everything a child says, one line each.
void say(int fd, const std::string& line) {
  std::string l = line + "\n";
  for (std::size_t done = 0; done < l.size();) {
    ssize_t w = ::write(fd, l.data() + done, l.size() - done);
    if (w <= 0) _exit(4);
    done += std::size_t(w);
  }
}

// The child: reads its records back, then runs operations until it is killed.
[[noreturn]] void station_process(const std::string& dir, int station, int incarnation, int fd) {
  try {
    platform::Clock& clock = platform::real_clock();
    data::ThrowingHost host(platform::real_file_system(), clock);
    data::Station s(host, {}, dir);
    data::RecordFile& f = s.PRG();
    if (start_up(s, f) != 0) say(fd, "F share " + std::to_string(s.ERRORCODE())), _exit(3);
    const std::string prefix = std::to_string(station);
    Records mine;
    s.SET(s.key(f, data::prg::PROG_KEY));
    for (s.NEXT(f); s.ERRORCODE() == 0; s.NEXT(f))
      if (trimmed(f.buffer).starts_with(prefix))
        mine[trimmed(f.buffer)] = data::prg::FILESIZE.number(f.data());
    std::ostringstream scan;
    scan << "R";
    for (const auto& [n, v] : mine) scan << ' ' << n << ' ' << v;
    say(fd, scan.str());

    std::mt19937 rng(unsigned(station * 1'000'003 + incarnation));
    char buf[12];
    for (int op = 0; op < kOpsPerProcess; ++op) {
      std::snprintf(buf, sizeof buf, "%d%05d%02d", station, incarnation % 100000, op);
      const std::string fresh = buf;
      // 0 add, 1 change the size, 2 rename (a key change), 3 delete.
      int pick = int(rng() % 4);
      if (mine.size() < 3) pick = 0;
      if (mine.size() > 25 && pick == 0) pick = 3;
      auto victim = mine.begin();
      std::advance(victim, long(rng() % std::max<std::size_t>(mine.size(), 1)));
      const std::int64_t size = rng() % 100000;
      if (pick == 0) {
        say(fd, "B A " + fresh + " " + std::to_string(size));
        f.buffer = program(fresh, size, "station");
        s.ADD(f);
      } else {
        f.buffer = program(victim->first, 0);
        s.SET(s.key(f, data::prg::PROG_KEY), s.key(f, data::prg::PROG_KEY));
        s.NEXT(f);
        if (s.ERRORCODE() != 0 || trimmed(f.buffer) != victim->first)
          say(fd, "F lost " + victim->first), _exit(3);
        if (pick == 1) {
          say(fd, "B P " + victim->first + " " + std::to_string(size));
          data::prg::FILESIZE.set_number(f.data(), size);
          s.PUT(f);
        } else if (pick == 2) {
          say(fd, "B N " + victim->first + " " + fresh);
          data::prg::PROGNAME.set_text(f.data(), fresh);
          s.PUT(f);
        } else {
          say(fd, "B D " + victim->first);
          s.DELETE(f);
        }
      }
      if (s.ERRORCODE() != 0) say(fd, "F code " + std::to_string(s.ERRORCODE())), _exit(3);
      say(fd, "D");
      if (pick == 0)
        mine[fresh] = size;
      else if (pick == 1)
        victim->second = size;
      else if (pick == 2)
        mine[fresh] = victim->second, mine.erase(victim);
      else
        mine.erase(victim);
    }
    say(fd, "E");
  } catch (const data::StoreHalted& h) {
    say(fd, std::string("F halt ") + h.what());
  } catch (...) {
    say(fd, "F exception");
  }
  _exit(0);
}

// What the test knows of one station.
struct StationState {
  Records records;
  std::optional<std::string> pending;  // the operation in flight ("A name size", ...)
  pid_t pid = -1;
  int fd = -1;
  std::string buffer;
  bool scanned = false;
  int ops_seen = 0, kill_after = 0;
};

void apply_op(Records& r, const std::string& op) {
  std::istringstream in(op);
  std::string kind, a, b;
  in >> kind >> a >> b;
  if (kind == "A")
    r[a] = std::stoll(b);
  else if (kind == "P")
    r[a] = std::stoll(b);
  else if (kind == "N")
    r[b] = r[a], r.erase(a);
  else if (kind == "D")
    r.erase(a);
}

Records parse_scan(const std::string& line) {
  std::istringstream in(line.substr(1));
  Records r;
  std::string n;
  std::int64_t v;
  while (in >> n >> v) r[n] = v;
  return r;
}

class KillTest : public testing::Test {
 protected:
  TempDir dir;
  StationState st[kStations];
  std::mt19937 rng{20261222};
  int kills = 0, incarnations = 0;
  long ops_done = 0;

  void spawn(int i) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    const int inc = ++incarnations;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(p[0]);
      station_process(dir.path(), i + 1, inc, p[1]);
    }
    ::close(p[1]);
    st[i].pid = pid;
    st[i].fd = p[0];
    st[i].buffer.clear();
    st[i].scanned = false;
    st[i].ops_seen = 0;
    st[i].kill_after = int(rng() % 12);
  }

  // Ends station i's process; what it said before it died still counts.
  void reap(int i, bool kill) {
    if (kill) ::kill(st[i].pid, SIGKILL);
    int status = 0;
    ::waitpid(st[i].pid, &status, 0);
    char buf[4096];
    for (ssize_t n; (n = ::read(st[i].fd, buf, sizeof buf)) > 0;) st[i].buffer.append(buf, std::size_t(n));
    for (std::size_t nl; (nl = st[i].buffer.find('\n')) != std::string::npos;) {
      line(i, st[i].buffer.substr(0, nl));
      st[i].buffer.erase(0, nl + 1);
    }
    ::close(st[i].fd);
    st[i].pid = -1;
  }

  // Handles one line from station i; false when the station failed.
  bool line(int i, const std::string& l) {
    StationState& s = st[i];
    if (l[0] == 'R') {
      Records seen = parse_scan(l);
      if (seen != s.records) {
        Records with = s.records;
        if (s.pending) apply_op(with, *s.pending);
        EXPECT_TRUE(s.pending && seen == with)
            << "station " << i + 1 << " finds neither the state before nor after "
            << (s.pending ? *s.pending : "nothing in flight") << ": " << l;
        s.records = seen;
      }
      s.pending.reset();
      s.scanned = true;
    } else if (l[0] == 'B') {
      s.pending = l.substr(2);
    } else if (l[0] == 'D' && s.pending) {
      apply_op(s.records, *s.pending);
      s.pending.reset();
      ++s.ops_seen, ++ops_done;
    } else if (l[0] == 'F') {
      ADD_FAILURE() << "station " << i + 1 << ": " << l;
      return false;
    }
    return true;
  }

  void run(int target) {
    create_file();
    for (int i = 0; i < kStations; ++i) spawn(i);
    while (kills < target && !HasFailure()) {
      pollfd fds[kStations];
      for (int i = 0; i < kStations; ++i) fds[i] = {st[i].fd, POLLIN, 0};
      ASSERT_GE(::poll(fds, kStations, 10'000), 1) << "no station said anything for 10 s";
      for (int i = 0; i < kStations; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        ssize_t n = ::read(st[i].fd, buf, sizeof buf);
        if (n > 0) st[i].buffer.append(buf, std::size_t(n));
        for (std::size_t nl; (nl = st[i].buffer.find('\n')) != std::string::npos;) {
          std::string l = st[i].buffer.substr(0, nl);
          st[i].buffer.erase(0, nl + 1);
          if (!line(i, l)) return;
          if (l == "E") {
            reap(i, false);
            spawn(i);
          }
        }
        if (n == 0 && st[i].pid > 0) {  // ended without a word
          reap(i, false);
          ADD_FAILURE() << "station " << i + 1 << " ended unexpectedly";
          return;
        }
        if (st[i].pid > 0 && st[i].scanned && st[i].ops_seen >= st[i].kill_after) {
          // Now and then every station at once, so that the next one opens the file first and
          // replays the whole log.
          const bool all = rng() % 8 == 0;
          for (int j = 0; j < kStations; ++j)
            if (j == i || (all && st[j].pid > 0)) reap(j, true), ++kills;
          for (int j = 0; j < kStations; ++j)
            if (st[j].pid < 0) spawn(j);
        }
      }
    }
    for (int i = 0; i < kStations; ++i) reap(i, true);
  }

  void create_file() {
    data::ThrowingHost host(platform::real_file_system(), platform::real_clock());
    data::Station s(host, {}, dir.path());
    s.CREATE(s.PRG());
    ASSERT_EQ(s.ERRORCODE(), 0);
  }
};

TEST_F(KillTest, KilledStationsLoseNoDoneOperationAndLeaveSoundFiles) {
  int target = 200;
  if (const char* n = std::getenv("ORLEVAN_KILLS")) target = std::atoi(n);
  run(target);
  ASSERT_FALSE(HasFailure());
  // The stations' last words: a scan may still be unread for the final processes.
  data::ThrowingHost host(platform::real_file_system(), platform::real_clock());
  data::Station s(host, {}, dir.path());
  ASSERT_EQ(start_up(s, s.PRG()), 0);
  std::map<std::string, std::int64_t> all;
  s.SET(s.key(s.PRG(), data::prg::PROG_KEY));
  for (s.NEXT(s.PRG()); s.ERRORCODE() == 0; s.NEXT(s.PRG()))
    all[trimmed(s.PRG().buffer)] = data::prg::FILESIZE.number(s.PRG().data());
  for (int i = 0; i < kStations; ++i) {
    Records seen;
    for (const auto& [n, v] : all)
      if (n.starts_with(std::to_string(i + 1))) seen[n] = v;
    Records with = st[i].records;
    if (st[i].pending) apply_op(with, *st[i].pending);
    EXPECT_TRUE(seen == st[i].records || seen == with) << "station " << i + 1;
  }
  EXPECT_EQ(verify_files(dir.path(), data::kProgramsFile), "");
  EXPECT_GE(kills, target);
  std::printf("kills survived: %d, operations done: %ld, processes: %d\n", kills, ops_done, incarnations);
}

}  // namespace
