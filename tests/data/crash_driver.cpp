/*
 * Checks that a data file survives its process being killed in mid-work. run_crash_rounds creates
 * the file, then each round forks a child that changes it through three stations and writes a
 * message to a pipe after each successful change. The parent kills the child, applies the piped
 * messages to an in-memory model, reopens the file and compares the two. That model and the random
 * engine carry over from round to round, so a round starts from the records the previous one left.
 */
#include "tests/data/crash_driver.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <utility>

#include "data/station.h"
#include "data/verify.h"

namespace storetest {

namespace {

struct Msg {
  char op;  // S started, A added, P put, D deleted, H halted
  std::uint32_t rec;
  char name[12];
  std::int64_t size;
};
static_assert(sizeof(Msg) < 512);  // written atomically to a pipe

using Records = std::map<std::uint32_t, std::pair<std::string, std::int64_t>>;

// An all-blank string gives an empty one: find_last_not_of returns npos, and npos + 1 wraps to 0.
std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

[[noreturn]] void child(const std::string& dir, int fd, bool durable, unsigned seed, std::uint32_t max_rec,
                        int round, std::size_t records) {
  auto say = [&](char op, std::uint32_t rec, const std::string& name, std::int64_t size) {
    Msg m{};
    m.op = op;
    m.rec = rec;
    // The zeroed struct and the limit of 11 characters keep the name terminated.
    std::strncpy(m.name, name.c_str(), sizeof m.name - 1);
    m.size = size;
    if (write(fd, &m, sizeof m) != sizeof m) _exit(4);
  };
  try {
    data::ThrowingHost host;
    data::StoreOptions o;
    o.sync = durable;
    o.checkpoint_bytes = 64 * 1024;  // checkpoints happen within a round
    std::vector<std::unique_ptr<data::Station>> st;
    for (int i = 0; i < 3; ++i) {
      st.push_back(std::make_unique<data::Station>(host, o, dir));
      st.back()->SHARE(st.back()->PRG());
      if (st.back()->ERRORCODE() != 0) _exit(5);
    }
    say('S', 0, "", 0);
    std::mt19937 rng(seed);
    for (int i = 0;; ++i) {
      data::Station& s = *st[rng() % 3];
      auto& f = s.PRG();
      // Additions outweigh deletions until the file holds a few hundred records.
      const int what = int(rng() % 4);
      // The record count is the one at the start of the round and stays fixed during it. Below
      // 300, draws 0 and 1 add, 2 deletes and 3 puts; from 300 on only 0 adds, and 1 joins 3 in
      // putting.
      if (what < (records < 300 ? 2 : 1)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "R%dN%d", round, i);
        // Cut to the 11 characters a message can carry, so that the reported name and the stored
        // one compare equal.
        const std::string name = std::string(buf).substr(0, 11);
        s.CLEAR(f);
        data::prg::PROGNAME.set_text(f.data(), name);
        data::prg::FILESIZE.set_number(f.data(), rng() % 50);
        s.ADD(f);
        if (s.ERRORCODE() == 0) {
          max_rec = std::max<std::uint32_t>(max_rec, std::uint32_t(s.POINTER(f)));
          say('A', std::uint32_t(s.POINTER(f)), name, data::prg::FILESIZE.number(f.data()));
        }
        continue;
      }
      if (rng() % 3 == 0) s.HOLD(f, 0);
      // Draws from 0 to max_rec inclusive; a number that gives an error just ends this turn
      // without a message.
      s.GET(f, std::int64_t(rng() % (max_rec + 1)));
      if (s.ERRORCODE() != 0) continue;
      const auto rec = std::uint32_t(s.POINTER(f));
      if (what == 2) {
        s.DELETE(f);
        if (s.ERRORCODE() == 0) say('D', rec, "", 0);
      } else {
        data::prg::FILESIZE.set_number(f.data(), rng() % 50);
        s.PUT(f);
        if (s.ERRORCODE() == 0)
          say('P', rec, trimmed(data::prg::PROGNAME.text(f.data())), data::prg::FILESIZE.number(f.data()));
      }
    }
  } catch (const data::StoreHalted& h) {
    say('H', 0, h.report.code_line.substr(0, 11), 0);
  } catch (...) {
    say('H', 0, "exception", 0);
  }
  // Reached only from the handlers, since the loop has no exit. _exit skips the exit handlers and
  // stdio buffers inherited from the parent.
  _exit(3);
}

Records read_all(data::Station& s) {
  Records r;
  auto& f = s.PRG();
  s.SET(f);
  for (s.NEXT(f); s.ERRORCODE() == 0; s.NEXT(f))
    r[std::uint32_t(s.POINTER(f))] = {trimmed(data::prg::PROGNAME.text(f.data())),
                                      data::prg::FILESIZE.number(f.data())};
  return r;
}

}  // namespace

CrashResult run_crash_rounds(const std::string& dir, int rounds, int durable_rounds, unsigned seed) {
  CrashResult res;
  auto failed = [&](const std::string& why) {
    if (res.failures++ == 0) res.first_failure = why;
  };
  data::ThrowingHost host;
  data::StoreOptions quiet;
  quiet.sync = false;
  {
    data::Station s(host, quiet, dir);
    s.CREATE(s.PRG());
  }
  Records model;
  std::mt19937 rng(seed);
  for (int round = 0; round < rounds; ++round) {
    // The map is ordered by record number, so its last key is the highest.
    std::uint32_t max_rec = model.empty() ? 0 : model.rbegin()->first;
    // Every other round a station stays open across the kill: recovery is then the replay of the
    // log's tail by a station that is not the first opener.
    std::unique_ptr<data::Station> observer;
    if (round % 2) {
      observer = std::make_unique<data::Station>(host, quiet, dir);
      observer->SHARE(observer->PRG());
    }
    int fds[2];
    if (pipe(fds) != 0) return failed("pipe"), res;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      observer.release();  // the child leaves the parent's station alone
      // This draw advances only the child's copy of the engine; the parent's stays where it was at
      // the fork.
      child(dir, fds[1], round < durable_rounds, unsigned(rng()), max_rec + 1, round, model.size());
    }
    // With the parent's write end left open, the draining loop below would never see end of file.
    close(fds[1]);
    Msg m;
    // Blocks until the child has opened its stations; a child that exits earlier closes the pipe
    // and the read returns 0.
    bool started = read(fds[0], &m, sizeof m) == sizeof m && m.op == 'S';
    if (started) usleep(useconds_t(rng() % (round < durable_rounds ? 20000 : 4000)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that had already exited by itself is not counted as a kill.
    if (WIFSIGNALED(status)) ++res.kills;
    if (!started) {
      close(fds[0]);
      failed("round " + std::to_string(round) + ": the child did not start");
      continue;
    }
    // Messages written before the kill stay in the pipe and are read here in order.
    while (read(fds[0], &m, sizeof m) == sizeof m) {
      if (m.op == 'A' || m.op == 'P')
        model[m.rec] = {m.name, m.size};
      else if (m.op == 'D')
        model.erase(m.rec);
      else if (m.op == 'H')
        failed("round " + std::to_string(round) + ": halted " + m.name);
    }
    close(fds[0]);
    try {
      data::Station s(host, quiet, dir);
      s.SHARE(s.PRG());  // the first opener replays what the killed one committed
      if (s.ERRORCODE() != 0) {
        failed("round " + std::to_string(round) + ": SHARE gave " + std::to_string(s.ERRORCODE()));
        continue;
      }
      const Records actual = read_all(s);
      s.CLOSE(s.PRG());
      observer.reset();
      data::VerifyReport v;
      data::verify_file(platform::real_file_system(), dir, data::kProgramsFile, v);
      if (v.status != data::VerifyReport::Sound) {
        std::string all;
        for (auto& l : v.lines) all += l + "; ";
        failed("round " + std::to_string(round) + ": " + all);
      }
      // Only the operation in flight at the kill may be missing or present.
      int differ = 0;
      // A changed or missing record counts here, an extra one in the next loop, so no record
      // counts twice. An ADD committed but not yet reported gives 0 + 1 = 1, which passes.
      for (auto& [rec, val] : model) differ += !actual.count(rec) || actual.at(rec) != val;
      for (auto& [rec, val] : actual) differ += !model.count(rec);
      if (differ > 1)
        failed("round " + std::to_string(round) + ": " + std::to_string(differ) +
               " records differ from the reported operations");
      // Takes over the outcome of the operation in flight; otherwise that difference would count
      // again in later rounds.
      model = actual;
    } catch (const data::StoreHalted& h) {
      failed("round " + std::to_string(round) + ": recovery halted: " + h.report.subject + " " +
             h.report.code_line);
    }
  }
  return res;
}

}  // namespace storetest
