// A console that plays a script: keys, Ctrl-Break presses and checks. A check is a function run when
// the program reaches it in the script, i.e. at the next key read, so a test can look at the screen
// exactly while the program waits (a STOP box, a form waiting on a field). `on_flush` sees every
// flush, so a test can follow what was sent to the terminal before long work (the start-up lines).
// A read with an empty script throws fakes::OutOfKeys, with or without a time-out, so a test that
// forgets a key fails at once.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <variant>

#include "platform/console.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"

namespace forms_test {

class ScriptConsole final : public platform::Console {
 public:
  struct CtrlBreak {};
  using Check = std::function<void()>;

  explicit ScriptConsole(fakes::FakeClock& clock) : clock_(clock) {}

  void push(int key) { script_.emplace_back(key); }
  void push(std::initializer_list<int> keys) {
    for (int k : keys) push(k);
  }
  void type(std::string_view text) {
    for (unsigned char c : text) push(int(c));
  }
  void push_ctrl_break() { script_.emplace_back(CtrlBreak{}); }
  void check(Check c) { script_.emplace_back(std::move(c)); }
  bool empty() const { return script_.empty(); }

  void flush() override {
    ++flushes;
    if (on_flush) on_flush(video_);
  }

  int read_key(int timeout_ms = -1) override {
    flush();
    run_front();
    // Nothing left: the program would wait for ever (the STOP box reads with short time-outs).
    if (script_.empty()) throw fakes::OutOfKeys();
    (void)timeout_ms;
    int k = std::get<int>(script_.front());
    script_.pop_front();
    ++keys_read;
    return k;
  }

  int peek_key(int timeout_ms = 0) override {
    flush();
    run_front();
    if (script_.empty()) {
      clock_.t += timeout_ms > 0 ? timeout_ms : 0;
      return platform::key::None;
    }
    return std::get<int>(script_.front());
  }

  // Ctrl-Break presses are taken as soon as the program looks at its input; checks wait for a read.
  void poll() override {
    while (!script_.empty() && std::holds_alternative<CtrlBreak>(script_.front())) {
      script_.pop_front();
      set_ctrl_break(true);
    }
  }

  std::function<void(const platform::Video&)> on_flush;
  int flushes = 0;
  int keys_read = 0;

 private:
  void run_front() {
    for (;;) {
      poll();
      if (script_.empty() || !std::holds_alternative<Check>(script_.front())) return;
      Check c = std::move(std::get<Check>(script_.front()));
      script_.pop_front();
      c();
    }
  }

  fakes::FakeClock& clock_;
  std::deque<std::variant<int, CtrlBreak, Check>> script_;
};

}  // namespace forms_test
