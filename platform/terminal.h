// The real terminal: the process's tty in raw mode, its set-up sequences, and the restore stack
// that every way out of the program runs (normal end, ProgramEnd, an exception, SIGTERM, SIGHUP,
// SIGQUIT, fatal signals, SIGTSTP). The terminal is process-wide: there is one Terminal object.
// RealConsole and RealSpeaker are the console and speaker of a station on that terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/options.h"
#include "platform/renderer.h"
#include "platform/speaker.h"

namespace platform {

// Why the program cannot run here ("standard input is not a terminal", "TERM is not set", ...),
// or nullptr when stdin and stdout are terminals and TERM names a usable one.
const char* terminal_problem();

class Terminal {
 public:
  // Saves the tty's modes, enters raw mode, installs the signal handlers and sends the set-up
  // sequences. REQUIRES: terminal_problem() == nullptr; only one Terminal at a time.
  explicit Terminal(const Settings& settings);
  ~Terminal() { restore(); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Runs the restore stack (once; later calls do nothing).
  void restore();

  // Writes all of bytes to the tty (retrying on EINTR/EAGAIN).
  void write(std::string_view bytes);
  // Reads what is waiting (up to a buffer), waiting at most timeout_ms (-1: no limit) for input
  // or a signal. Returns false on time-out or signal; true with the bytes otherwise. Throws
  // ProgramEnd when the terminal has gone away.
  bool read(std::string& bytes, int timeout_ms);

  // Signals noticed since the last call: bits of kSigWinch, kSigCont.
  static constexpr unsigned kSigWinch = 1, kSigCont = 2;
  unsigned take_signals();
  void size(int& rows, int& cols) const;

  // The console whose Ctrl-Break flag a SIGINT sets.
  void set_break_target(Console* c);
  // Keyboard protocol negotiation: the terminal answered the flags query / device attributes.
  void on_kitty_reply();
  void on_device_attributes();

  bool linux_console() const { return linux_; }
  ColourMode colours() const { return colours_; }  // never Auto
  std::uint8_t verase() const { return verase_; }
  const Settings& settings() const { return settings_; }

 private:
  Settings settings_;
  bool linux_ = false, kitty_ = false, negotiated_ = false;
  ColourMode colours_ = ColourMode::Sixteen;
  std::uint8_t verase_ = 0x7F;
};

class RealConsole final : public Console {
 public:
  explicit RealConsole(Terminal& t);
  void flush() override;
  int read_key(int timeout_ms = -1) override;
  int peek_key(int timeout_ms = 0) override;
  void poll() override;
  unsigned shift_state() const override { return shift_; }

 private:
  // Waits up to timeout_ms for a key to be ready; false on time-out.
  bool wait_key(int timeout_ms);
  void take(const std::string& bytes, std::int64_t now);
  void handle_signals();
  void deliver();

  Terminal& term_;
  KeyDecoder decoder_;
  Renderer renderer_;
  std::deque<KeyEvent> ready_;
  std::string out_;
  unsigned shift_ = 0;
};

// The bytes of a tone: BEL, after setting pitch (Hz) and length (ms, under 2 s) on the Linux
// console, which alone can. Frequencies below 100 Hz are silent, as the PC's rests are.
std::string tone_bytes(int frequency, int hundredths, bool linux_console);

class RealSpeaker final : public Speaker {
 public:
  explicit RealSpeaker(Terminal& t) : term_(t) {}
  void tone(int frequency, int hundredths) override;

 private:
  Terminal& term_;
};

}  // namespace platform
