// The update-form protocol shared by every form that adds, changes or deletes one record: a table
// puts the record in the file's record buffer, sets ACTION (1 add, 2 change, 3 delete) and calls the
// form; the form shows the record, lets the user edit it or confirm the delete, and saves it with
// the collision check against other stations. ACTION is 0 afterwards when the work was done and as
// it came when the user backed out. Nothing is held while the user edits: only a save holds the
// record, from the re-read to the write (or to the release on a collision). A change of a record
// that another station deleted meanwhile adds it back; a delete of one ends as done, silently.
//
// A form is its screen plus an UpdateForm: field 1 the first field (a pass-through: Esc backing up
// into it leaves), fields 2 .. last_field - 1 the data fields, last_field a pass-through whose
// completion saves, delete_field a pause field at the same place that waits for the delete's
// confirmation, and optionally a 30-cell message line.
#pragma once

#include <span>
#include <string_view>

#include "app/program.h"
#include "data/records.h"
#include "screen/definition.h"
#include "screen/var.h"

namespace app {

struct UpdateForm {
  const screen::Screen& screen;
  data::RecordFile& (data::Station::*file)();  // &data::Station::BBS ...
  int last_field;
  int delete_field;
  int message_item = -1;  // item index of the message line in the screen's table; -1 none
  // The STOP box text after an unexpected store error names the work, by ACTION Add, Change, Delete.
  std::string_view adding, changing, deleting;
  // The form's own check when a data field has completed (completed_field tells which); it may set
  // MESSAGE, select a field and beep. The next pass shows the message.
  void (*check)(Program& p) = nullptr;
};

// Runs the form on the station's file, with `vars` as the screen's slots.
void run_update_form(Program& p, const UpdateForm& form, std::span<const screen::VarRef> vars);

// A screen variable over a field of a record buffer.
screen::VarRef bind(data::RecordFile& f, const data::Field& field);

// MESSAGE = text, padded with blanks or cut to its 30 characters.
void set_message(Program& p, std::string_view text);

}  // namespace app
