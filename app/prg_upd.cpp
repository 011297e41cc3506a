// PRG_UPD: the form for one entry of the program catalogue: its file name, size, four lines of
// description and where it is kept. A program name may occur only once: leaving the name field with
// a name that another entry has keeps the cursor there with "CREATES DUPLICATE ENTRY".
#include "app/forms.h"
#include "app/update_form.h"
#include "screen/box.h"

namespace app {

namespace {

using namespace screen;
namespace prg = data::prg;

enum Slot : std::int8_t {
  kProgname,
  kFilesize,
  kDescript1,
  kDescript2,
  kDescript3,
  kDescript4,
  kDriveid,
  kDirectory,
  kMedia,
  kFloppylable,
  kSlots
};

constexpr int kNameField = 2;

constexpr Item kOwnItems[] = {
    form_text(2, 19, "  EDIT  PROGRAM  FORM  ", 0x0E),
    form_text(6, 4, "Prog Name :", 0x1E),
    form_text(7, 4, "File Size :", 0x1E),
    form_text(9, 4, "Description :", 0x1E),
    form_text(14, 4, "Drive Ltr", 0x1E),
    form_text(15, 4, "Directory", 0x1E),
    form_text(16, 4, "    Media", 0x1E),
    form_text(14, 14, ":"),
    form_text(15, 14, ":"),
    form_text(16, 14, ":"),
    form_text(16, 27, "Floppy Label :", 0x1E),
    form_text(20, 16, "ESC=Backup  CNTRL-ENTER=Save", 0x1B),
    form_pass_through(4, 45),  // 1: first field
    form_field(6, 16, Picture::text(11), kProgname),
    form_field(7, 16, Picture::number(9), kFilesize),
    form_field(9, 17, Picture::text(40), kDescript1),
    form_field(10, 17, Picture::text(40), kDescript2),
    form_field(11, 17, Picture::text(40), kDescript3),
    form_field(12, 17, Picture::text(40), kDescript4),
    form_field(14, 15, Picture::text(1), kDriveid),
    form_field(15, 15, Picture::text(20), kDirectory),
    form_field(16, 15, Picture::text(8), kMedia),
    form_field(16, 42, Picture::text(10), kFloppylable),
    form_pass_through(16, 52),                               // 12: last field
    {.kind = Pause, .row = 16, .col = 52, .inherit = true},  // 13: delete field

};
constexpr auto kItems = join(form_frame<58>(21, 0x1F), kOwnItems);

constexpr Screen kPrgUpd{.rows = 21, .cols = 58, .hue = 0x1F, .items = kItems};
static_assert(valid(kPrgUpd) && field_count(kItems) == 13);
static_assert(kItems[field_item(kItems, kNameField)].var == kProgname);

// The name just completed is in the record buffer; the entry being changed is the file's current
// record, which DUPLICATE does not count against itself.
void check_name(Program& p) {
  Ui& ui = p.ui;
  data::Station& s = p.station;
  if (!when(ui, ui.completed_field() == kNameField)) return;
  if (when(ui, s.DUPLICATE(s.key(s.PRG(), prg::PROG_KEY)) == 1)) {
    set_message(p, "CREATES DUPLICATE ENTRY");
    ui.select_field(kNameField);  // also ends completion mode: nothing is saved
    ui.sound_beep();
  }
}

constexpr UpdateForm kForm{.screen = kPrgUpd,
                           .file = &data::Station::PRG,
                           .last_field = 12,
                           .delete_field = 13,
                           .message_item = kFormMessageItem,
                           .adding = "Adding to BBSPRGMS",
                           .changing = "Changing BBSPRGMS",
                           .deleting = "Deleting from BBSPRGMS",
                           .check = &check_name};

}  // namespace

void PRG_UPD(Program& p) {
  data::RecordFile& f = p.station.PRG();
  const VarRef vars[kSlots] = {bind(f, prg::PROGNAME),   bind(f, prg::FILESIZE),  bind(f, prg::DESCRIPT1),
                               bind(f, prg::DESCRIPT2),  bind(f, prg::DESCRIPT3), bind(f, prg::DESCRIPT4),
                               bind(f, prg::DRIVEID),    bind(f, prg::DIRECTORY), bind(f, prg::MEDIA),
                               bind(f, prg::FLOPPYLABLE)};
  run_update_form(p, kForm, vars);
}

}  // namespace app
