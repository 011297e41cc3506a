// Stations for the form and start-up tests: each a whole Program (screen framework and store) on a
// scripted console and a fake speaker, over real files in a folder of the test's own. The stations
// of one test share one fake clock, so a wait of one station moves time for all of them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/program.h"
#include "data/station.h"
#include "platform/program_end.h"
#include "tests/app/script_console.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_speaker.h"
#include "tests/support/temp_dir.h"

namespace forms_test {

// The shared fake clock, with a hook on every sleep (the store sleeps between looks at a held
// record), so a test can act while another station waits. A wait that would outlast `limit_ms` of
// fake time fails the test instead of spinning for ever.
struct WaitedTooLong : std::runtime_error {
  WaitedTooLong() : std::runtime_error("fake time ran past the test's limit") {}
};

struct HookClock final : platform::Clock {
  fakes::FakeClock fake;
  std::function<void()> on_sleep;
  std::int64_t limit_ms = 600'000;
  std::int64_t now_ms() override { return fake.now_ms(); }
  int hundredths_of_day() override { return fake.hundredths_of_day(); }
  platform::Date today() override { return fake.today(); }
  void sleep_ms(int ms) override {
    fake.sleep_ms(ms);
    if (fake.t > limit_ms) throw WaitedTooLong();
    if (on_sleep) on_sleep();
  }
};

struct TestStation {
  TestStation(HookClock& clock, const std::string& folder,
              platform::FileSystem& files = platform::real_file_system())
      : console(clock.fake),
        services{console, clock, speaker, files},
        program(services, folder, data::StoreOptions{.sync = false}) {}

  ScriptConsole console;
  fakes::FakeSpeaker speaker;
  app::Services services;
  app::Program program;

  data::Station& store() { return program.station; }
  screen::Ui& ui() { return program.ui; }
  platform::Video& video() { return console.video(); }
  std::string row(int r, int col = 1, int len = platform::kCols) { return video().text(r, col, len); }
};

class StationsTest : public testing::Test {
 protected:
  std::unique_ptr<TestStation> station() { return std::make_unique<TestStation>(clock_, dir_.string()); }
  std::unique_ptr<TestStation> station(platform::FileSystem& files) {
    return std::make_unique<TestStation>(clock_, dir_.string(), files);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::int64_t now_ms() { return clock_.fake.t; }

  HookClock clock_;
  testsupport::TempDir temp_{"forms"};
  std::filesystem::path dir_ = temp_.path();
};

// Runs a procedure that must end the program; gives the exit code, or -1 when it returned.
inline int exit_code_of(const std::function<void()>& run) {
  try {
    run();
  } catch (const platform::ProgramEnd& e) {
    return e.code;
  }
  return -1;
}

}  // namespace forms_test
