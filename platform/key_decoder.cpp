// The key decoder. Input is parsed as ECMA-48: CSI params intermediates final, SS3 [digits] final,
// Linux's CSI [ letter, ESC + byte = Alt + key; anything else is a character (UTF-8 mapped to code
// page 437) or a control byte. A complete sequence that means no key is dropped whole.
#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keys.h"

namespace platform {
namespace {

namespace k = key;

struct Entry {
  std::string_view seq;
  int code;
  unsigned shift;
};

// The translation table, sorted by sequence bytes. Modified forms (CSI 1;5H, CSI 5;5~, SS3 2P)
// are looked up by their unmodified sequence and then modified.
constexpr Entry kTable[] = {
    {std::string_view("\x00", 1), k::CtrlSpace, kCtrl},
    {"\x09", k::Tab, 0},
    {"\x0a", k::CtrlEnter, kCtrl},  // LF: Ctrl-J, Windows Terminal's Ctrl-Enter, tmux keypad Enter
    {"\x0d", k::Enter, 0},
    {"\x1bOA", k::Up, 0},
    {"\x1bOB", k::Down, 0},
    {"\x1bOC", k::Right, 0},
    {"\x1bOD", k::Left, 0},
    {"\x1bOF", k::End, 0},
    {"\x1bOH", k::Home, 0},
    {"\x1bOM", k::Enter, 0},  // keypad Enter (also Konsole's Shift-Enter)
    {"\x1bOP", k::F(1), 0},
    {"\x1bOQ", k::F(2), 0},
    {"\x1bOR", k::F(3), 0},
    {"\x1bOS", k::F(4), 0},
    {"\x1bOX", '=', 0},        // the rest of the application keypad types its characters
    {"\x1bOa", k::Up, kCtrl},  // rxvt Ctrl-arrows
    {"\x1bOb", k::Down, kCtrl},
    {"\x1bOc", k::CtrlRight, kCtrl},
    {"\x1bOd", k::CtrlLeft, kCtrl},
    {"\x1bOj", k::KpStar, 0},
    {"\x1bOk", k::KpPlus, 0},
    {"\x1bOl", k::KpPlus, 0},  // Linux console keypad +
    {"\x1bOm", k::KpMinus, 0},
    {"\x1bOn", '.', 0},
    {"\x1bOo", '/', 0},
    {"\x1bOp", '0', 0},
    {"\x1bOq", '1', 0},
    {"\x1bOr", '2', 0},
    {"\x1bOs", '3', 0},
    {"\x1bOt", '4', 0},
    {"\x1bOu", '5', 0},
    {"\x1bOv", '6', 0},
    {"\x1bOw", '7', 0},
    {"\x1bOx", '8', 0},
    {"\x1bOy", '9', 0},
    {"\x1b[11~", k::F(1), 0},  // rxvt F1-F4
    {"\x1b[12~", k::F(2), 0},
    {"\x1b[13~", k::F(3), 0},
    {"\x1b[14~", k::F(4), 0},
    {"\x1b[15~", k::F(5), 0},
    {"\x1b[17~", k::F(6), 0},
    {"\x1b[18~", k::F(7), 0},
    {"\x1b[19~", k::F(8), 0},
    {"\x1b[1~", k::Home, 0},  // tmux, screen, Linux
    {"\x1b[20~", k::F(9), 0},
    {"\x1b[21~", k::F(10), 0},
    {"\x1b[23~", k::F(11), 0},  // also Shift-F1 on Linux and rxvt
    {"\x1b[24~", k::F(12), 0},
    {"\x1b[25~", k::ShiftF(3), kShift},  // Linux and rxvt Shift-F3..F10
    {"\x1b[26~", k::ShiftF(4), kShift},
    {"\x1b[28~", k::ShiftF(5), kShift},
    {"\x1b[29~", k::ShiftF(6), kShift},
    {"\x1b[2~", k::Ins, 0},
    {"\x1b[31~", k::ShiftF(7), kShift},
    {"\x1b[32~", k::ShiftF(8), kShift},
    {"\x1b[33~", k::ShiftF(9), kShift},
    {"\x1b[34~", k::ShiftF(10), kShift},
    {"\x1b[3~", k::Del, 0},
    {"\x1b[4~", k::End, 0},
    {"\x1b[5~", k::PgUp, 0},
    {"\x1b[6~", k::PgDn, 0},
    {"\x1b[7~", k::Home, 0},  // rxvt
    {"\x1b[8~", k::End, 0},
    {"\x1b[A", k::Up, 0},
    {"\x1b[B", k::Down, 0},
    {"\x1b[C", k::Right, 0},
    {"\x1b[D", k::Left, 0},
    {"\x1b[F", k::End, 0},
    {"\x1b[H", k::Home, 0},
    {"\x1b[P", k::F(1), 0},  // with a modifier: CSI 1;2P; kitty sends it plain
    {"\x1b[Q", k::F(2), 0},
    {"\x1b[R", k::F(3), 0},
    {"\x1b[S", k::F(4), 0},
    {"\x1b[Z", k::ShiftTab, kShift},
    {"\x1b[[A", k::F(1), 0},  // Linux console F1-F5
    {"\x1b[[B", k::F(2), 0},
    {"\x1b[[C", k::F(3), 0},
    {"\x1b[[D", k::F(4), 0},
    {"\x1b[[E", k::F(5), 0},
    {"\x1b[a", k::Up, kShift},  // rxvt Shift-arrows
    {"\x1b[b", k::Down, kShift},
    {"\x1b[c", k::Right, kShift},
    {"\x1b[d", k::Left, kShift},
    {"\x1c", k::CtrlBackslash, kCtrl},
    {"\x1d", k::CtrlRBracket, kCtrl},
    {"\x1e", k::Ctrl6, kCtrl},
    {"\x1f", k::CtrlMinus, kCtrl},
};
constexpr bool sorted() {
  for (std::size_t i = 1; i < std::size(kTable); ++i)
    if (!(kTable[i - 1].seq < kTable[i].seq)) return false;
  return true;
}
static_assert(sorted(), "the key table must stay sorted for the binary search");

// Linux's application keypad reuses xterm's F3/F4 codes for keypad * and -.
constexpr Entry kLinuxKeypad[] = {{"\x1bOR", k::KpStar, 0}, {"\x1bOS", k::KpMinus, 0}};

const Entry* lookup(std::string_view seq, bool linux_console) {
  if (linux_console)
    for (const Entry& e : kLinuxKeypad)
      if (e.seq == seq) return &e;
  auto it = std::lower_bound(std::begin(kTable), std::end(kTable), seq,
                             [](const Entry& e, std::string_view s) { return e.seq < s; });
  return it != std::end(kTable) && it->seq == seq ? it : nullptr;
}

// Modifier parameter m = 1 + bits; Caps/Num Lock (64, 128) and Meta/Super and up are ignored.
unsigned mods_of(int m) { return m < 1 ? 0 : unsigned(m - 1) & 7; }

bool is_f(int code) { return code >= k::F(1) && code <= k::F(12); }
int f_number(int code) { return code - 2048; }  // F1 2049 .. F12 2060

bool alt_char(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

void KeyDecoder::key(int code, unsigned shift) { events_.push_back({KeyEvent::Key, code, shift}); }

// A base key with modifiers: the Shift/Ctrl/Alt variants that have codes of their own get them
// when exactly that modifier is held; otherwise the base key is delivered with its shift state.
void KeyDecoder::modified(int base, unsigned m) {
  if (m == kShift) {
    switch (base) {
      case k::Esc:
        return key(k::ShiftEsc, m);
      case k::Enter:
        return key(k::ShiftEnter, m);
      case k::Backspace:
        return key(k::ShiftBackspace, m);
      case k::Tab:
        return key(k::ShiftTab, m);
      case k::KpMinus:
        return key(k::ShiftKpMinus, m);
      case k::KpPlus:
        return key(k::ShiftKpPlus, m);
      case ' ':
        return key(k::ShiftSpace, m);
    }
    if (is_f(base)) return key(k::ShiftF(f_number(base)), m);
  } else if (m == kCtrl) {
    switch (base) {
      case k::Esc:
        return key(k::CtrlEsc, m);
      case k::Enter:
        return key(k::CtrlEnter, m);
      case k::Backspace:
        return key(k::CtrlBackspace, m);
      case k::Home:
        return key(k::CtrlHome, m);
      case k::End:
        return key(k::CtrlEnd, m);
      case k::PgUp:
        return key(k::CtrlPgUp, m);
      case k::PgDn:
        return key(k::CtrlPgDn, m);
      case k::Left:
        return key(k::CtrlLeft, m);
      case k::Right:
        return key(k::CtrlRight, m);
      case ' ':
        return key(k::CtrlSpace, m);
    }
    if (is_f(base)) return key(k::CtrlF(f_number(base)), m);
  } else if (m == kAlt && is_f(base)) {
    return key(k::AltF(f_number(base)), m);
  }
  key(base, m);
}

// A key named by its code point (CSI c;m u, CSI 27;m;c~).
void KeyDecoder::code_point(char32_t c, unsigned m) {
  const bool ctrl = m & kCtrl, alt = m & kAlt;
  switch (c) {
    case 27:
      return modified(k::Esc, m);
    case 13:
      return modified(k::Enter, m);
    case 9:
      return modified(k::Tab, m);
    case 8:
    case 127:
      return modified(k::Backspace, m);
    case 57411:
      return modified(k::KpStar, m);  // kitty's keypad codes
    case 57412:
      return modified(k::KpMinus, m);
    case 57413:
      return modified(k::KpPlus, m);
    case 57414:
      return modified(k::Enter, m);
    case 57361:  // Print Screen: only Ctrl-PrtSc has a code
      if (m == kCtrl) key(k::CtrlPrtSc, m);
      return;
  }
  if (c >= 0x20 && c < 0x7F) {
    const char ch = char(c);
    if (ch >= 'a' && ch <= 'z' && m & kShift && !ctrl && !alt) return key(ch - 32, m);
    if (alt && alt_char(ch)) return key(k::Alt(ch), m);
    if (alt && ch == '-') return key(k::AltMinus, m);
    if (alt && ch == '=') return key(k::AltEquals, m);
    if (ctrl && !alt) {
      const char up = ch >= 'a' && ch <= 'z' ? ch - 32 : ch;
      if (up == 'C') return events_.push_back({KeyEvent::CtrlBreak, 0, m});
      if (up == 'L') return events_.push_back({KeyEvent::Redraw, 0, m});
      if (up >= 'A' && up <= 'Z') return key(k::Ctrl(up), m);
      switch (ch) {
        case '[':
          return key(k::CtrlLBracket, m);
        case '\\':
          return key(k::CtrlBackslash, m);
        case ']':
          return key(k::CtrlRBracket, m);
        case '-':
          return key(k::CtrlMinus, m);
        case '2':
        case '@':
          return key(k::Ctrl2, m);
        case '6':
          return key(k::Ctrl6, m);
      }
    }
    return modified(ch, m);
  }
  if (std::uint8_t ch = cp437_from_unicode(c)) key(ch, m);
}

// One byte below 0x80 on its own (alt: it followed an ESC).
void KeyDecoder::single(unsigned char b, bool alt) {
  std::size_t before = events_.size();
  if (b == cfg_.verase) {
    key(k::Backspace);
  } else if (b == 0x7F || b == 0x08) {
    key(k::CtrlBackspace, kCtrl);
  } else if (b == 0x03) {
    events_.push_back({KeyEvent::CtrlBreak, 0, kCtrl});
  } else if (b == 0x0C) {
    events_.push_back({KeyEvent::Redraw, 0, kCtrl});
  } else if (const Entry* e = lookup(std::string_view(reinterpret_cast<const char*>(&b), 1), false)) {
    key(e->code, e->shift);
  } else if (b >= 1 && b <= 0x1A) {
    key(k::Ctrl(char('A' + b - 1)), kCtrl);
  } else {
    key(b);
  }
  if (!alt || events_.size() == before) return;
  KeyEvent& ev = events_.back();
  if (ev.kind != KeyEvent::Key) return;
  if (alt_char(ev.code)) {
    ev.code = k::Alt(char(ev.code));
  } else if (ev.code == '-') {
    ev.code = k::AltMinus;
  } else if (ev.code == '=') {
    ev.code = k::AltEquals;
  } else if (ev.code == k::Tab) {  // ESC Tab: the Linux console's back-tab
    ev.code = k::ShiftTab;
    ev.shift = kShift;
    return;
  }
  ev.shift |= kAlt;
}

// CSI sequence at the front of s; returns bytes consumed, 0 when unfinished.
std::size_t KeyDecoder::csi(std::string_view s, bool alt) {
  const unsigned extra = alt ? unsigned(kAlt) : 0u;
  if (s.size() < 3) return 0;
  if (s[2] == '[') {  // Linux CSI [ letter
    if (s.size() < 4) return 0;
    // Only a letter the table knows belongs to it: any other byte after CSI [ is text.
    const Entry* e = lookup(s.substr(0, 4), false);
    if (!e) return 3;
    modified(e->code, e->shift | extra);
    return 4;
  }
  std::size_t i = 2;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  const std::size_t params_end = i;
  // rxvt's Shift suffix $ is an intermediate byte by ECMA-48; here it ends the sequence.
  const bool dollar = i < s.size() && s[i] == '$' && (i == 2 || s[2] < '<');
  if (!dollar)
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  if (i == s.size()) return 0;
  const char f = s[i];
  if (!dollar && (f < 0x40 || f > 0x7E)) return i;  // broken off by a control byte: drop what came so far
  const std::size_t len = i + 1;
  std::string_view params = s.substr(2, params_end - 2);
  if (params_end != i && !dollar) return len;  // intermediates: not a key
  if (!params.empty() && params[0] >= '<') {
    if (params[0] == '?' && f == 'u') events_.push_back({KeyEvent::KittyFlags, 0, 0});
    if (params[0] == '?' && f == 'c') events_.push_back({KeyEvent::DeviceAttrs, 0, 0});
    return len;
  }
  if (const Entry* e = lookup(s.substr(0, len), false)) {
    modified(e->code, e->shift | extra);
    return len;
  }
  // Parameters; a sub-parameter (after ':') is ignored, an empty one is -1.
  std::vector<long> p;
  long cur = -1;
  bool sub = false;
  for (char c : params) {
    if (c == ';') {
      p.push_back(cur), cur = -1, sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (!sub && c >= '0' && c <= '9') {
      cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
      if (cur > 0x10FFFF) cur = 0x110000;
    }
  }
  p.push_back(cur);
  auto param = [&](std::size_t n) { return n < p.size() ? p[n] : -1; };
  const unsigned m = mods_of(int(param(1))) | extra;
  if (f == '~' && param(0) == 200) {
    paste_ = true;
  } else if (f == '~' && param(0) == 27 && p.size() >= 3) {
    if (param(2) > 0) code_point(char32_t(param(2)), mods_of(int(param(1))) | extra);
  } else if (f == 'u') {
    if (param(0) > 0) code_point(char32_t(param(0)), m);
  } else if (f == '~' || f == '^' || f == '$' || f == '@') {
    const unsigned suffix = f == '^' ? kCtrl : f == '$' ? kShift : f == '@' ? kCtrl | kShift : 0;
    if (param(0) < 0 || (f == '@' && p.size() > 1)) return len;
    const std::string base = "\x1b[" + std::to_string(param(0)) + "~";
    if (const Entry* e = lookup(base, false)) {
      // Codes that already carry Shift (CSI 25~ = Shift-F3) keep it as their base.
      int code = e->code;
      if (e->shift == kShift && code >= k::ShiftF(1)) code = k::F(code - k::ShiftF(1) + 1);
      modified(code, (e->shift | m | suffix) & 7);
    }
  } else if (param(0) <= 1) {  // CSI 1;m A and the like
    if (const Entry* e = lookup(std::string("\x1b[") + f, false)) modified(e->code, e->shift | m);
  }
  return len;
}

// SS3 [digits] final at the front of s.
std::size_t KeyDecoder::ss3(std::string_view s, bool alt) {
  std::size_t i = 2;
  int m = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') m = std::min(m * 10 + (s[i++] - '0'), 1000);
  if (i == s.size()) return 0;
  const char f = s[i];
  if (f < 0x40 || f > 0x7E) return i;
  const char seq[] = {'\x1b', 'O', f};
  if (const Entry* e = lookup(std::string_view(seq, 3), cfg_.linux_console))
    modified(e->code, e->shift | mods_of(m) | (alt ? unsigned(kAlt) : 0u));
  return i + 1;
}

// Inside a bracketed paste: characters only, control bytes dropped, until CSI 201~.
std::size_t KeyDecoder::paste_step(std::string_view s, bool timed_out) {
  static constexpr std::string_view kEnd = "\x1b[201~";
  const unsigned char b = static_cast<unsigned char>(s[0]);
  if (b == 0x1B) {
    if (s.starts_with(kEnd)) {
      paste_ = false;
      return kEnd.size();
    }
    if (kEnd.starts_with(s)) {
      if (!timed_out) return 0;
      paste_ = false;
      return s.size();
    }
    return 1;
  }
  if (b < 0x80) {
    if (b >= 0x20 && b < 0x7F) key(b);
    return 1;
  }
  char32_t cp = 0;
  int n = platform::utf8_decode(s, cp);
  if (n == 0) return timed_out ? s.size() : 0;
  if (n < 0) return 1;
  if (std::uint8_t ch = cp437_from_unicode(cp); ch >= 0x20) key(ch);
  return std::size_t(n);
}

std::int64_t KeyDecoder::deadline() const {
  if (pending_.empty()) return paste_ ? last_ms_ + cfg_.sequence_timeout_ms : -1;
  const bool lone_esc = !paste_ && pending_[0] == '\x1b' &&
                        (pending_.size() == 1 || (pending_.size() == 2 && pending_[1] == '\x1b'));
  return last_ms_ + (lone_esc ? cfg_.esc_timeout_ms : cfg_.sequence_timeout_ms);
}

void KeyDecoder::advance(std::int64_t now_ms) {
  const std::int64_t elapsed = now_ms - last_ms_;
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    std::string_view s = std::string_view(pending_).substr(pos);
    const bool esc_out = elapsed >= cfg_.esc_timeout_ms;
    const bool seq_out = elapsed >= cfg_.sequence_timeout_ms;
    std::size_t n = 0;
    const unsigned char b = static_cast<unsigned char>(s[0]);
    if (paste_) {
      n = paste_step(s, seq_out);
    } else if (b == 0x1B) {
      if (s.size() == 1) {
        if (esc_out) key(k::Esc), n = 1;
      } else if (s[1] == '[') {
        n = csi(s, false);
        if (n == 0 && seq_out) n = s.size();
      } else if (s[1] == 'O') {
        n = ss3(s, false);
        if (n == 0 && seq_out) n = s.size();
      } else if (s[1] == '\x1b') {
        if (s.size() == 2) {
          if (esc_out) key(k::CtrlEsc, kCtrl), n = 2;
        } else if (s[2] == '[' || s[2] == 'O') {  // ESC + a sequence: Alt with that key
          n = s[2] == '[' ? csi(s.substr(1), true) : ss3(s.substr(1), true);
          if (n)
            ++n;
          else if (seq_out)
            n = s.size();
        } else {
          key(k::CtrlEsc, kCtrl);
          n = 2;
        }
      } else if (static_cast<unsigned char>(s[1]) < 0x80) {
        single(static_cast<unsigned char>(s[1]), true);
        n = 2;
      } else {
        char32_t cp = 0;
        int u = platform::utf8_decode(s.substr(1), cp);
        if (u > 0)
          code_point(cp, kAlt), n = 1 + u;
        else if (u < 0)
          n = 1;
        else if (seq_out)
          n = s.size();
      }
    } else if (b < 0x80) {
      single(b, false);
      n = 1;
    } else {
      char32_t cp = 0;
      int u = platform::utf8_decode(s, cp);
      if (u > 0) {
        n = std::size_t(u);
        // xterm's default Alt: the character + 0x80, where that is no code page 437 character.
        if (cp >= 0xA0 && cp <= 0xFF && !cp437_from_unicode(cp) &&
            (alt_char(int(cp - 0x80)) || cp - 0x80 == '-' || cp - 0x80 == '='))
          single(static_cast<unsigned char>(cp - 0x80), true);
        else if (std::uint8_t ch = cp437_from_unicode(cp))
          key(ch);
      } else if (u < 0) {
        n = 1;
      } else if (seq_out) {
        n = s.size();
      }
    }
    if (n == 0) break;
    pos += n;
  }
  pending_.erase(0, pos);
  if (paste_ && pending_.empty() && elapsed >= cfg_.sequence_timeout_ms) paste_ = false;
}

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms) {
  if (!pending_.empty() || paste_) advance(now_ms);
  pending_.append(bytes);
  last_ms_ = now_ms;
  advance(now_ms);
}

bool KeyDecoder::pop(KeyEvent& ev) {
  if (events_.empty()) return false;
  ev = events_.front();
  events_.pop_front();
  return true;
}

std::deque<KeyEvent> decode_all(std::string_view bytes, DecoderConfig cfg) {
  KeyDecoder d(cfg);
  d.feed(bytes, 0);
  d.advance(1'000'000);
  std::deque<KeyEvent> out;
  for (KeyEvent ev; d.pop(ev);) out.push_back(ev);
  return out;
}

}  // namespace platform
