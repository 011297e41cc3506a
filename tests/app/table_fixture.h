// A program on a fresh folder of real files, with the fake clock, speaker and the table console,
// and a scripted stand-in for the update forms: each call of the form runs the next step the test
// queued (add, change, delete, back out), so the tables can be driven without the real forms.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/browse_table.h"
#include "app/program.h"
#include "data/station.h"
#include "platform/keys.h"
#include "screen/colour.h"
#include "tests/app/table_console.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_speaker.h"
#include "tests/support/temp_dir.h"

namespace tables_test {

namespace key = platform::key;

// What the form stand-in saw when it was called.
struct FormCall {
  int action;
  std::string last;  // the record buffer's first key field as the form found it
  std::int64_t pointer;
};

class TableTest : public testing::Test {
 public:
  TableTest();
  ~TableTest() override;

  // ---- the files ----
  // Adds a record directly through the program's station; returns its record number.
  std::int64_t add_user(const std::string& last, const std::string& first = "", std::int64_t phone = 0,
                        std::int64_t level = 0);
  std::int64_t add_program(const std::string& name, std::int64_t size = 0, const std::string& media = "",
                           const std::string& drive = "", const std::string& dir = "");
  // Users "U01" .. "U<n>" (two digits), first names blank.
  void add_users(int n);
  // A second station on the same folder (another machine on the network).
  std::unique_ptr<data::Station> other_station();

  // ---- running a table ----
  // A table with the form stand-in (and, for printing tables, the print stand-in) in place of its
  // own; runs it until it returns (true) or the queued keys run out (false).
  bool run(const app::BrowseTableDef& def);
  app::BrowseTableDef scripted(const app::BrowseTableDef& def);

  // Form steps, run in order by successive form calls.
  void form_adds(const std::string& last, const std::string& first = "");
  void form_changes_to(const std::string& last);
  void form_deletes();
  void form_backs_out();

  // ---- what the screen shows (the last screen: where the bar waited last) ----
  const platform::Video& screen() const { return console.screens.back(); }
  // The rows of the table area, each with runs of blanks squeezed and the ends trimmed.
  std::vector<std::string> rows(const platform::Video& v) const;
  std::vector<std::string> rows() const { return rows(screen()); }
  // First column of each shown row ("U01" ...), empty for a blank row.
  std::vector<std::string> firsts() const;
  // The row (1-based) that the bar highlights, 0 when none.
  int bar_row(const platform::Video& v) const;
  int bar_row() const { return bar_row(screen()); }
  // Text of the window-relative cells.
  std::string text_at(int row, int col, int len) const;

  testsupport::TempDir temp{"tables"};
  std::filesystem::path dir = temp.path();
  fakes::FakeClock clock;
  TableConsole console{clock};
  fakes::FakeSpeaker speaker;
  app::Services services;
  std::unique_ptr<app::Program> program;
  app::Program& p;
  data::Station& st;

  std::deque<std::function<void(app::Program&)>> form_steps;
  std::vector<FormCall> form_calls;
  std::vector<std::string> printed;  // the record buffer's first key field at each printout
  bool stopped = false;

  // Set by run(): where the table's window and area stand.
  const app::BrowseTableDef* def_ = nullptr;
  int top_ = 0, left_ = 0;
};

}  // namespace tables_test
