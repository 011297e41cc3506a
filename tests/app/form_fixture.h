// Two stations with the three record files shared, and the steps a table takes before it calls a
// form: the record in the buffer (re-read by its number for a change or delete, cleared for an add
// with no current record) and ACTION set.
#pragma once

#include <string>

#include "app/forms.h"
#include "app/g_openfiles.h"
#include "data/records.h"
#include "screen/text.h"
#include "tests/app/app_station.h"

namespace forms_test {

namespace bbs = data::bbs;
namespace prg = data::prg;

// Screen positions of the forms opened over the blank screen that follows the start-up: USER_UPD
// at row 1, column 11; PRG_UPD at row 2, column 12.
constexpr int kUserTop = 1, kUserLeft = 11;
constexpr int kPrgTop = 2, kPrgLeft = 12;

class FormTest : public StationsTest {
 protected:
  FormTest() {
    app::G_OPENFILES(a->program);
    app::G_OPENFILES(b->program);
    app::G_OPENFILES(reader->program);
  }

  static std::string text(data::RecordFile& f, const data::Field& fld) {
    return std::string(screen::trim_blanks(fld.text(f.data())));
  }

  // Adds a user through station s; gives its record number.
  static std::int64_t add_user(TestStation& s, const std::string& last, const std::string& first,
                               const std::string& city = "") {
    data::Station& st = s.store();
    data::RecordFile& f = st.BBS();
    st.CLEAR(f);
    bbs::LNAME.set_text(f.data(), last);
    bbs::FNAME.set_text(f.data(), first);
    bbs::CITY.set_text(f.data(), city);
    st.ADD(f);
    EXPECT_EQ(st.ERRORCODE(), 0);
    return st.POINTER(f);
  }

  static std::int64_t add_program(TestStation& s, const std::string& name, std::int64_t size = 0) {
    data::Station& st = s.store();
    data::RecordFile& f = st.PRG();
    st.CLEAR(f);
    prg::PROGNAME.set_text(f.data(), name);
    prg::FILESIZE.set_number(f.data(), size);
    st.ADD(f);
    EXPECT_EQ(st.ERRORCODE(), 0);
    return st.POINTER(f);
  }

  // The table's side of a change or delete: the record re-read by its number, ACTION set.
  static void prepare(TestStation& s, data::RecordFile& f, std::int64_t record, int action) {
    s.store().GET(f, record);
    ASSERT_EQ(s.store().ERRORCODE(), 0);
    s.program.ACTION = std::int16_t(action);
  }
  // The table's side of an add: a cleared record and no current record.
  static void prepare_add(TestStation& s, data::RecordFile& f) {
    s.store().GET(f, 0);
    s.store().CLEAR(f);
    s.program.ACTION = 1;
  }

  // The record as another station reads it now; empty when it is gone.
  std::string stored(data::RecordFile& (data::Station::*file)(), std::int64_t record,
                     const data::Field& fld) {
    data::Station& st = reader->store();
    data::RecordFile& f = (st.*file)();
    st.GET(f, record);
    if (st.ERRORCODE() != 0) return "";
    return text(f, fld);
  }
  int count(data::RecordFile& (data::Station::*file)()) {
    data::Station& st = reader->store();
    data::RecordFile& f = (st.*file)();
    int n = 0;
    st.SET(f);
    for (st.NEXT(f); st.ERRORCODE() == 0; st.NEXT(f)) ++n;
    return n;
  }

  // The message line's 30 cells.
  std::string user_message() { return a->row(kUserTop + 3, kUserLeft + 14, 30); }
  std::string prg_message() { return a->row(kPrgTop + 3, kPrgLeft + 14, 30); }
  // Where the cursor stands, relative to the form's window.
  std::pair<int, int> cursor_in(int top, int left) {
    const platform::Cursor& c = a->video().cursor;
    return {c.visible ? c.row - top + 1 : 0, c.col - left + 1};
  }

  std::unique_ptr<TestStation> a = station();       // the station whose form runs
  std::unique_ptr<TestStation> b = station();       // the other station
  std::unique_ptr<TestStation> reader = station();  // looks at the files afterwards
};

}  // namespace forms_test
