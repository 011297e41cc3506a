// The real program's start-up in tmux: the record files created on the first start, a missing
// key file rebuilt, and damaged files that keep the start in the STOP box until Esc.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

std::map<std::string, std::string> record_files(const Folder& f) {
  std::map<std::string, std::string> m;
  for (const char* n : kRecordFiles) m[n] = f.read(n);
  return m;
}

// Three users added out of order through the users table, then the program ended.
void three_users(const Folder& f) {
  Tmux t(f.here());
  ASSERT_TRUE(to_main(t));
  ASSERT_TRUE(to_usredit(t));
  ASSERT_TRUE(add_users(t, {{"Al", "Jones"}, {"Bo", "Adams"}, {"Cy", "Smith"}})) << dump(t);
  t.bytes("\x1b[27;5u");  // Ctrl-Esc: out of the table
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return users_item(p) == 2; })) << dump(t);
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 1; }));
  leave_from_main(t);
}

TEST(Startup, FirstStartCreatesTheRecordFilesAndTheNextStartKeepsThem) {
  Folder f;
  {
    Tmux t(f.here());
    ASSERT_TRUE(to_main(t)) << dump(t);
    for (const char* n : kRecordFiles) EXPECT_TRUE(fs::exists(f.path / n)) << n;
    EXPECT_FALSE(t.pane().contains("SHARING FILE")) << "the status line is blanked";
    leave_from_main(t);
  }
  const auto before = record_files(f);
  Tmux t(f.here());
  ASSERT_TRUE(to_main(t)) << dump(t);
  leave_from_main(t);
  EXPECT_EQ(record_files(f), before) << "an empty start changes no record file";
}

TEST(Startup, MissingUsersKeyFileIsRebuiltWithTheUsersInKeyOrder) {
  Folder f;
  ASSERT_NO_FATAL_FAILURE(three_users(f));
  const std::string data = f.read("BBSUSERS.DAT");
  ASSERT_TRUE(fs::remove(f.path / "BBSUSERS.K01"));
  Tmux t(f.here());
  ASSERT_TRUE(to_main(t)) << dump(t);
  EXPECT_TRUE(fs::exists(f.path / "BBSUSERS.K01"));
  EXPECT_FALSE(t.pane().contains("REBUILDING KEY FILES")) << "row 25 is blanked after the rebuild";
  ASSERT_TRUE(to_user_list(t)) << dump(t);
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return list_lasts(p).size() == 3; })) << dump(t);
  EXPECT_EQ(list_lasts(t.pane()), (std::vector<std::string>{"ADAMS", "JONES", "SMITH"}));
  t.bytes("\x1b[27;5u");
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return users_item(p) == 1; }));
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 1; }));
  leave_from_main(t);
  EXPECT_EQ(f.read("BBSUSERS.DAT").size(), data.size()) << "the rebuild adds no user";
}

// A damaged file stops the start: the STOP box with the "Cannot Share" message cut to 46
// characters, again after Enter; Esc ends with status 0 and leaves every record file as it was.
struct Damage {
  const char* what;
  const char* file;  // the damaged file's data file, as the message names it
  std::function<void(Folder&)> harm;
  std::vector<std::string> texts;  // what the message line may read after the file name
};

TEST(Startup, DamagedFilesKeepTheStartInTheStopBox) {
  const Damage kDamages[] = {
      {"garbage in BBSPRGMS.K01",
       "BBSPRGMS.DAT",
       [](Folder& f) { f.write("BBSPRGMS.K01", std::string(3000, 'x')); },
       {"INVALID KE"}},
      // Cut inside its header, with no log beside it that could make it whole again (a log that
      // still holds the file's pages restores it, which is recovery, not damage).
      {"truncated BBSUSERS.DAT",
       "BBSUSERS.DAT",
       [](Folder& f) {
         f.write("BBSUSERS.DAT", f.read("BBSUSERS.DAT").substr(0, 300));
         fs::remove(f.path / "BBSUSERS.WAL");
       },
       {"INVALID DA", "DATA FILE"}},
      {"BBSUSERS.DAT holding the catalogue's file",
       "BBSUSERS.DAT",
       [](Folder& f) { f.write("BBSUSERS.DAT", f.read("BBSPRGMS.DAT")); },
       {"INVALID DA", "DATA FILE"}},
  };
  Folder users;
  ASSERT_NO_FATAL_FAILURE(three_users(users));
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    Folder f;
    fs::copy(users.path, f.path);
    d.harm(f);
    const auto before = record_files(f);
    Tmux t(f.here());
    ASSERT_TRUE(wait_pane(t, stop_shows)) << dump(t);
    const std::string prefix = std::string("'Cannot Share ") + d.file + " - Error: ";
    const auto shown_right = [&](const Pane& p) {
      const std::string m = stop_message(p);
      bool ok = false;
      for (const std::string& text : d.texts) ok = ok || m == prefix + text;
      return ok;
    };
    EXPECT_TRUE(shown_right(t.pane())) << stop_message(t.pane());
    EXPECT_FALSE(t.pane().contains("MAIN  MENU"));
    // The status line still names the file being shared, centred, white on black.
    const std::string status = std::string("SHARING FILE: ") + d.file;
    EXPECT_EQ(trimmed(t.pane().text(25, 1, 80)), std::string((80 - status.size()) / 2, ' ') + status);
    EXPECT_EQ(t.pane().attr(25, 28), 0x07);
    t.keys({"Enter"});
    EXPECT_FALSE(t.wait_exit(300).has_value());
    EXPECT_TRUE(wait_pane(t, [&](const Pane& p) { return stop_shows(p) && shown_right(p); })) << dump(t);
    t.keys({"Escape"});
    EXPECT_EQ(t.wait_exit(), 0) << dump(t);
    EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag}"), "0 1");
    EXPECT_TRUE(record_files(f) == before) << "record files changed";
  }
}

// Two stations started at the same moment in an empty folder: they take turns creating each file,
// the second finds the first's file complete and keeps it, and both reach the title.
TEST(Startup, TwoStationsStartingTogetherInAnEmptyFolderBothStart) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    Folder f;
    Tmux a(f.here()), b(f.here());
    for (Tmux* t : {&a, &b}) {
      EXPECT_TRUE(wait_pane(*t, [](const Pane& p) { return title_shows(p) || stop_shows(p); })) << dump(*t);
      EXPECT_FALSE(stop_shows(t->pane())) << dump(*t);
    }
  }
}

}  // namespace
