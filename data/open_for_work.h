// How a record file is made ready for work at start-up, and by the tools that add records: shared;
// a missing data file created (with empty key files) and shared; missing key files rebuilt from the
// data file with the file opened alone, then shared. The program's start-up shows each step on its
// status line and tests Ctrl-Break at each decision through OpenSteps; the tools run it plainly.
#pragma once

#include "data/station.h"

namespace data {

class OpenSteps {
 public:
  virtual ~OpenSteps() = default;
  // Every decision passes through here (the program tests Ctrl-Break at each).
  virtual bool when(bool condition) { return condition; }
  // The key files are about to be rebuilt, and the file was closed to be opened alone.
  virtual void rebuilding() {}
  // BUILD is done (before the file is shared again), and the file is shared after the rebuild.
  virtual void built() {}
  virtual void shared_after_build() {}
};

enum class OpenOutcome {
  Shared,        // the file is open for shared use
  CannotShare,   // SHARE (or the OPEN for a rebuild) failed; ERRORCODE tells why
  CannotCreate,  // CREATE failed; ERRORCODE tells why
};

// SHARE; on a missing key file (46) CLOSE, OPEN and (on 0 or 46) BUILD, CLOSE, SHARE; on a missing
// data file (2) CREATE, CLOSE, SHARE.
// A failure inside BUILD halts, as BUILD always does.
OpenOutcome share_for_work(Station& s, RecordFile& f, OpenSteps& steps);
inline OpenOutcome share_for_work(Station& s, RecordFile& f) {
  OpenSteps plain;
  return share_for_work(s, f, plain);
}

}  // namespace data
