// Stations working on one file at the same time, against what a single station would see: the
// forms' save protocol loses no update; a broken hold cannot overwrite the save of the station that
// broke it; a dead holder's record is taken at 120 seconds and not before; a scan in key order sees
// a strictly ordered sequence while another station adds, deletes and re-keys records; of stations
// adding the same program name exactly one succeeds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "tests/data/store_env.h"
#include "tests/data/verify.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace reliability;
using namespace testsupport;
using data::Station;

// A child process that runs `body` and ends with its return value.
template <class F>
pid_t child(F body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  return pid;
}

int wait_exit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void write_byte(int fd, char c = 'x') { EXPECT_EQ(::write(fd, &c, 1), 1); }
char read_byte(int fd) {
  char c = 0;
  return ::read(fd, &c, 1) == 1 ? c : 0;
}

class Stations : public testing::Test {
 protected:
  TempDir dir;
  fakes::FakeClock clock;
  data::ThrowingHost host{platform::real_file_system(), clock};

  void SetUp() override {
    Station s(host, {}, dir.path());
    s.CREATE(s.PRG());
    ASSERT_EQ(s.ERRORCODE(), 0);
  }
  std::unique_ptr<Station> station(data::StoreHost& h) {
    auto s = std::make_unique<Station>(h, data::StoreOptions{}, dir.path());
    s->SHARE(s->PRG());
    EXPECT_EQ(s->ERRORCODE(), 0);
    return s;
  }
  std::uint32_t add_counter(Station& s) {
    s.PRG().buffer = program("COUNTER", 0);
    s.ADD(s.PRG());
    EXPECT_EQ(s.ERRORCODE(), 0);
    return std::uint32_t(s.POINTER(s.PRG()));
  }
};

// The save of an update form: hold and re-read the record, compare it with the copy taken when the
// form opened, write only when nothing changed. Returns the store's code, or -1 for "CHANGED BY
// ANOTHER STATION" (the stored record is then in `saved`).
int form_save(Station& s, std::uint32_t n, Bytes& saved, const Bytes& edited) {
  data::RecordFile& f = s.PRG();
  s.HOLD(f, 0.1);
  s.GET(f, n);
  if (s.ERRORCODE() == 43) {
    s.HOLDBREAK(120);
    s.HOLD(f);
    s.GET(f, n);
    s.HOLDBREAK();
  }
  if (s.ERRORCODE() != 0) return s.ERRORCODE();
  if (f.buffer != saved) {
    saved = f.buffer;
    s.RELEASE(f);
    return -1;
  }
  f.buffer = edited;
  s.PUT(f);
  return s.ERRORCODE();
}

TEST_F(Stations, IncrementsThroughTheFormSaveLoseNoUpdate) {
  std::uint32_t n = add_counter(*station(host));
  constexpr int kStations = 5, kEach = 40;
  std::vector<pid_t> kids;
  for (int k = 0; k < kStations; ++k)
    kids.push_back(child([&] {
      data::ThrowingHost real(platform::real_file_system(), platform::real_clock());
      auto s = station(real);
      int collisions = 0;
      for (int done = 0; done < kEach;) {
        s->GET(s->PRG(), n);  // the table re-reads the record; the form opens on it
        Bytes saved = s->PRG().buffer;
        for (;;) {
          Bytes edited = saved;
          data::prg::FILESIZE.set_number(edited.data(), data::prg::FILESIZE.number(saved.data()) + 1);
          const int code = form_save(*s, n, saved, edited);
          if (code == 0) break;
          if (code != -1) return 10;
          ++collisions;  // the user edits the stored record again
        }
        ++done;
      }
      return 0;
    }));
  for (pid_t k : kids) EXPECT_EQ(wait_exit(k), 0);
  auto s = station(host);
  s->GET(s->PRG(), n);
  EXPECT_EQ(data::prg::FILESIZE.number(s->PRG().data()), kStations * kEach) << "lost updates";
  EXPECT_EQ(verify_files(dir.path(), data::kProgramsFile), "");
}

// Station A holds the record for its save and is stopped; station B waits 120 s (fake time),
// breaks the hold, saves; A, continued, must not overwrite B's save.
TEST_F(Stations, BrokenHolderCannotOverwriteTheSaveOfTheStationThatBrokeIt) {
  std::uint32_t n = add_counter(*station(host));
  int ready[2], result[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(result), 0);
  const pid_t a = child([&] {
    data::ThrowingHost real(platform::real_file_system(), platform::real_clock());
    auto s = station(real);
    s->HOLD(s->PRG(), 0.1);
    s->GET(s->PRG(), n);
    if (s->ERRORCODE() != 0) return 10;
    write_byte(ready[1]);
    ::raise(SIGSTOP);  // stopped while holding, for as long as the test likes
    data::prg::FILESIZE.set_number(s->PRG().data(), 111);
    s->PUT(s->PRG());
    write_byte(result[1], char(s->ERRORCODE()));
    return 0;
  });
  ASSERT_EQ(read_byte(ready[0]), 'x');
  int status = 0;
  ASSERT_EQ(::waitpid(a, &status, WUNTRACED), a);
  ASSERT_TRUE(WIFSTOPPED(status));

  auto b = station(host);
  b->GET(b->PRG(), n);
  Bytes saved = b->PRG().buffer, edited = saved;
  data::prg::FILESIZE.set_number(edited.data(), 222);
  const std::int64_t t0 = clock.t;
  EXPECT_EQ(form_save(*b, n, saved, edited), 0);
  EXPECT_GE(clock.t - t0, 120'000);
  EXPECT_LT(clock.t - t0, 121'000);

  ::kill(a, SIGCONT);
  EXPECT_EQ(read_byte(result[0]), 33) << "the broken holder's PUT";
  EXPECT_EQ(wait_exit(a), 0);
  b->GET(b->PRG(), n);
  EXPECT_EQ(data::prg::FILESIZE.number(b->PRG().data()), 222);
}

TEST_F(Stations, DeadHoldersRecordIsTakenAt120SecondsAndNotBefore) {
  std::uint32_t n = add_counter(*station(host));
  const pid_t a = child([&] {
    data::ThrowingHost real(platform::real_file_system(), platform::real_clock());
    auto s = station(real);
    s->HOLD(s->PRG());
    s->GET(s->PRG(), n);
    _exit(s->ERRORCODE() == 0 ? 0 : 10);  // dies holding it: no CLOSE, no release
    return 0;
  });
  ASSERT_EQ(wait_exit(a), 0);
  auto b = station(host);
  b->HOLDBREAK(120);
  std::int64_t t0 = clock.t;
  b->HOLD(b->PRG(), 119);
  b->GET(b->PRG(), n);
  EXPECT_EQ(b->ERRORCODE(), 43) << "taken before 120 s";
  EXPECT_GE(clock.t - t0, 119'000);
  b->PUT(b->PRG());
  EXPECT_EQ(b->ERRORCODE(), 33);
  t0 = clock.t;
  b->HOLD(b->PRG());
  b->GET(b->PRG(), n);
  EXPECT_EQ(b->ERRORCODE(), 0);
  EXPECT_GE(clock.t - t0, 120'000);
  EXPECT_LT(clock.t - t0, 121'000);
  data::prg::FILESIZE.set_number(b->PRG().data(), 5);
  b->PUT(b->PRG());
  EXPECT_EQ(b->ERRORCODE(), 0);
}

// A scan by the program key, forwards and backwards, while another station adds, deletes and
// renames records between every two reads (enough of them to split and merge pages).
TEST_F(Stations, ScanSeesAStrictOrderAndEveryRecordAliveThroughout) {
  auto a = station(host), b = station(host);
  Model m(data::kProgramsFile);
  std::set<std::string> stable;
  for (int i = 0; i < 150; i += 3) {
    std::string name = "K" + std::to_string(1000 + i);
    b->PRG().buffer = program(name, i);
    b->ADD(b->PRG());
    stable.insert(name_of(b->PRG().buffer));
  }
  std::mt19937 rng(7);
  std::vector<std::uint32_t> churn;  // records station B may delete or rename
  int fresh = 0;
  auto meddle = [&] {
    for (int k = 0; k < 3; ++k) {
      data::RecordFile& f = b->PRG();
      const int what = churn.size() < 20 ? 0 : int(rng() % 3);
      if (what == 0) {
        f.buffer = program("K" + std::to_string(1000 + rng() % 150) + "X" + std::to_string(fresh++), 1);
        b->ADD(f);
        ASSERT_EQ(b->ERRORCODE(), 0);
        churn.push_back(std::uint32_t(b->POINTER(f)));
      } else {
        const std::size_t i = rng() % churn.size();
        b->GET(f, churn[i]);
        ASSERT_EQ(b->ERRORCODE(), 0);
        if (what == 1) {
          b->DELETE(f);
          churn.erase(churn.begin() + long(i));
        } else {
          data::prg::PROGNAME.set_text(
              f.data(), "K" + std::to_string(1000 + rng() % 150) + "Y" + std::to_string(fresh++));
          b->PUT(f);
        }
        ASSERT_EQ(b->ERRORCODE(), 0);
      }
    }
  };
  for (int dir : {1, -1}) {
    data::RecordFile& f = a->PRG();
    a->SET(a->key(f, data::prg::PROG_KEY));
    std::string last;
    std::set<std::string> seen;
    for (;;) {
      dir > 0 ? a->NEXT(f) : a->PREVIOUS(f);
      if (a->ERRORCODE() == 33) break;
      ASSERT_EQ(a->ERRORCODE(), 0);
      const std::string entry = data::key_value(data::kProgramsFile, data::prg::PROG_KEY, f.data());
      if (!last.empty()) {
        ASSERT_TRUE(dir > 0 ? entry > last : entry < last) << "out of order after " << last;
      }
      last = entry;
      seen.insert(name_of(f.buffer));
      meddle();
    }
    for (const auto& s : stable) EXPECT_TRUE(seen.count(s)) << "scan " << dir << " missed " << s;
  }
  EXPECT_EQ(verify_files(dir.path(), data::kProgramsFile), "");
}

TEST_F(Stations, OfStationsAddingOneNameExactlyOneSucceeds) {
  constexpr int kStations = 6;
  for (int round = 0; round < 5; ++round) {
    int go[2], codes[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(codes), 0);
    std::vector<pid_t> kids;
    const std::string name = "SAME" + std::to_string(round);
    for (int k = 0; k < kStations; ++k)
      kids.push_back(child([&] {
        data::ThrowingHost real(platform::real_file_system(), platform::real_clock());
        auto s = station(real);
        s->PRG().buffer = program(name, k);
        write_byte(codes[1], 'r');
        read_byte(go[0]);  // all start together
        s->ADD(s->PRG());
        write_byte(codes[1], char(s->ERRORCODE()));
        return 0;
      }));
    for (int k = 0; k < kStations; ++k) ASSERT_EQ(read_byte(codes[0]), 'r');
    for (int k = 0; k < kStations; ++k) write_byte(go[1]);
    std::multiset<int> got;
    for (int k = 0; k < kStations; ++k) got.insert(read_byte(codes[0]));
    for (pid_t k : kids) EXPECT_EQ(wait_exit(k), 0);
    EXPECT_EQ(got.count(0), 1u) << name;
    EXPECT_EQ(got.count(40), std::size_t(kStations - 1)) << name;
    for (int fd : {go[0], go[1], codes[0], codes[1]}) ::close(fd);
  }
  EXPECT_EQ(verify_files(dir.path(), data::kProgramsFile), "");
}

}  // namespace
