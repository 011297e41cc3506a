// The console of a station on the real terminal: video memory diffed out by the renderer, keys
// from the tty through the decoder. Ctrl-C and SIGINT set the Ctrl-Break flag; Ctrl-L redraws.
// Keys typed while the terminal is too small for the screen are discarded.
#include <algorithm>

#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/terminal.h"

namespace platform {

RealConsole::RealConsole(Terminal& t)
    : term_(t),
      decoder_({.verase = t.verase(),
                .esc_timeout_ms = t.settings().esc_timeout_ms,
                .linux_console = t.linux_console()}),
      renderer_({.colours = t.colours(), .linux_console = t.linux_console()}) {
  int rows = kRows, cols = kCols;
  t.size(rows, cols);
  renderer_.resize(rows, cols);
  t.set_break_target(this);
}

void RealConsole::handle_signals() {
  const unsigned s = term_.take_signals();
  if (s & Terminal::kSigWinch) {
    int rows = kRows, cols = kCols;
    term_.size(rows, cols);
    renderer_.resize(rows, cols);
  }
  if (s & Terminal::kSigCont) renderer_.invalidate();
}

void RealConsole::flush() {
  handle_signals();
  renderer_.render(video_, out_);
  if (!out_.empty()) term_.write(out_);
  out_.clear();
}

void RealConsole::deliver() {
  for (KeyEvent ev; decoder_.pop(ev);) {
    switch (ev.kind) {
      case KeyEvent::Key:
        // Typed while the terminal is too small to show the screen: the user cannot see what the
        // key would do, so it does nothing (Ctrl-C, a Ctrl-Break, keeps its meaning).
        if (renderer_.too_small()) break;
        ev.code = translate_key(term_.settings(), ev.code);
        if (ev.code != key::None) ready_.push_back(ev);
        break;
      case KeyEvent::CtrlBreak:
        set_ctrl_break(true);
        break;
      case KeyEvent::Redraw:
        renderer_.invalidate();
        break;
      case KeyEvent::KittyFlags:
        term_.on_kitty_reply();
        break;
      case KeyEvent::DeviceAttrs:
        term_.on_device_attributes();
        break;
    }
  }
}

void RealConsole::take(const std::string& bytes, std::int64_t now) {
  decoder_.feed(bytes, now);
  deliver();
}

bool RealConsole::wait_key(int timeout_ms) {
  Clock& clock = real_clock();
  const std::int64_t start = clock.now_ms();
  std::string bytes;
  for (;;) {
    if (!ready_.empty()) return true;
    flush();
    const std::int64_t now = clock.now_ms();
    std::int64_t wait = timeout_ms < 0 ? -1 : std::max<std::int64_t>(0, start + timeout_ms - now);
    if (const std::int64_t d = decoder_.deadline(); d >= 0) {
      const std::int64_t until = std::max<std::int64_t>(0, d - now);
      wait = wait < 0 ? until : std::min(wait, until);
    }
    if (term_.read(bytes, int(std::min<std::int64_t>(wait, 1 << 30)))) {
      take(bytes, clock.now_ms());
    } else {
      decoder_.advance(clock.now_ms());
      deliver();
    }
    if (!ready_.empty()) return true;
    if (timeout_ms >= 0 && clock.now_ms() - start >= timeout_ms) return false;
  }
}

int RealConsole::read_key(int timeout_ms) {
  flush();
  if (!wait_key(timeout_ms)) return key::None;
  const KeyEvent ev = ready_.front();
  ready_.pop_front();
  shift_ = ev.shift;
  return ev.code;
}

int RealConsole::peek_key(int timeout_ms) {
  flush();
  return wait_key(timeout_ms) ? ready_.front().code : key::None;
}

void RealConsole::poll() {
  std::string bytes;
  for (int i = 0; i < 64 && term_.read(bytes, 0); ++i) take(bytes, real_clock().now_ms());
  decoder_.advance(real_clock().now_ms());
  deliver();
}

}  // namespace platform
