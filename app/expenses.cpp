// EXPENSES: the cost analysis. A browse table over the phone ledger BBSPHONE.DAT in bill order
// (PHN:BILL_KEY: bill date, then invoice number), thirteen entries to a page, with PHN_UPD behind
// Ins, Enter and Del; F10 opens the monthly summary: per month what was billed, what was paid and
// the balance, with totals, beside a bar pair a month. Esc goes back to the main menu.
#include "app/expenses.h"

#include <algorithm>

#include "app/phn_upd.h"
#include "app/print_lists.h"
#include "app/procedures.h"
#include "reports/listings.h"
#include "reports/printout.h"
#include "screen/box.h"

namespace app {

namespace key = platform::key;

namespace {

using namespace screen;
namespace phn = data::phn;

constexpr std::uint8_t kHue = 0x5F;      // white on magenta
constexpr std::uint8_t kHeading = 0x5E;  // yellow on magenta

// Both windows of this program are 78 columns wide, so the ledger and the summary draw their
// frames from these same five strings; a change of width has to be made here and in both Screen
// definitions.
constexpr auto kTop = box_top<78>();
constexpr auto kSide = box_side<78>(' ');
constexpr auto kDivider = box_divider<78>();
constexpr auto kSingle = box_single_divider<78>();
constexpr auto kBottom = box_bottom<78>();

constexpr Picture kDate = Picture::date();
constexpr Picture kMoney = Picture::money(5, 2);

// Order counts here. The side rows are the first Repeat and so group 1, which makes table_page
// group 2, the group that table_bar and table_column name; another Repeat ahead of it would shift
// the numbers. The two hooks and the bar must stay the only fields, in that order. The page starts
// on row 7 and runs 13 rows, to row 19, just above the divider on row 20.
constexpr Item kItems[] = {
    {.kind = Text, .row = 1, .col = 1, .hue = kHue, .text = kTop},
    {.kind = Repeat, .repeat = {.down = 20, .across = 1, .row_step = 1}},
    {.kind = Text, .row = 2, .col = 1, .hue = kHue, .group = 1, .text = kSide},
    {.kind = Text, .row = 3, .col = 1, .hue = kHue, .text = kDivider},
    {.kind = Text, .row = 6, .col = 1, .hue = kHue, .text = kSingle},
    {.kind = Text, .row = 20, .col = 1, .hue = kHue, .text = kDivider},
    {.kind = Text, .row = 22, .col = 1, .hue = kHue, .text = kBottom},
    {.kind = Text, .row = 2, .col = 29, .hue = 0x0E, .text = "  COST  ANALYSIS  "},
    {.kind = Text,
     .row = 4,
     .col = 3,
     .hue = kHeading,
     .text = " Bill        Invoice    Amount   Paid      Amount     Phone   How  Check"},
    {.kind = Text,
     .row = 5,
     .col = 3,
     .hue = kHeading,
     .text = "  Date        Number    Billed   Date        Paid   Balance  Paid     No"},
    {.kind = Text,
     .row = 21,
     .col = 4,
     .hue = kHue,
     .text = "INS=Add  DEL=Delete  ENTER=Change  F10=Summary  ESC=Backup"},
    table_hook(21, 70),
    table_hook(21, 70),
    table_page(13),
    table_bar(7, 2, 76),
    table_column(7, 3, kDate),
    table_column(7, 12, Picture::number(11)),
    table_column(7, 24, kMoney),
    table_column(7, 34, kDate),
    table_column(7, 43, kMoney),
    table_column(7, 53, kMoney),
    table_column(7, 63, Picture::text(5)),
    table_column(7, 69, Picture::number(6)),
};

constexpr Screen kExpenses{.rows = 22, .cols = 78, .row = 2, .col = 2, .hue = kHue, .items = kItems};
// BrowseTable selects and compares fields by the numbers 1, 2 and 3, so an extra or reordered
// field has to stop the build here.
static_assert(table_screen_shape(kExpenses));

// Row: ROW_PTR, then the whole entry; the bill date and invoice number are the key.
constexpr Column kColumns[] = {
    Column::of(phn::BILLDATE, item_at(kItems, Display, 7, 3), true),
    Column::of(phn::INVOICE, item_at(kItems, Display, 7, 12), true),
    Column::of(phn::BILLAMOUNT, item_at(kItems, Display, 7, 24)),
    Column::of(phn::PAIDDATE, item_at(kItems, Display, 7, 34)),
    Column::of(phn::AMOUNTPAID, item_at(kItems, Display, 7, 43)),
    Column::of(phn::PHONEBAL, item_at(kItems, Display, 7, 53)),
    Column::of(phn::HOWPAID, item_at(kItems, Display, 7, 63)),
    Column::of(phn::CHECKNUM, item_at(kItems, Display, 7, 69)),
};
// item_at gives -1 where no display variable stands, and SHOW_ROW silently skips such a column.
// Index 0 is the top of the frame, hence the test for more than 0.
static_assert(kColumns[0].item > 0 && kColumns[7].item > 0);

// ---- the monthly summary window ----

constexpr int kMonthRows = 12;  // a year at a time
// Window columns 49 to 76 (49 + 28 - 1), which keeps the chart inside the frame's right side on
// column 78.
constexpr int kChartCol = 49, kChartWidth = 28;
// The legend on row 4 repeats these colours in the low digits of its hues 0x5E and 0x52; change
// them together.
constexpr std::uint8_t kBilledColour = 0x0E, kPaidColour = 0x02;  // yellow above, green below

// Wider than kMoney, because these columns hold sums of many bills.
constexpr Picture kTotal = Picture::money(7, 2);
constexpr int kRowSlot = 0;

// The month's four display variables stand in the order label, billed, paid, balance, and the
// three totals in the order billed, paid, balance: the code reaches them by adding 1, 2 or 3 to
// the index of the first. The twelve month rows fill rows 6 to 17, above the line on row 18.
constexpr Item kSummaryItems[] = {
    {.kind = Text, .row = 1, .col = 1, .hue = kHue, .text = kTop},
    {.kind = Repeat, .repeat = {.down = 20, .across = 1, .row_step = 1}},
    {.kind = Text, .row = 2, .col = 1, .hue = kHue, .group = 1, .text = kSide},
    {.kind = Text, .row = 3, .col = 1, .hue = kHue, .text = kDivider},
    {.kind = Text, .row = 5, .col = 1, .hue = kHue, .text = kSingle},
    {.kind = Text, .row = 18, .col = 1, .hue = kHue, .text = kSingle},
    {.kind = Text, .row = 22, .col = 1, .hue = kHue, .text = kBottom},
    {.kind = Text, .row = 2, .col = 29, .hue = 0x0E, .text = "  MONTHLY  SUMMARY  "},
    {.kind = Text,
     .row = 4,
     .col = 3,
     .hue = kHeading,
     .text = "Month           Billed        Paid     Balance"},
    {.kind = Text, .row = 4, .col = kChartCol + 2, .hue = 0x5E, .text = "\xDF"},
    {.kind = Text, .row = 4, .col = kChartCol + 4, .hue = kHeading, .text = "Billed"},
    {.kind = Text, .row = 4, .col = kChartCol + 12, .hue = 0x52, .text = "\xDC"},
    {.kind = Text, .row = 4, .col = kChartCol + 14, .hue = kHeading, .text = "Paid"},
    {.kind = Text, .row = 19, .col = 3, .hue = kHeading, .text = "Total"},
    {.kind = Text, .row = 21, .col = 4, .hue = kHue, .text = "PgUp/PgDn=Scroll  F10=Print  ESC=Backup"},
    {.kind = Repeat, .repeat = {.down = kMonthRows, .across = 1, .row_step = 1, .index = kRowSlot}},
    {.kind = Display, .row = 6, .col = 3, .inherit = true, .group = 2, .length = 8},
    {.kind = Display, .row = 6, .col = 12, .inherit = true, .group = 2, .picture = kTotal},
    {.kind = Display, .row = 6, .col = 24, .inherit = true, .group = 2, .picture = kTotal},
    {.kind = Display, .row = 6, .col = 36, .inherit = true, .group = 2, .picture = kTotal},
    {.kind = Display, .row = 19, .col = 12, .inherit = true, .picture = kTotal},
    {.kind = Display, .row = 19, .col = 24, .inherit = true, .picture = kTotal},
    {.kind = Display, .row = 19, .col = 36, .inherit = true, .picture = kTotal},
    {.kind = Display, .row = 20, .col = 3, .inherit = true, .length = 40},
    {.kind = Display, .row = 20, .col = 60, .inherit = true, .length = 17},
    {.kind = PassThrough, .row = 21, .col = 70, .inherit = true},
    {.kind = Pause, .row = 21, .col = 70, .inherit = true},
};

constexpr Screen kSummary{.rows = 22, .cols = 78, .row = 2, .col = 2, .hue = kHue, .items = kSummaryItems};
// Field 1 is the pass-through and field 2 the pause; run() tells them apart by number.
static_assert(valid(kSummary) && field_count(kSummaryItems) == 2);

constexpr int kMonthItem = item_at(kSummaryItems, Display, 6, 3);
constexpr int kTotalItem = item_at(kSummaryItems, Display, 19, 12);
constexpr int kUnpaidItem = item_at(kSummaryItems, Display, 20, 3);
constexpr int kPlaceItem = item_at(kSummaryItems, Display, 20, 60);
static_assert(kMonthItem > 0 && kTotalItem > 0 && kUnpaidItem > 0 && kPlaceItem > 0);

// Shows the monthly totals twelve at a time. The ledger is read and summed once, in the
// constructor, and scrolling only moves FIRST over that result. The printout on F10 is built from
// the station again, not from s_.
class SummaryWindow {
 public:
  SummaryWindow(Program& p)
      : p_(p), ui_(p.ui), s_(reports::monthly_summary(reports::read_ledger(p.station))) {}

  void run() {
    // ROW is bound by address. The window is declared after the slots, so it is destroyed before
    // them.
    const VarRef slots[] = {{VarType::Byte, &ROW, 1, 0, 0}};
    auto window = ui_.open_screen(kSummary, slots);
    ui_.hide_cursor();
    ui_.assign(kTotalItem, s_.billed);
    ui_.assign(kTotalItem + 1, s_.paid);
    ui_.assign(kTotalItem + 2, s_.balance());
    ui_.assign(kUnpaidItem, reports::plural(s_.unpaid, "bill", "bills") + " not paid in full");
    // Set directly rather than through move_to, which returns without painting when the position
    // is unchanged: with twelve months or fewer last_first() is 0, FIRST's initial value, and the
    // rows would stay unpainted.
    FIRST = last_first();
    show();
    while (when(ui_, true)) {
      ui_.alert_turn_keys();
      ui_.run_fields();
      const int k = ui_.last_key;
      if (when(ui_, k == key::CtrlEsc)) return;
      // Esc is handled only here; in the switch below it would beep. The `continue` keeps a key
      // still standing in last_key, such as the F10 that opened the window, from being acted on
      // when the pass-through completes.
      if (when(ui_, ui_.completed_field() == 1)) {
        if (when(ui_, k == key::Esc)) return;
        if (when(ui_, k == key::Up)) move_to(FIRST - 1);  // Up moves backward out of the prompt
        continue;
      }
      switch (when(ui_, k)) {
        case key::Down:
          move_to(FIRST + 1);
          break;
        case key::PgUp:
          move_to(FIRST - kMonthRows);
          break;
        case key::PgDn:
          move_to(FIRST + kMonthRows);
          break;
        case key::Home:
        case key::CtrlPgUp:
          move_to(0);
          break;
        case key::End:
        case key::CtrlPgDn:
          move_to(last_first());
          break;
        // The window stays open during the printout and the loop goes on afterwards at the same
        // months.
        case key::F10:
          COSTRPT(p_);
          break;
        case key::Enter:
        case key::CtrlEnter:
          return;
        default:
          ui_.sound_beep();
          break;
      }
    }
  }

 private:
  int months() const { return int(s_.months.size()); }
  // With 30 months the last page starts at index 18; with 5, 5 - 12 is negative and becomes 0. The
  // count is made an int first, as an unsigned subtraction would wrap.
  int last_first() const { return std::max(0, months() - kMonthRows); }
  // Callers may pass any index: with 30 months, PgUp from 6 asks for -6 and gets 0, and PgDn from
  // 10 asks for 22 and gets 18. A key that leads nowhere repaints nothing.
  void move_to(int first) {
    const int f = std::clamp(first, 0, last_first());
    if (when(ui_, f == FIRST)) return;
    FIRST = f;
    show();
  }

  // Needs this window on top, since it takes its screen position from ui_.top(). The bars are
  // scaled to the largest value of the whole summary, not of the months in view, so their lengths
  // compare from page to page.
  void show() {
    const std::int64_t largest = s_.largest();
    const Window& w = ui_.top();
    for (int r = 1; r <= kMonthRows; ++r) {
      // ROW chooses the line of the repeat group that the assignments below write to, so it is set
      // before them.
      ROW = std::uint8_t(r);
      const int m = FIRST + r - 1;
      // Turns window places, counted from 1, into screen places for the direct writes: with the
      // window at row 2, column 2, the first month's window row 6 is screen row 7 and chart column
      // 49 is screen column 50.
      const int row = w.top + 6 + r - 2, col = w.left + kChartCol - 1;
      // Happens only with fewer than twelve months, as last_first() otherwise keeps the page full.
      if (when(ui_, m >= months())) {
        for (int i = 0; i < 4; ++i) ui_.assign(kMonthItem + i, std::string_view(""));
        ui_.blank_area(row, col, 1, kChartWidth);
        continue;
      }
      const reports::MonthTotal& t = s_.months[std::size_t(m)];
      ui_.assign(kMonthItem, reports::month_label(t));
      ui_.assign(kMonthItem + 1, t.billed);
      ui_.assign(kMonthItem + 2, t.paid);
      ui_.assign(kMonthItem + 3, t.balance());
      // 0x5F >> 4 is 5, the background half of the attribute, so the bars lie on the window's own
      // magenta. Each cell brings its own attribute and is therefore written singly.
      const auto cells = reports::bar_pair(t, largest, kChartWidth, kBilledColour, kPaidColour, kHue >> 4);
      for (int c = 0; c < kChartWidth; ++c)
        ui_.put_text(row, col + c, std::string(1, char(cells[std::size_t(c)].ch)),
                     cells[std::size_t(c)].attr);
    }
    ROW = 1;
    // With 30 months and FIRST at 18 this reads "19-30 of 30". An empty ledger is taken apart, or
    // it would read "1-0 of 0".
    const std::string place = months() == 0 ? "no entries"
                                            : std::to_string(FIRST + 1) + "-" +
                                                  std::to_string(std::min(months(), FIRST + kMonthRows)) +
                                                  " of " + std::to_string(months());
    // Padded to the item's full length of 17, so the text ends on column 76, level with the
    // chart's right edge.
    ui_.assign(kPlaceItem, reports::pad_left(place, 17));
  }

  Program& p_;
  Ui& ui_;
  const reports::Summary s_;
  // Must stay a single byte: its slot in run() is a VarType::Byte of size 1.
  std::uint8_t ROW = 1;  // the month row the display variables show on
  int FIRST = 0;         // index of the month on the first row
};

}  // namespace

// F10 in the ledger: the monthly summary over the whole ledger, the latest year first in view.
void EXPENSES_SUMMARY(Program& p) { SummaryWindow(p).run(); }

namespace {
// On return turn() calls REFRESH_PAGE, which sets the key position again from the page's first
// row, so the ledger page does not depend on where the summary's reading left the file.
constexpr TableKey kKeys[] = {{key::F10, &EXPENSES_SUMMARY}};
}  // namespace

// page_size must equal the rows given to table_page, and the key columns must be the fields of
// BILL_KEY, which key_of picks for the Phone file; KEY_FROM_ROW restores only those before a
// position is set. With no locator, typed characters do nothing in the bar.
const BrowseTableDef kExpensesTable{
    .screen = &kExpenses,
    .file = TableFile::Phone,
    .page_size = 13,
    .columns = kColumns,
    .form = &PHN_UPD,
    .keys = kKeys,
};

void EXPENSES(Program& p) { run_browse_table(p, kExpensesTable); }

}  // namespace app
