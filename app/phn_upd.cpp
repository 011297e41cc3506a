// PHN_UPD: one ledger entry, all eight fields: bill date, invoice number, amount billed, date paid,
// amount paid, balance of the phone account, how it was paid and the cheque number. The ledger has
// no unique key, so the form adds no check of its own to the update-form protocol.
#include "app/phn_upd.h"

#include "app/forms.h"
#include "app/update_form.h"
#include "screen/box.h"

namespace app {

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
enum Slot : std::int8_t {
  kBillDate,
  kInvoiceNo,
  kBillAmount,
  kPaidDate,
  kAmountPaid,
  kPhoneBal,
  kHowPaid,
  kCheckNum,
  kSlots
};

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
    form_pass_through(4, 18),  // 1: first field
    form_field(4, 18, kDate, kBillDate),
    form_field(5, 18, kInvoice, kInvoiceNo),
    form_field(6, 18, kMoney, kBillAmount),
    form_field(7, 18, kDate, kPaidDate),
    form_field(8, 18, kMoney, kAmountPaid),
    form_field(9, 18, kMoney, kPhoneBal),
    form_field(10, 18, kHow, kHowPaid),
    form_field(11, 18, kCheque, kCheckNum),
    form_pass_through(11, 40),                               // 10: last field
    {.kind = Pause, .row = 11, .col = 40, .inherit = true},  // 11: delete field
};

constexpr Screen kPhnUpd{.rows = 15, .cols = 46, .row = 6, .col = 18, .hue = kHue, .items = kItems};
constexpr int kMessageItem = 15;
static_assert(valid(kPhnUpd) && field_count(kItems) == 11);
static_assert(kItems[kMessageItem].kind == Display && kItems[kMessageItem].length == 30);
static_assert(kItems[field_item(kItems, 10)].kind == PassThrough &&
              kItems[field_item(kItems, 11)].kind == Pause);

constexpr UpdateForm kForm{.screen = kPhnUpd,
                           .file = &data::Station::PHN,
                           .last_field = 10,
                           .delete_field = 11,
                           .message_item = kMessageItem,
                           .adding = "Adding to BBSPHONE",
                           .changing = "Changing BBSPHONE",
                           .deleting = "Deleting from BBSPHONE"};

}  // namespace

void PHN_UPD(Program& p) {
  data::RecordFile& f = p.station.PHN();
  const VarRef vars[kSlots] = {bind(f, phn::BILLDATE), bind(f, phn::INVOICE),    bind(f, phn::BILLAMOUNT),
                               bind(f, phn::PAIDDATE), bind(f, phn::AMOUNTPAID), bind(f, phn::PHONEBAL),
                               bind(f, phn::HOWPAID),  bind(f, phn::CHECKNUM)};
  run_update_form(p, kForm, vars);
}

}  // namespace app
