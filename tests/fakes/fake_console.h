// A console for tests: keys are queued as codes; the video memory is read directly.
// A read with nothing queued advances the fake clock by its time-out; a read without a time-out
// and with nothing queued throws OutOfKeys, so a test that forgets a key fails instead of hanging.
#pragma once

#include <deque>
#include <stdexcept>
#include <string_view>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/keys.h"
#include "tests/fakes/fake_clock.h"

namespace fakes {

struct OutOfKeys : std::runtime_error {
  OutOfKeys() : std::runtime_error("test ran out of queued keys") {}
};

class FakeConsole final : public platform::Console {
 public:
  static constexpr int kCtrlBreak = -1;  // queued marker: the user presses Ctrl-Break here
  // queued marker: the user waits this many ms before the next key: kPause - ms
  static constexpr int kPauseBase = -1'000'000;

  explicit FakeConsole(FakeClock& clock) : clock_(clock) {}

  void push(int key) { keys_.push_back(key); }
  void push(std::initializer_list<int> keys) { keys_.insert(keys_.end(), keys); }
  // A key read with this shift state (platform::Shift bits) held.
  void push_shifted(int key, unsigned shift) { keys_.push_back(key | int(shift << kShiftBit)); }
  void type(std::string_view text) {
    for (unsigned char c : text) keys_.push_back(c);
  }
  void push_ctrl_break() { keys_.push_back(kCtrlBreak); }
  // Exact terminal input through the real key decoder. The bytes arrive together and are followed
  // by idle_after_ms of silence on the decoder's own time line (the fake clock is not moved), so a
  // trailing lone ESC becomes Esc; pass less than the Esc timeout to keep it pending for the next
  // call. Ctrl-C queues a Ctrl-Break; Ctrl-L asks for a full redraw.
  void push_bytes(std::string_view bytes, int idle_after_ms = 1000) {
    decoder_.feed(bytes, input_ms_);
    input_ms_ += idle_after_ms;
    decoder_.advance(input_ms_);
    for (platform::KeyEvent ev; decoder_.pop(ev);) {
      if (ev.kind == platform::KeyEvent::Key) push_shifted(ev.code, ev.shift);
      if (ev.kind == platform::KeyEvent::CtrlBreak) keys_.push_back(kCtrlBreak);
      if (ev.kind == platform::KeyEvent::Redraw) video_.full_redraw = true;
    }
  }
  void push_pause(int ms) { keys_.push_back(kPauseBase - ms); }
  bool empty() const { return keys_.empty(); }
  std::size_t pending() const { return keys_.size(); }

  void flush() override { ++flushes; }

  int read_key(int timeout_ms = -1) override {
    flush();
    for (;;) {
      take_markers(timeout_ms);
      if (keys_.empty() || is_pause(keys_.front())) {
        if (timeout_ms < 0) throw OutOfKeys();
        // A loop of short waits (the STOP box) on an empty queue would never end in a test.
        if (keys_.empty() && ++idle_reads_ > 100'000) throw OutOfKeys();
        clock_.t += timeout_ms;
        return platform::key::None;
      }
      idle_reads_ = 0;
      int k = keys_.front();
      keys_.pop_front();
      ++keys_read;
      shift_ = unsigned(k) >> kShiftBit;
      return k & kCodeMask;
    }
  }

  int peek_key(int timeout_ms = 0) override {
    flush();
    take_markers(timeout_ms);
    if (keys_.empty() || is_pause(keys_.front())) {
      clock_.t += timeout_ms > 0 ? timeout_ms : 0;
      return platform::key::None;
    }
    return keys_.front() & kCodeMask;
  }

  unsigned shift_state() const override { return shift_; }

  void poll() override { take_ctrl_breaks(); }

  int flushes = 0;
  int keys_read = 0;

 private:
  // Queued keys carry their shift state above the 16-bit code.
  static constexpr int kShiftBit = 16, kCodeMask = 0xFFFF;
  static bool is_pause(int k) { return k <= kPauseBase; }
  void take_ctrl_breaks() {
    while (!keys_.empty() && keys_.front() == kCtrlBreak) {
      keys_.pop_front();
      set_ctrl_break(true);
    }
  }
  // Ctrl-Break markers are taken at once; a pause is taken when the wait is at least as long
  // (the clock moves by the pause), otherwise it shortens and the wait times out.
  void take_markers(int timeout_ms) {
    for (;;) {
      take_ctrl_breaks();
      if (keys_.empty() || !is_pause(keys_.front())) return;
      int ms = kPauseBase - keys_.front();
      if (timeout_ms < 0 || ms <= timeout_ms) {
        clock_.t += ms;
        keys_.pop_front();
        if (timeout_ms >= 0) timeout_ms -= ms;
        continue;
      }
      keys_.front() = kPauseBase - (ms - timeout_ms);
      return;
    }
  }

  FakeClock& clock_;
  std::deque<int> keys_;
  int idle_reads_ = 0;
  platform::KeyDecoder decoder_;
  std::int64_t input_ms_ = 0;
  unsigned shift_ = 0;
};

}  // namespace fakes
