// The offline check of a folder's record files: each header, every slot, the free chain, every
// key file's tree against the records, and the log. Used by build/orlevan-check and by the tests.
// It only reads; a log tail that a station has not yet replayed counts as a finding.
#pragma once

#include <string>
#include <vector>

#include "data/records.h"
#include "platform/file.h"

namespace data {

struct VerifyReport {
  enum Status { Sound = 0, Damaged = 1, Unreadable = 2 };
  Status status = Sound;
  std::vector<std::string> lines;  // what was found, one finding or summary per line
  void note(Status s, std::string line) {
    if (s > status) status = s;
    lines.push_back(std::move(line));
  }
};

// Checks one record file in folder ("" = current directory); a missing data file is Unreadable.
void verify_file(platform::FileSystem& fs, const std::string& folder, const FileDef& def, VerifyReport& out);
// Checks the three files of the program.
VerifyReport verify_folder(platform::FileSystem& fs, const std::string& folder);

}  // namespace data
