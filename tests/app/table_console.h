// A console for the table tests: the fake console's queued keys, pauses and clock, plus checks that
// run when the program is about to read a given key (so a test can look at the screen where the
// bar waits, or let another station act at that moment). The screen at every key read is kept too.
#pragma once

#include <functional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fakes/fake_console.h"

namespace tables_test {

class TableConsole final : public platform::Console {
 public:
  explicit TableConsole(fakes::FakeClock& clock) : keys_(clock) {}

  void push(int key) { keys_.push(key), ++pushed_; }
  void push(std::initializer_list<int> keys) {
    for (int k : keys) push(k);
  }
  void type(std::string_view text) {
    for (unsigned char c : text) push(int(c));
  }
  // The user waits this long before the next key.
  void pause(int ms) { keys_.push_pause(ms); }
  // Runs `c` when the program reads the next key pushed after this call.
  void check(std::function<void()> c) { checks_.emplace_back(pushed_, std::move(c)); }

  void flush() override {}
  // The program looks for Ctrl-Break at each of its decisions: a great many of them without a key
  // read means it turns without waiting for the user.
  void poll() override {
    if (++polls_ > 1'000'000) throw std::runtime_error("the program turns without reading a key");
  }
  int read_key(int timeout_ms = -1) override {
    polls_ = 0;
    for (auto& [at, c] : checks_)
      if (at == keys_.keys_read && c) std::exchange(c, nullptr)();
    screens.push_back(video_);
    return keys_.read_key(timeout_ms);
  }
  int peek_key(int timeout_ms = 0) override { return keys_.peek_key(timeout_ms); }
  int keys_read() const { return keys_.keys_read; }

  std::vector<platform::Video> screens;  // the screen at each key read; the last: where it stopped

 private:
  fakes::FakeConsole keys_;
  int pushed_ = 0;
  long polls_ = 0;
  std::vector<std::pair<int, std::function<void()>>> checks_;
};

}  // namespace tables_test
