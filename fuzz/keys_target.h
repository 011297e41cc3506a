// Fuzz target: the key decoder. Two properties over any bytes:
//  - the same events come out whether the bytes arrive whole or split anywhere (pieces a
//    millisecond apart, well inside the Esc and sequence time-outs);
//  - a complete control sequence, known or not, never swallows the text that follows it.
#pragma once

#include <string>
#include <vector>

#include "fuzz/check.h"
#include "platform/key_decoder.h"
#include "platform/keys.h"

namespace fuzz {

inline std::vector<platform::KeyEvent> drain(platform::KeyDecoder& d) {
  std::vector<platform::KeyEvent> out;
  platform::KeyEvent ev;
  while (d.pop(ev)) out.push_back(ev);
  return out;
}

inline int keys_target(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 512) return 0;
  std::uint32_t cuts = data[0] | data[1] << 8;  // chooses where the bytes are split
  std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  platform::KeyDecoder whole;
  whole.feed(bytes, 0);
  whole.advance(1'000'000);
  std::vector<platform::KeyEvent> a = drain(whole);

  platform::KeyDecoder split;
  std::int64_t t = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    cuts = cuts * 1103515245u + 12345u;
    std::size_t n = 1 + (cuts >> 16) % 7;
    split.feed(std::string_view(bytes).substr(i, n), t);
    i += n;
    if (i - n > 0 && (cuts >> 8) % 2) ++t;  // some pieces at the same moment, some 1 ms later
  }
  split.advance(t + 1'000'000);
  std::vector<platform::KeyEvent> b = drain(split);
  FUZZ_CHECK(a == b);

  // CSI, parameter bytes, intermediates, a final byte, then text.
  std::string seq = "\x1b[";
  for (std::size_t i = 0; i + 1 < bytes.size() && i < 12; ++i) seq += char(0x30 + (bytes[i] & 0x0F));
  if (cuts & 1) seq += char(0x20 + (cuts >> 4 & 0x0F));
  seq += char(0x40 + (bytes.empty() ? 0 : std::uint8_t(bytes.back()) % 0x3F));
  if (seq.ends_with("200~")) return 0;  // the start of a bracketed paste: what follows is pasted
  platform::KeyDecoder d;
  d.feed(seq + "xyz", 0);
  d.advance(1'000'000);
  std::vector<platform::KeyEvent> c = drain(d);
  FUZZ_CHECK(c.size() >= 3);
  for (int i = 0; i < 3; ++i) {
    const platform::KeyEvent& ev = c[c.size() - 3 + std::size_t(i)];
    FUZZ_CHECK(ev.kind == platform::KeyEvent::Key && ev.code == "xyz"[i]);
  }
  return 0;
}

}  // namespace fuzz
