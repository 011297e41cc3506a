// The speaker: a tone of a frequency for a time. The terminal version writes BEL.
#pragma once

namespace platform {

class Speaker {
 public:
  virtual ~Speaker() = default;
  // frequency in Hz, duration in hundredths of a second.
  virtual void tone(int frequency, int hundredths) = 0;
};

}  // namespace platform
