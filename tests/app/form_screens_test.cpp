// The forms' screens exactly as they show: characters and attributes of the whole 25x80 screen,
// compared with tests/app/golden/ (GOLDEN_UPDATE=1 rewrites them; review the diff).
#include <gtest/gtest.h>

#include "screen/dates.h"
#include "tests/app/form_fixture.h"
#include "tests/support/golden.h"

namespace {

namespace key = platform::key;
using namespace forms_test;

// Adds nothing to the base fixture; the name of its own groups these tests. In both of them the
// script of checks and keys is queued before the form is called, because the call returns only
// once the form has been left.
class FormScreenTest : public FormTest {};

TEST_F(FormScreenTest, UserFormShowingAUserToChange) {
  data::Station& st = b->store();
  data::RecordFile& f = st.BBS();
  // Blanks the record buffer first, so that a field not set below shows as empty and not as
  // whatever the buffer held before.
  st.CLEAR(f);
  std::uint8_t* r = f.data();
  bbs::LNAME.set_text(r, "Smith");
  bbs::FNAME.set_text(r, "MARY");
  bbs::ADDR1.set_text(r, "12 HARBOUR ROAD");
  bbs::CITY.set_text(r, "BOSTON");
  bbs::STATE.set_text(r, "MA");
  // Written without the leading zero of 02134, which C++ would read as an octal literal, 1116.
  bbs::ZIP.set_number(r, 2134);
  bbs::HOMENUM.set_number(r, 6175551234);
  bbs::SYSOP.set_text(r, "Y");
  bbs::BBSNAME.set_text(r, "THE SHORE LINE");
  bbs::BBSNUM.set_number(r, 6175550000);
  bbs::SECLVL.set_number(r, 50);
  bbs::FIRSTCALL.set_number(r, screen::day_number(1990, 3, 7));
  st.ADD(f);
  // Station b adds the record and station a shows it, so the form works from what was stored in
  // the file.
  prepare(*a, a->store().BBS(), st.POINTER(f), 2);
  a->console.check([&] { golden::expect_screen(a->video(), "app", "user_upd_change"); });
  a->console.push(key::CtrlEsc);
  app::USER_UPD(a->program);
}

TEST_F(FormScreenTest, ProgramFormForAnAdd) {
  prepare_add(*a, a->store().PRG());
  a->console.check([&] { golden::expect_screen(a->video(), "app", "prg_upd_add"); });
  a->console.push(key::CtrlEsc);
  app::PRG_UPD(a->program);
}

}  // namespace
