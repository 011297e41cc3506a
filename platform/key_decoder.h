// The key decoder: terminal input bytes and the time they arrived in, key events out. Pure: no I/O,
// no clock of its own, so every timing edge is tested by passing times. One decoder per console.
//
// Fixed sequences come from one sorted {sequence, code} table searched by binary search; the
// parameterised forms (CSI with a modifier, CSI 27;m;c~, CSI c;m u, SS3 with a modifier, rxvt's
// ^ $ @ suffixes) are reduced to a base entry of that table plus a modifier.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace platform {

struct KeyEvent {
  enum Kind : std::uint8_t {
    Key,          // code (and shift) of a key
    CtrlBreak,    // Ctrl-C or its CSI forms: sets the console's Ctrl-Break flag
    Redraw,       // Ctrl-L: send the whole screen again
    KittyFlags,   // reply to the keyboard-flags query (CSI ? flags u)
    DeviceAttrs,  // reply to the device-attributes query (CSI ? ... c)
  };
  Kind kind = Key;
  int code = 0;
  unsigned shift = 0;  // platform::Shift bits
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct DecoderConfig {
  std::uint8_t verase = 0x7F;  // the tty's erase byte: Backspace; the other of 7F/08 is Ctrl-Backspace
  int esc_timeout_ms = key::kEscTimeoutMs;  // a lone ESC followed by this much silence is Esc
  int sequence_timeout_ms = 500;            // an unfinished CSI/SS3/UTF-8/paste is dropped after this
  bool linux_console = false;               // TERM=linux: its keypad sends SS3 R S l for * - +
};

class KeyDecoder {
 public:
  explicit KeyDecoder(DecoderConfig cfg = {}) : cfg_(cfg) {}

  // Bytes that arrived at now_ms. Whatever timed out before now_ms is decided first.
  void feed(std::string_view bytes, std::int64_t now_ms);
  // Tells the decoder that nothing arrived up to now_ms (resolves a lone ESC, drops stale input).
  void advance(std::int64_t now_ms);
  // The next decoded event, if any.
  bool pop(KeyEvent& ev);
  bool has_event() const { return !events_.empty(); }
  // When advance() could next decide something, or -1 when nothing is pending.
  std::int64_t deadline() const;

  const DecoderConfig& config() const { return cfg_; }
  void set_esc_timeout(int ms) { cfg_.esc_timeout_ms = ms; }

 private:
  std::size_t csi(std::string_view s, bool alt);
  std::size_t ss3(std::string_view s, bool alt);
  std::size_t paste_step(std::string_view s, bool timed_out);
  void key(int code, unsigned shift = 0);
  void modified(int base, unsigned mods);
  void code_point(char32_t cp, unsigned mods);
  void single(unsigned char b, bool alt);

  DecoderConfig cfg_;
  std::string pending_;
  std::int64_t last_ms_ = 0;
  bool paste_ = false;
  std::deque<KeyEvent> events_;
};

// Decodes a whole byte string as arriving at once and followed by silence (tests, benchmarks).
std::deque<KeyEvent> decode_all(std::string_view bytes, DecoderConfig cfg = {});

}  // namespace platform
