// A printer for tests: keeps every printout in memory, dates them with a fixed day, and fails on
// request as the real one does when its print command fails. With `job` set, each printout starts
// a fake print command that runs on the fake clock until it ends by itself or is stopped.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "tests/fakes/fake_clock.h"

namespace fakes {

// A print command on the fake clock: it ends `runs_ms` after its start (never when negative), or
// when stopped (SIGTERM is ignored when `ignores_term`); waiting moves the clock.
struct FakePrintCommand {
  FakeClock* clock = nullptr;
  std::int64_t runs_ms = -1;
  bool ignores_term = false;
  // What happened, for the test to look at.
  int terms = 0, kills = 0;
  std::int64_t ended_at = -1;
};

class FakePrintJob final : public platform::PrintJob {
 public:
  FakePrintJob(FakePrintCommand& c) : c_(c), start_(c.clock->t) {}
  bool wait(int ms) override {
    if (ended()) return true;
    const std::int64_t until = ms < 0 ? -1 : c_.clock->t + ms;
    const std::int64_t end = c_.runs_ms < 0 ? -1 : start_ + c_.runs_ms;
    if (end >= 0 && (until < 0 || end <= until)) {
      c_.clock->t = std::max(c_.clock->t, end);
      c_.ended_at = c_.clock->t;
      return true;
    }
    if (until < 0) return false;  // would wait for ever: the test's command never ends by itself
    c_.clock->t = until;
    return false;
  }
  void stop(bool force) override {
    if (ended()) return;
    force ? ++c_.kills : ++c_.terms;
    if (force || !c_.ignores_term) {
      c_.ended_at = c_.clock->t;
      signal_ = force ? 9 : 15;
    }
  }
  std::string result() override {
    return signal_ ? "fake: ENDED BY SIGNAL " + std::to_string(signal_) : std::string();
  }

 private:
  bool ended() const { return c_.ended_at >= 0; }
  FakePrintCommand& c_;
  std::int64_t start_;
  int signal_ = 0;
};

class FakePrinter final : public platform::Printer {
 public:
  struct Job {
    std::string name, text;
  };

  platform::PrintDate today() override { return date; }
  std::unique_ptr<platform::PrintJob> start(const std::string& name, std::string_view text,
                                            platform::PrintOutcome& out) override {
    if (on_print) on_print();
    jobs.push_back({name, std::string(text)});
    out = {};
    out.file = name;
    out.file_written = true;
    out.command = command;
    out.error = fail_with;
    if (job == nullptr) return nullptr;
    return std::make_unique<FakePrintJob>(*job);
  }
  int timeout_seconds() override { return timeout; }

  platform::PrintDate date{1994, 3, 7};
  std::string command;    // reported as the command run
  std::string fail_with;  // non-empty: every printout fails with this text
  std::vector<Job> jobs;
  std::function<void()> on_print;      // runs as each printout starts
  FakePrintCommand* job = nullptr;     // the print command each printout starts, if any
  int timeout = kDefaultPrintTimeout;  // seconds
};

}  // namespace fakes
