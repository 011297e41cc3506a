// A printer for tests: keeps every printout in memory, dates them with a fixed day, and fails on
// request as the real one does when its print command fails.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/printer.h"

namespace fakes {

class FakePrinter final : public platform::Printer {
 public:
  struct Job {
    std::string name, text;
  };

  platform::PrintDate today() override { return date; }
  platform::PrintOutcome print(const std::string& name, std::string_view text) override {
    if (on_print) on_print();
    jobs.push_back({name, std::string(text)});
    platform::PrintOutcome out;
    out.file = name;
    out.file_written = true;
    out.command = command;
    out.error = fail_with;
    return out;
  }

  platform::PrintDate date{1994, 3, 7};
  std::string command;    // reported as the command run
  std::string fail_with;  // non-empty: every printout fails with this text
  std::vector<Job> jobs;
  std::function<void()> on_print;  // runs as each printout starts
};

}  // namespace fakes
