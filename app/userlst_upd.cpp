// USERLST_UPD: the user list's form, without data fields and without a message line. It stores the
// record that the list put in the record buffer, as it stands, with the collision check of every
// form: an add or a change is saved at once without reading a key; a delete waits on the delete
// field for Enter. Its window is a blue-on-blue notch beside the list row that called it.
#include "app/forms.h"
#include "app/update_form.h"
#include "screen/box.h"

namespace app {

namespace {

using namespace screen;

constexpr char kNotch[] = {cp437::kBottomLeft, cp437::kBottomRight};

// The fields stand just right of the window's two cells.
constexpr Item kItems[] = {
    form_text(1, 1, std::string_view(kNotch, 2), 0x11),
    form_pass_through(1, 3),                               // 1: first field
    form_pass_through(1, 3),                               // 2: last field
    {.kind = Pause, .row = 1, .col = 3, .inherit = true},  // 3: delete field
};

constexpr Screen kUserlstUpd{.rows = 1, .cols = 2, .hue = 0x11, .items = kItems};
static_assert(field_count(kItems) == 3);

// A collision selects field 2, here the last field, so the next pass saves again at once: the
// record as the other station stored it is written back unchanged, or deleted.
constexpr UpdateForm kForm{.screen = kUserlstUpd,
                           .file = &data::Station::BBS,
                           .last_field = 2,
                           .delete_field = 3,
                           .adding = "Adding to BBSUSERS",
                           .changing = "Changing BBSUSERS",
                           .deleting = "Deleting from BBSUSERS"};

}  // namespace

void USERLST_UPD(Program& p) { run_update_form(p, kForm, {}); }

}  // namespace app
