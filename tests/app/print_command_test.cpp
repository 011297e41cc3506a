// A print command that takes its time: while it runs the print window says so; Esc, Ctrl-C or the
// time-out stop it (SIGTERM, then SIGKILL after 2 s for one that ignores it) and the window says it
// was stopped; one that ends at once is reported as before. The report file is kept in every case,
// and keys typed meanwhile wait for the window that follows. All on the fake clock.
#include <gtest/gtest.h>

#include "app/procedures.h"
#include "tests/app/ledger_fixture.h"

namespace reports_test {
namespace {

namespace key = platform::key;
using forms_test::TestStation;

class PrintCommandTest : public ReportsTest {
 protected:
  void SetUp() override {
    s = open_station();
    printer.command = "sleep 600";
    command.clock = &clock_.fake;
    printer.job = &command;
  }
  // The running window, then `act`, then the outcome window showing `outcome`, closed by Enter. What
  // the windows showed is taken at every flush (the script's keys are all read by then).
  void print_expecting(const std::function<void()>& act, const std::string& outcome) {
    bool running = false, stopped = false;
    s->console.on_flush = [&](const platform::Video&) {
      if (!running && on_screen(*s, "PRINTING")) {
        running = on_screen(*s, "Report in USERS.PRN") &&
                  on_screen(*s, "Printing with sleep 600 ... Esc stops it") &&
                  !on_screen(*s, "Press any key");
        started = now_ms();
      }
      stopped = stopped || (on_screen(*s, outcome) && on_screen(*s, "Report in USERS.PRN"));
    };
    act();
    s->console.push(key::Enter);
    app::USRRPT(s->program);
    s->console.on_flush = nullptr;
    EXPECT_TRUE(running);
    EXPECT_TRUE(stopped) << outcome;
    EXPECT_TRUE(s->console.empty());
    ASSERT_EQ(printer.jobs.size(), 1u);  // the report was written before the command ran
    EXPECT_FALSE(s->console.ctrl_break());
  }

  std::unique_ptr<TestStation> s;
  fakes::FakePrintCommand command;
  std::int64_t started = 0;
};

TEST_F(PrintCommandTest, EscStopsItWithSigterm) {
  print_expecting([&] { s->console.push(key::Esc); }, "Stopped (Esc): sleep 600");
  EXPECT_EQ(command.terms, 1);
  EXPECT_EQ(command.kills, 0);
  EXPECT_EQ(command.ended_at, started);
}

TEST_F(PrintCommandTest, CtrlCStopsItAndIsNoBreakOfTheProgram) {
  print_expecting([&] { s->console.push_ctrl_break(); }, "Stopped (Ctrl-C): sleep 600");
  EXPECT_EQ(command.terms, 1);
}

TEST_F(PrintCommandTest, TimeOutStopsIt) {
  printer.timeout = 60;
  print_expecting([] {}, "Stopped after 60 s: sleep 600");
  EXPECT_EQ(command.terms, 1);
  EXPECT_GE(command.ended_at - started, 60'000);
  EXPECT_LT(command.ended_at - started, 60'200);
}

TEST_F(PrintCommandTest, OneThatIgnoresSigtermIsKilledTwoSecondsLater) {
  command.ignores_term = true;
  print_expecting([&] { s->console.push(key::Esc); }, "Stopped (Esc): sleep 600");
  EXPECT_EQ(command.terms, 1);
  EXPECT_EQ(command.kills, 1);
  EXPECT_GE(command.ended_at - started, 2'000);
  EXPECT_LT(command.ended_at - started, 2'200);
}

TEST_F(PrintCommandTest, OneThatEndsAtOnceIsSentAsBefore) {
  command.runs_ms = 0;
  s->console.check([&] { EXPECT_TRUE(on_screen(*s, "Sent to: sleep 600")); });
  s->console.push(key::Enter);
  app::USRRPT(s->program);
  EXPECT_TRUE(s->console.empty());
  EXPECT_EQ(command.terms, 0);
}

// Enter typed while the command runs is not lost: it closes the window once the command is done.
TEST_F(PrintCommandTest, KeysTypedMeanwhileWaitForTheWindowAfter) {
  command.runs_ms = 300;
  s->console.push(key::Enter);
  const std::int64_t t0 = now_ms();
  app::USRRPT(s->program);
  EXPECT_TRUE(s->console.empty());
  EXPECT_EQ(command.terms, 0);
  EXPECT_EQ(command.ended_at - t0, 300);
}

}  // namespace
}  // namespace reports_test
