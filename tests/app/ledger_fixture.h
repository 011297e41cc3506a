// Stations over real files with a few records, a fake printer, and helpers to add records.
#pragma once

#include <string>

#include "data/station.h"
#include "screen/dates.h"
#include "tests/app/app_station.h"
#include "tests/fakes/fake_printer.h"

namespace reports_test {

// Finds a text anywhere on the screen.
inline bool on_screen(forms_test::TestStation& s, const std::string& t) {
  // Rows count from 1, and each is searched by itself, so a text that runs over the end of a row
  // is not found.
  for (int r = 1; r <= 25; ++r)
    if (s.row(r).find(t) != std::string::npos) return true;
  return false;
}

// Stations opened here print to the one `printer` member, so a test finds the jobs of them all in
// one place. The add helpers are static and take the store to write through, so a test chooses
// which station adds a record.
class ReportsTest : public forms_test::StationsTest {
 protected:
  // A station with the three files created and shared, printing to `printer`.
  std::unique_ptr<forms_test::TestStation> open_station() {
    auto s = station();
    s->services.printer = &printer;
    data::Station& st = s->store();
    for (data::RecordFile* f : {&st.PHN(), &st.BBS(), &st.PRG()}) {
      // Only a missing file is created, so a second station in the same folder joins the files and
      // records of the first.
      if (!std::filesystem::exists(path(std::string(f->def.file_name)))) st.CREATE(*f);
      st.SHARE(*f);
      EXPECT_EQ(st.ERRORCODE(), 0) << f->def.file_name;
    }
    return s;
  }

  // Fills the station's own record buffer and adds it, so whatever record the buffer held is lost.
  // The pointer is taken before CLEAR, which must therefore blank the buffer in place.
  static void add_user(data::Station& st, const std::string& last, const std::string& first,
                       std::int64_t phone, std::int64_t seclvl, std::int64_t zip = 62704) {
    namespace bbs = data::bbs;
    std::uint8_t* r = st.BBS().data();
    st.CLEAR(st.BBS());
    bbs::LNAME.set_text(r, last);
    bbs::FNAME.set_text(r, first);
    bbs::ADDR1.set_text(r, "12 MAIN ST");
    bbs::CITY.set_text(r, "SPRINGFIELD");
    bbs::STATE.set_text(r, "IL");
    bbs::ZIP.set_number(r, zip);
    bbs::HOMENUM.set_number(r, phone);
    bbs::SYSOP.set_text(r, "N");
    bbs::SECLVL.set_number(r, seclvl);
    bbs::FIRSTCALL.set_number(r, screen::day_number(1993, 4, 1));
    st.ADD(st.BBS());
    EXPECT_EQ(st.ERRORCODE(), 0);
  }

  // The second and third description lines stay as CLEAR left them; only the first and, if given,
  // the fourth are filled.
  static void add_program(data::Station& st, const std::string& name, std::int64_t size,
                          const std::string& d1, const std::string& d4 = "") {
    namespace prg = data::prg;
    std::uint8_t* r = st.PRG().data();
    st.CLEAR(st.PRG());
    prg::PROGNAME.set_text(r, name);
    prg::FILESIZE.set_number(r, size);
    prg::DESCRIPT1.set_text(r, d1);
    prg::DESCRIPT4.set_text(r, d4);
    prg::DRIVEID.set_text(r, "C");
    prg::DIRECTORY.set_text(r, "\\BBS\\FILES");
    prg::MEDIA.set_text(r, "HARD");
    st.ADD(st.PRG());
    EXPECT_EQ(st.ERRORCODE(), 0);
  }

  // With the defaults the bill is unpaid: paid date 0, nothing paid, the whole amount still owed.
  static void add_bill(data::Station& st, std::int32_t bill_date, std::int64_t invoice, std::int64_t billed,
                       std::int32_t paid_date = 0, std::int64_t paid = 0, const std::string& how = "",
                       std::int64_t cheque = 0) {
    namespace phn = data::phn;
    std::uint8_t* r = st.PHN().data();
    st.CLEAR(st.PHN());
    phn::BILLDATE.set_number(r, bill_date);
    phn::INVOICE.set_number(r, invoice);
    phn::BILLAMOUNT.set_number(r, billed);
    phn::PAIDDATE.set_number(r, paid_date);
    phn::AMOUNTPAID.set_number(r, paid);
    // The balance is derived here and never passed in, so it agrees with the two amounts: 5575
    // billed and 3000 paid leave 2575.
    phn::PHONEBAL.set_number(r, billed - paid);
    phn::HOWPAID.set_text(r, how);
    phn::CHECKNUM.set_number(r, cheque);
    st.ADD(st.PHN());
    EXPECT_EQ(st.ERRORCODE(), 0);
  }

  // Bills from November 1993 to February 1994, added out of date order: December's paid in
  // January, January's in part, February's not at all.
  static void add_winter_bills(data::Station& st) {
    using screen::day_number;
    // Balances come to 2575, 0, 3900 and 0, in all 6475, which is 19845 billed less 13370 paid.
    // December has the highest invoice number, so a list by invoice differs from one by date.
    // Changing an amount changes these totals.
    add_bill(st, day_number(1994, 1, 20), 5550001, 5575, day_number(1994, 1, 30), 3000, "CHECK", 1002);
    add_bill(st, day_number(1993, 11, 20), 5550000, 4250, day_number(1993, 11, 28), 4250, "CASH");
    add_bill(st, day_number(1994, 2, 20), 5550002, 3900);
    add_bill(st, day_number(1993, 12, 20), 5559999, 6120, day_number(1994, 1, 5), 6120, "CHECK", 1001);
  }

  // Stations hold only a pointer to it, so it must outlive them. Stations kept in a test body or
  // in a derived fixture are destroyed before it.
  fakes::FakePrinter printer;
};

}  // namespace reports_test
