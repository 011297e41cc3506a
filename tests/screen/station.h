// A station for screen tests: fake clock, keys and speaker behind a console that keeps the screen as
// it stood at every key read, so a test can look at what the user saw before each key even after
// the windows have closed again.
#pragma once

#include <vector>

#include "screen/ui.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"
#include "tests/fakes/fake_speaker.h"

namespace testing_station {

class ShotConsole final : public platform::Console {
 public:
  explicit ShotConsole(fakes::FakeConsole& keys) : keys_(keys) {}
  void flush() override {}
  int read_key(int timeout_ms = -1) override {
    if (fresh_) {  // one shot per wait, however many short reads it takes
      shots.push_back(video());
      num_lock_at_read.push_back(num_lock);
    }
    const int k = keys_.read_key(timeout_ms);
    fresh_ = k != platform::key::None;
    take_break();
    return k;
  }
  int peek_key(int timeout_ms = 0) override {
    const int k = keys_.peek_key(timeout_ms);
    take_break();
    return k;
  }
  void poll() override {
    keys_.poll();
    take_break();
  }
  void set_num_lock(bool on) override { num_lock = on; }

  std::vector<platform::Video> shots;  // the screen at each key read, in order
  bool num_lock = false;
  std::vector<bool> num_lock_at_read;

 private:
  void take_break() {
    if (keys_.ctrl_break()) {
      keys_.set_ctrl_break(false);
      set_ctrl_break(true);
    }
  }
  fakes::FakeConsole& keys_;
  bool fresh_ = true;
};

struct Station {
  fakes::FakeClock clock;
  fakes::FakeConsole keys{clock};
  ShotConsole console{keys};
  fakes::FakeSpeaker speaker;
  screen::Ui ui{console, clock, speaker};
  platform::Video& video() { return console.video(); }
  // The screen as it stood when the last key was read.
  const platform::Video& last_shot() const { return console.shots.back(); }
};

}  // namespace testing_station
