// The console: the video memory that the program draws in, and the keyboard it reads.
// Every wait for a key first flushes the video memory to the terminal, so the screen is always up to
// date when the program waits. One console per station; tests use the fake in tests/fakes/.
#pragma once

#include <atomic>

#include "platform/video.h"

namespace platform {

enum Shift : unsigned { kShift = 1, kAlt = 2, kCtrl = 4 };

class Console {
 public:
  virtual ~Console() = default;

  Video& video() { return video_; }

  // Sends the cells that changed since the last flush (and the cursor) to the terminal.
  virtual void flush() = 0;

  // Reads one key code. timeout_ms < 0 waits without limit; on time-out returns key::None.
  // Flushes first. Ctrl-Break is never returned as a key: it sets the Ctrl-Break flag.
  virtual int read_key(int timeout_ms = -1) = 0;

  // Looks at the waiting key without taking it: waits up to timeout_ms (0: do not wait) for one
  // to arrive and returns its code, or key::None when none is waiting. Flushes first.
  virtual int peek_key(int timeout_ms = 0) = 0;

  // Takes in whatever input is pending without waiting (so a Ctrl-Break typed during a long store
  // wait is noticed).
  virtual void poll() {}

  // Shift state (Shift, Ctrl, Alt bits) of the key last read.
  virtual unsigned shift_state() const { return 0; }

  // Num Lock switching: a no-op on terminals, kept for the fields that ask for it.
  virtual void set_num_lock(bool) {}

  // The Ctrl-Break flag: set by the keyboard layer on Ctrl-Break (Ctrl-C, SIGINT), cleared by
  // whoever shows the STOP box for it.
  bool ctrl_break() const { return ctrl_break_.load(std::memory_order_relaxed); }
  void set_ctrl_break(bool on) { ctrl_break_.store(on, std::memory_order_relaxed); }

 protected:
  Video video_;
  std::atomic<bool> ctrl_break_{false};
};

}  // namespace platform
