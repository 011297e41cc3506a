#include "app/update_form.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/stop.h"
#include "screen/text.h"

namespace app {

namespace key = platform::key;
using screen::here;
using screen::when;

namespace {

constexpr int kFirstField = 1;
constexpr int kFirstDataField = 2;
constexpr std::size_t kErrorTextLength = 32;

enum class Saved { Done, Again };

class Form {
 public:
  Form(Program& p, const UpdateForm& def, std::span<const screen::VarRef> vars)
      : p_(p),
        ui_(p.ui),
        s_(p.station),
        f_((p.station.*def.file)()),
        def_(def),
        window_(ui_.open_screen(def.screen, vars)) {}

  void run() {
    ui_.hide_cursor();
    SAVE_RECORD_ = f_.buffer;
    DO_ACTION_ = p_.ACTION;
    ui_.display_fields();
    SAVE_POINTER_ = when(ui_, DO_ACTION_ == action::Add) ? 0 : s_.POINTER(f_);
    while (when(ui_, true)) {
      show_message();
      ui_.alert_turn_keys();
      ui_.run_fields();
      if (when(ui_, ui_.last_key == key::CtrlEsc)) return;
      set_message_by_action();
      const int field = ui_.completed_field();
      if (when(ui_, ui_.last_key == key::CtrlEnter && field != def_.delete_field)) {
        // The interrupted field's text is stored too; completion mode then runs the remaining
        // fields one per pass up to the last field.
        ui_.update_fields();
        ui_.select_field(here());
        ui_.complete_screen();
        continue;
      }
      if (when(ui_, field == kFirstField)) {
        if (when(ui_, ui_.last_key == key::Esc)) return;
        if (when(ui_, p_.ACTION == action::Delete)) ui_.select_field(def_.delete_field);
      } else if (when(ui_, field == def_.last_field)) {
        if (when(ui_, save() == Saved::Done)) return;
      } else if (when(ui_, field == def_.delete_field)) {
        if (when(ui_, ui_.last_key == key::Enter || ui_.last_key == key::CtrlEnter))
          ui_.select_field(def_.last_field);
        else
          ui_.sound_beep();
      } else if (when(ui_, def_.check != nullptr)) {
        def_.check(p_);
      }
    }
  }

 private:
  // MESSAGE centred, then copied to the message line, except while completion mode passes through
  // the fields after Ctrl-Enter (the line is not redrawn at every field).
  void show_message() {
    const std::string c =
        screen::centred(screen::trim_blanks({p_.MESSAGE, sizeof p_.MESSAGE}), int(sizeof p_.MESSAGE));
    std::copy(c.begin(), c.end(), p_.MESSAGE);
    if (when(ui_, def_.message_item < 0)) return;
    const int done = ui_.completed_field();
    if (when(ui_, ui_.last_key == 0 && done > kFirstField && ui_.top().current > done)) return;
    ui_.assign(def_.message_item, std::string_view(p_.MESSAGE, sizeof p_.MESSAGE));
  }

  void set_message_by_action() {
    switch (when(ui_, p_.ACTION)) {
      case action::Add:
        set_message(p_, "Record will be Added");
        break;
      case action::Change:
        set_message(p_, "Record will be Changed");
        break;
      case action::Delete:
        set_message(p_, "Press Enter to Delete");
        break;
      default:
        break;
    }
  }

  void put_buffer(const std::vector<std::uint8_t>& rec) {
    std::copy(rec.begin(), rec.end(), f_.buffer.begin());
  }

  Saved save() {
    if (when(ui_, ui_.last_key == 0))
      ui_.select_field(here());  // completion mode off: a failed save edits on
    if (when(ui_, p_.ACTION == action::Change || p_.ACTION == action::Delete)) {
      EDIT_RECORD_ = f_.buffer;
      s_.HOLD(f_, 0.1);  // rounds to no wait at all
      s_.GET(f_, SAVE_POINTER_);
      if (when(ui_, data::is_held(s_.error_code()))) {
        // Another station holds it: wait, without a message, until it is let go or the
        // abandoned-hold time has passed and the store takes the abandoned hold over.
        s_.HOLDBREAK(data::kAbandonedHoldSeconds);
        s_.HOLD(f_);
        s_.GET(f_, SAVE_POINTER_);
        s_.HOLDBREAK();
      }
      if (when(ui_, data::is_not_found(s_.error_code()))) {
        // Gone meanwhile. A change adds the edited record as a new one. A delete has nothing left
        // to do: the record is gone as the user wanted, so the form ends as done, silently, and
        // does not call DELETE (which would only be refused with "RECORD NOT AVAILABLE" for want
        // of a current record and put that in the STOP box).
        if (when(ui_, DO_ACTION_ == action::Change)) {
          DO_ACTION_ = action::Add;
        } else {
          s_.RELEASE(f_);
          p_.ACTION = action::Done;
          return Saved::Done;
        }
      } else if (when(ui_, f_.buffer != SAVE_RECORD_)) {
        // Another station changed it since the form opened: the user's edits are dropped and the
        // stored record is shown, to be edited again from the first data field.
        set_message(p_, "CHANGED BY ANOTHER STATION");
        ui_.select_field(kFirstDataField);
        ui_.sound_beep();
        s_.RELEASE(f_);
        SAVE_RECORD_ = f_.buffer;
        ui_.display_fields();
        return Saved::Again;
      }
      put_buffer(EDIT_RECORD_);
    }
    switch (when(ui_, DO_ACTION_)) {
      case action::Add:
        s_.ADD(f_);
        break;
      case action::Change:
        s_.PUT(f_);
        break;
      case action::Delete:
        s_.DELETE(f_);
        break;
      default:
        break;
    }
    if (when(ui_, data::is_duplicate(s_.error_code()))) {
      set_message(p_, s_.ERROR());
      ui_.select_field(kFirstDataField);
      if (when(ui_, p_.ACTION == action::Change)) s_.RELEASE(f_);
      return Saved::Again;
    }
    if (when(ui_, !s_.ERROR().empty())) {
      const std::string_view work = p_.ACTION == action::Add      ? def_.adding
                                    : p_.ACTION == action::Change ? def_.changing
                                                                  : def_.deleting;
      std::string text = "Error: " + s_.ERROR() + " " + std::string(work);
      text.resize(std::min(text.size(), kErrorTextLength));
      screen::stop(ui_, text);
    }
    p_.ACTION = action::Done;
    return Saved::Done;
  }

  Program& p_;
  screen::Ui& ui_;
  data::Station& s_;
  data::RecordFile& f_;
  const UpdateForm& def_;
  screen::WindowGuard window_;
  std::vector<std::uint8_t> SAVE_RECORD_, EDIT_RECORD_;
  std::int64_t SAVE_POINTER_ = 0;
  int DO_ACTION_ = 0;
};

}  // namespace

void run_update_form(Program& p, const UpdateForm& form, std::span<const screen::VarRef> vars) {
  Form(p, form, vars).run();
}

screen::VarRef bind(data::RecordFile& f, const data::Field& field) {
  std::uint8_t* at = f.data() + field.offset;
  switch (field.type) {
    case data::FieldType::Decimal:
      return screen::VarRef::decimal(at, field.digits - field.decimals, field.decimals);
    case data::FieldType::Long:
      return screen::VarRef::long_int(at);
    case data::FieldType::String:
      break;
  }
  return screen::VarRef::string(at, field.width);
}

void set_message(Program& p, std::string_view text) {
  for (std::size_t i = 0; i < sizeof p.MESSAGE; ++i) p.MESSAGE[i] = i < text.size() ? text[i] : ' ';
}

}  // namespace app
