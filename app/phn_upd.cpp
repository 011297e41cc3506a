// PHN_UPD: one ledger entry, all eight fields: bill date, invoice number, amount billed, date paid,
// amount paid, balance of the phone account, how it was paid and the cheque number. The form
// follows the update-form protocol of the other forms: optimistic editing, hold and compare at
// save time, "CHANGED BY ANOTHER STATION" on a collision, the STOP box for anything unexpected.
#include "app/phn_upd.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/records.h"
#include "screen/box.h"
#include "screen/stop.h"

namespace app {

namespace key = platform::key;

namespace {

using namespace screen;
namespace phn = data::phn;

constexpr std::uint8_t kHue = 0x1F;  // white on blue
constexpr auto kTop = box_top<46>();
constexpr auto kSide = box_side<46>(' ');
constexpr auto kDivider = box_divider<46>();
constexpr auto kBottom = box_bottom<46>();

constexpr Picture kDate = Picture::date();
constexpr Picture kInvoice = Picture::number(11);
constexpr Picture kMoney = Picture::money(5, 2);
constexpr Picture kHow = Picture::text(5);
constexpr Picture kCheque = Picture::number(6);

// Slots of the bound variables: the eight fields of the PHN record buffer, in record order.
enum Slot : std::int8_t { kBillDate, kInvoiceNo, kBillAmount, kPaidDate, kAmountPaid, kPhoneBal, kHowPaid, kCheckNum };

constexpr Item entry(int row, Slot slot, Picture pic) {
  return {.kind = Entry, .row = std::int8_t(row), .col = 18, .inherit = true, .selected_reverse = true,
          .picture = pic, .var = slot, .attrs = form_field_attrs(pic)};
}

constexpr Item kItems[] = {
    {.kind = Text, .row = 1, .col = 1, .inherit = true, .text = kTop},
    {.kind = Repeat, .repeat = {.down = 13, .across = 1, .row_step = 1}},
    {.kind = Text, .row = 2, .col = 1, .inherit = true, .group = 1, .text = kSide},
    {.kind = Text, .row = 3, .col = 1, .inherit = true, .text = kDivider},
    {.kind = Text, .row = 13, .col = 1, .inherit = true, .text = kDivider},
    {.kind = Text, .row = 15, .col = 1, .inherit = true, .text = kBottom},
    {.kind = Text, .row = 2, .col = 14, .hue = 0x0E, .text = "  PHONE  LEDGER  "},
    {.kind = Text, .row = 4, .col = 3, .inherit = true, .text = "Bill Date   :"},
    {.kind = Text, .row = 5, .col = 3, .inherit = true, .text = "Invoice No  :"},
    {.kind = Text, .row = 6, .col = 3, .inherit = true, .text = "Bill Amount :"},
    {.kind = Text, .row = 7, .col = 3, .inherit = true, .text = "Paid Date   :"},
    {.kind = Text, .row = 8, .col = 3, .inherit = true, .text = "Amount Paid :"},
    {.kind = Text, .row = 9, .col = 3, .inherit = true, .text = "Phone Bal   :"},
    {.kind = Text, .row = 10, .col = 3, .inherit = true, .text = "How Paid    :"},
    {.kind = Text, .row = 11, .col = 3, .inherit = true, .text = "Check No    :"},
    {.kind = Display, .row = 12, .col = 9, .hue = 0x1E, .length = 30},  // the message line
    {.kind = Text, .row = 14, .col = 3, .inherit = true, .text = "ESC=Backup"},
    {.kind = Text, .row = 14, .col = 28, .inherit = true, .text = "CNTRL-ENTER=Save"},
    {.kind = PassThrough, .row = 4, .col = 18, .inherit = true},
    entry(4, kBillDate, kDate),
    entry(5, kInvoiceNo, kInvoice),
    entry(6, kBillAmount, kMoney),
    entry(7, kPaidDate, kDate),
    entry(8, kAmountPaid, kMoney),
    entry(9, kPhoneBal, kMoney),
    entry(10, kHowPaid, kHow),
    entry(11, kCheckNum, kCheque),
    {.kind = PassThrough, .row = 11, .col = 40, .inherit = true},
    {.kind = Pause, .row = 11, .col = 40, .inherit = true},
};

constexpr Screen kPhnUpd{.rows = 15, .cols = 46, .row = 6, .col = 18, .hue = kHue, .items = kItems};
constexpr int kMessageItem = 15;
constexpr int kFirstField = 1, kFirstData = 2, kLastField = 10, kDeleteField = 11;
static_assert(valid(kPhnUpd) && field_count(kItems) == kDeleteField);
static_assert(kItems[kMessageItem].kind == Display && kItems[field_item(kItems, kLastField)].kind == PassThrough &&
              kItems[field_item(kItems, kDeleteField)].kind == Pause);

constexpr const char* kDoneText[] = {"", "Adding to BBSPHONE", "Changing BBSPHONE", "Deleting from BBSPHONE"};

void set_message(Program& p, std::string_view text) {
  std::memset(p.MESSAGE, ' ', sizeof p.MESSAGE);
  std::memcpy(p.MESSAGE, text.data(), std::min(text.size(), sizeof p.MESSAGE));
}

// The message's text without leading and trailing blanks, with (30 - length + 1) / 2 blanks before.
void centre_message(Program& p) {
  std::string_view m(p.MESSAGE, sizeof p.MESSAGE);
  const auto a = m.find_first_not_of(' ');
  const std::string text = a == std::string_view::npos ? "" : std::string(m.substr(a, m.find_last_not_of(' ') - a + 1));
  const std::size_t before = (sizeof p.MESSAGE - text.size() + 1) / 2;
  set_message(p, std::string(before, ' ') + text);
}

}  // namespace

void PHN_UPD(Program& p) {
  Ui& ui = p.ui;
  data::Station& st = p.station;
  data::RecordFile& F = st.PHN();
  std::uint8_t* rec = F.data();
  const VarRef vars[] = {
      VarRef::long_int(rec + phn::BILLDATE.offset),
      VarRef::decimal(rec + phn::INVOICE.offset, 11, 0),
      VarRef::decimal(rec + phn::BILLAMOUNT.offset, 5, 2),
      VarRef::long_int(rec + phn::PAIDDATE.offset),
      VarRef::decimal(rec + phn::AMOUNTPAID.offset, 5, 2),
      VarRef::decimal(rec + phn::PHONEBAL.offset, 5, 2),
      VarRef::string(rec + phn::HOWPAID.offset, phn::HOWPAID.width),
      VarRef::decimal(rec + phn::CHECKNUM.offset, 5, 0),
  };
  auto window = ui.open_screen(kPhnUpd, vars);
  ui.hide_cursor();
  std::vector<std::uint8_t> SAVE_RECORD = F.buffer, EDIT_RECORD;
  int DO_ACTION = p.ACTION;
  ui.display_fields();
  const std::int64_t SAVE_POINTER = DO_ACTION == 1 ? 0 : st.POINTER(F);

  while (when(ui, true)) {
    centre_message(p);
    // While completion mode passes through the fields the line is not redrawn at every field.
    if (!when(ui, ui.last_key == 0 && ui.completed_field() > 1 && ui.top().current > ui.completed_field()))
      ui.assign(kMessageItem, std::string_view(p.MESSAGE, sizeof p.MESSAGE));
    ui.clear_alerts();
    ui.alert_key(key::CtrlEnter);
    ui.alert_key(key::CtrlEsc);
    ui.run_fields();
    if (when(ui, ui.last_key == key::CtrlEsc)) return;
    set_message(p, p.ACTION == 1   ? "Record will be Added"
                   : p.ACTION == 2 ? "Record will be Changed"
                                   : "Press Enter to Delete");
    const int done = ui.completed_field();
    if (when(ui, ui.last_key == key::CtrlEnter && done != kDeleteField)) {
      ui.update_fields();
      ui.select_field(here());
      ui.complete_screen();
      continue;
    }
    if (when(ui, done == kFirstField)) {
      if (when(ui, ui.last_key == key::Esc)) return;
      if (when(ui, p.ACTION == 3)) ui.select_field(kDeleteField);
      continue;
    }
    if (when(ui, done == kDeleteField)) {
      if (when(ui, ui.last_key == key::Enter || ui.last_key == key::CtrlEnter)) ui.select_field(kLastField);
      else ui.sound_beep();
      continue;
    }
    if (when(ui, done != kLastField)) continue;

    // Saving.
    if (when(ui, ui.last_key == 0)) ui.select_field(here());
    if (when(ui, p.ACTION == 2 || p.ACTION == 3)) {
      EDIT_RECORD = F.buffer;
      st.HOLD(F, 0.1);
      st.GET(F, SAVE_POINTER);
      if (when(ui, st.ERRORCODE() == 43)) {
        st.HOLDBREAK(120);
        st.HOLD(F);
        st.GET(F, SAVE_POINTER);
        st.HOLDBREAK();
      }
      if (when(ui, st.ERRORCODE() == 35)) {
        if (when(ui, DO_ACTION == 3)) {
          // Deleted meanwhile by another station: what was to be done is done.
          st.RELEASE(F);
          F.buffer = EDIT_RECORD;
          p.ACTION = 0;
          return;
        }
        DO_ACTION = 1;  // changed here, deleted there: the edited entry is added anew
      } else if (when(ui, F.buffer != SAVE_RECORD)) {
        set_message(p, "CHANGED BY ANOTHER STATION");
        ui.select_field(kFirstData);
        ui.sound_beep();
        st.RELEASE(F);
        SAVE_RECORD = F.buffer;
        ui.display_fields();
        continue;
      }
      F.buffer = EDIT_RECORD;
    }
    switch (when(ui, DO_ACTION)) {
      case 1: st.ADD(F); break;
      case 2: st.PUT(F); break;
      default: st.DELETE(F); break;
    }
    if (when(ui, st.ERRORCODE() == 40)) {  // no key of the ledger is unique; kept for the protocol's sake
      set_message(p, st.ERROR());
      ui.select_field(kFirstData);
      if (when(ui, p.ACTION == 2)) st.RELEASE(F);
      continue;
    }
    if (when(ui, !st.ERROR().empty())) {
      std::string text = "Error: " + st.ERROR() + " " + kDoneText[std::clamp<int>(p.ACTION, 1, 3)];
      if (text.size() > 32) text.resize(32);
      stop(ui, text);
    }
    p.ACTION = 0;
    return;
  }
}

}  // namespace app
