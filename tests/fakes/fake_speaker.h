// A speaker that records every tone.
#pragma once

#include <vector>

#include "platform/speaker.h"

namespace fakes {

struct Beep {
  int frequency, hundredths;
};

struct FakeSpeaker final : platform::Speaker {
  std::vector<Beep> beeps;
  void tone(int frequency, int hundredths) override { beeps.push_back({frequency, hundredths}); }
  int count() const { return int(beeps.size()); }
};

}  // namespace fakes
