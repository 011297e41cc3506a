// USER_UPD: the full form for one user, all fifteen fields of the record, called by the users
// table to add, change or delete a user. The first name comes before the last name on the form,
// although the key orders by last name first.
#include "app/forms.h"
#include "app/update_form.h"
#include "screen/box.h"

namespace app {

namespace {

using namespace screen;
namespace bbs = data::bbs;

// Slots of the bound variables, in field order.
enum Slot : std::int8_t {
  // Each value is an index into the vars array of USER_UPD, so the two orders must stay the same.
  // The form's field number is the slot plus 2, since slots start at 0 and field 1 is the
  // pass-through: kZip is slot 6 and field 8.
  kFname,
  kLname,
  kAddr1,
  kAddr2,
  kCity,
  kState,
  kZip,
  kHomenum,
  kOthernum,
  kSysop,
  kBbsname,
  kBbsnum,
  kSeclvl,
  kFirstcall,
  kSubdate,
  // Not a slot but their number, 15, which sizes the vars array.
  kSlots
};

// Shared by the home, other and BBS numbers, so a change here alters all three.
constexpr Picture kPhone = Picture::phone();

// Only the pass-throughs, the form fields and the pause are numbered as fields, in the order they
// stand here; the texts do not count. For a delete the form jumps from field 1 to field 18, and
// Enter there selects field 17, whose completion saves.
constexpr Item kOwnItems[] = {
    form_text(2, 21, "  EDIT  USER  FORM  ", 0x0E),
    form_text(6, 4, " First Name", 0x1E),
    form_text(7, 5, " Last Name", 0x1E),
    form_text(8, 8, "   Addr", 0x1E),
    form_text(9, 8, "   Addr", 0x1E),
    form_text(10, 8, "   City", 0x1E),
    form_text(11, 8, "  State", 0x1E),
    form_text(6, 16, ":"),
    form_text(7, 16, ":"),
    form_text(8, 16, ":"),
    form_text(9, 16, ":"),
    form_text(10, 16, ":"),
    form_text(11, 16, ":"),
    form_text(13, 16, ":"),
    form_text(14, 16, ":"),
    form_text(11, 23, "Zip ", 0x1E),
    form_text(11, 27, ":", 0x1F),
    form_text(13, 5, "Home Phone", 0x1E),
    form_text(14, 9, " Other ", 0x1E),
    form_text(16, 6, "   Sysop? : ", 0x1E),
    form_text(17, 4, "   BBS Name", 0x1E),
    form_text(17, 16, ":", 0x1E),
    form_text(18, 16, ":", 0x1E),
    form_text(18, 5, "BBS Number", 0x1E),
    form_text(20, 6, " Security Level :", 0x0E),
    form_text(20, 33, " First Call :", 0x0E),
    form_text(21, 30, " Subscript Ends:", 0x0E),
    form_text(24, 17, "ESC=Backup   CNTRL-ENTER=Save", 0x1B),
    form_pass_through(4, 45),  // 1: first field
    form_field(6, 18, Picture::text(20), kFname),
    form_field(7, 18, Picture::text(20), kLname),
    form_field(8, 18, Picture::text(30), kAddr1),
    form_field(9, 18, Picture::text(30), kAddr2),
    form_field(10, 18, Picture::text(20), kCity),
    form_field(11, 18, Picture::text(2), kState),
    form_field(11, 29, Picture::number(6), kZip),
    form_field(13, 18, kPhone, kHomenum),
    form_field(14, 18, kPhone, kOthernum),
    form_field(16, 18, Picture::text(1), kSysop),
    form_field(17, 18, Picture::text(35), kBbsname),
    form_field(18, 18, kPhone, kBbsnum),
    form_field(20, 24, Picture::number(6), kSeclvl),
    form_field(20, 47, Picture::date(), kFirstcall),
    form_field(21, 47, Picture::date(), kSubdate),
    form_pass_through(21, 55),                               // 17: last field
    {.kind = Pause, .row = 21, .col = 55, .inherit = true},  // 18: delete field

};
constexpr auto kItems = join(form_frame<60>(25, 0x1F), kOwnItems);

constexpr Screen kUserUpd{.rows = 25, .cols = 60, .hue = 0x1F, .items = kItems};
// Eighteen is the first pass-through, fifteen data fields, the last pass-through and the pause. A
// data field added or removed moves last_field and delete_field in kForm as well as the numbers in
// these assertions.
static_assert(valid(kUserUpd) && field_count(kItems) == 18);
static_assert(kItems[field_item(kItems, 2)].var == kFname && kItems[field_item(kItems, 16)].var == kSubdate);

// With no check given, a completed data field simply leads on to the next pass. The three work
// texts end the STOP box message, which is cut to 32 characters: after "Error: RECORD NOT
// AVAILABLE " only four remain, so "Deleting from BBSUSERS" shows as "Dele".
constexpr UpdateForm kForm{.screen = kUserUpd,
                           .file = &data::Station::BBS,
                           .last_field = 17,
                           .delete_field = 18,
                           .message_item = kFormMessageItem,
                           .adding = "Adding to BBSUSERS",
                           .changing = "Changing BBSUSERS",
                           .deleting = "Deleting from BBSUSERS"};

}  // namespace

void USER_UPD(Program& p) {
  data::RecordFile& f = p.station.BBS();
  // Each reference points into the record buffer itself, so what the user enters lands in the
  // bytes that the save writes. When a collision re-reads the record, the same references show the
  // other station's values. The buffer must therefore stay in place while the form is open.
  const VarRef vars[kSlots] = {bind(f, bbs::FNAME),  bind(f, bbs::LNAME),     bind(f, bbs::ADDR1),
                               bind(f, bbs::ADDR2),  bind(f, bbs::CITY),      bind(f, bbs::STATE),
                               bind(f, bbs::ZIP),    bind(f, bbs::HOMENUM),   bind(f, bbs::OTHERNUM),
                               bind(f, bbs::SYSOP),  bind(f, bbs::BBSNAME),   bind(f, bbs::BBSNUM),
                               bind(f, bbs::SECLVL), bind(f, bbs::FIRSTCALL), bind(f, bbs::SUBDATE)};
  // vars is a local array passed as a span; that holds because the call returns only after the
  // form has closed.
  run_update_form(p, kForm, vars);
}

}  // namespace app
