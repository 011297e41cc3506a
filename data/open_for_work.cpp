// Making a record file ready for work: share, create or rebuild.
#include "data/open_for_work.h"

namespace data {

OpenOutcome share_for_work(Station& s, RecordFile& f, OpenSteps& steps) {
  s.SHARE(f);
  if (steps.when(s.ERROR().empty())) return OpenOutcome::Shared;
  const Err code = s.error_code();
  if (steps.when(code == Err::KeyFileMustBeRebuilt)) {  // a key file is missing: rebuild them all, with the
                                                        // file to ourselves
    steps.rebuilding();
    s.CLOSE(f);
    s.OPEN(f);
    if (steps.when(s.error_code() != Err::None && s.error_code() != Err::KeyFileMustBeRebuilt))
      return OpenOutcome::CannotShare;
    s.BUILD(f);
    steps.built();
    s.CLOSE(f);
    s.SHARE(f);
    if (steps.when(!s.ERROR().empty())) return OpenOutcome::CannotShare;
    steps.shared_after_build();
    return OpenOutcome::Shared;
  }
  if (steps.when(code == Err::FileNotFound)) {  // no data file: create it with empty key files
    s.CREATE(f);
    if (steps.when(!s.ERROR().empty())) return OpenOutcome::CannotCreate;
    s.CLOSE(f);
    s.SHARE(f);
    if (steps.when(!s.ERROR().empty())) return OpenOutcome::CannotShare;
    return OpenOutcome::Shared;
  }
  return OpenOutcome::CannotShare;
}

}  // namespace data
