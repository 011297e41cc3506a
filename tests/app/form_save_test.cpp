// Station processes that each increment one number field of one record through the program form
// itself (PRG_UPD: the record re-read by the table, the size typed, Ctrl-Enter; on "CHANGED BY
// ANOTHER STATION" the user types the new value over the stored record and saves again) end at
// exactly stations x increments: the form's hold, re-read, compare and write lose no update.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <functional>

#include "app/forms.h"
#include "app/g_openfiles.h"
#include "app/program.h"
#include "platform/keys.h"
#include "tests/data/store_env.h"
#include "tests/data/verify.h"
#include "tests/fakes/fake_speaker.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace reliability;
using namespace testsupport;
namespace key = platform::key;

// A console whose user types what `user` decides whenever the program waits for a key.
class UserConsole final : public platform::Console {
 public:
  std::function<void(std::deque<int>&)> user;
  void flush() override {}
  int read_key(int) override {
    // The user of a form: anything else that waits for keys (a STOP box) ends the station.
    if (keys_.empty() && ++refills_ > 1000) throw std::runtime_error("the station waits outside its form");
    if (keys_.empty()) user(keys_);
    if (keys_.empty()) throw std::runtime_error("the user has nothing to type");
    const int k = keys_.front();
    keys_.pop_front();
    return k;
  }
  int peek_key(int) override { return keys_.empty() ? key::None : keys_.front(); }

 private:
  std::deque<int> keys_;
  int refills_ = 0;
};

TEST(FormSave, StationsIncrementingThroughTheProgramFormLoseNoUpdate) {
  TempDir dir;
  std::uint32_t n = 0;
  {
    data::ThrowingHost host(platform::real_file_system(), platform::real_clock());
    data::Station s(host, {}, dir.path());
    // All three files exist before the stations start: two stations that find a file missing at
    // the same moment cannot both create it (the second ends in the start-up's STOP box).
    for (data::RecordFile* f : {&s.PHN(), &s.BBS(), &s.PRG()}) s.CREATE(*f);
    s.SHARE(s.PRG());
    s.PRG().buffer = program("COUNTER", 0);
    s.ADD(s.PRG());
    ASSERT_EQ(s.ERRORCODE(), 0);
    n = std::uint32_t(s.POINTER(s.PRG()));
  }
  constexpr int kStations = 4, kEach = 15;
  std::vector<pid_t> kids;
  for (int k = 0; k < kStations; ++k) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);  // a station that hangs fails the test instead of holding it up
      int code = 0;
      try {
        UserConsole console;
        fakes::FakeSpeaker speaker;
        app::Services services{console, platform::real_clock(), speaker, platform::real_file_system()};
        app::Program p(services, dir.path());
        // The user's edit: the size field blanked and the shown size plus one typed, then save.
        console.user = [&](std::deque<int>& keys) {
          const std::int64_t shown = data::prg::FILESIZE.number(p.station.PRG().data());
          keys.push_back(key::Enter);  // past the program name
          keys.push_back(key::CtrlHome);
          for (char c : std::to_string(shown + 1)) keys.push_back(c);
          keys.push_back(key::CtrlEnter);
        };
        app::G_OPENFILES(p);
        for (int done = 0; done < kEach && code == 0; ++done) {
          p.station.GET(p.station.PRG(), n);  // the table re-reads the highlighted record
          p.ACTION = 2;
          app::PRG_UPD(p);
          if (p.ACTION != 0) code = 10;
        }
      } catch (...) {
        code = 11;
      }
      _exit(code);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  data::ThrowingHost host(platform::real_file_system(), platform::real_clock());
  data::Station s(host, {}, dir.path());
  s.SHARE(s.PRG());
  s.GET(s.PRG(), n);
  EXPECT_EQ(data::prg::FILESIZE.number(s.PRG().data()), kStations * kEach) << "lost updates";
  EXPECT_EQ(verify_files(dir.path(), data::kProgramsFile), "");
}

}  // namespace
