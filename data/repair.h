// The offline repair of a folder's record files (orlevan-check --repair), with no other station
// working: each file is opened alone, which recovers what the log holds as a start-up would; a
// missing data file is created; missing or damaged key files are rebuilt from a sound data file;
// a damaged data file is salvaged: every record whose slot passes its checks goes into a new data
// file (written aside, synced, renamed into place; the damaged file kept beside it as
// NAME.DAT.damaged), keeping its record number, and its keys are rebuilt. What was lost is named:
// the slots that could not be read and the records dropped for a duplicate unique key.
#pragma once

#include <string>
#include <vector>

#include "data/host.h"

namespace data {

struct RepairReport {
  enum Status { Sound = 0, Lost = 1, NotRun = 2 };
  Status status = Sound;
  std::vector<std::string> lines;  // what was done and found, one line each
  void note(Status s, std::string line) {
    if (s > status) status = s;
    lines.push_back(std::move(line));
  }
};

// Repairs the three files in folder ("" = current directory), then checks the folder. Changes
// nothing when another station has one of the files open (NotRun).
RepairReport repair_folder(StoreHost& host, const std::string& folder);

}  // namespace data
