// The browse-table pattern. The page routines carry the names the table's design gives them
// (ROW_FROM_RECORD ... REFRESH_PAGE); every decision of the loop goes through `when`, so Ctrl-Break
// is noticed at each one.
#include "app/browse_table.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/station.h"
#include "platform/keys.h"
#include "screen/picture.h"
#include "screen/ui.h"

namespace app {

namespace {

namespace key = platform::key;
using screen::here;
using screen::when;

// ROW_LIST: fixed-size row images in key order. Reading outside 1..count fails softly and leaves
// no current entry, and deleting without a current entry does nothing: the page routines trim the
// page with a read and a delete that only act once the list has grown past a page.
class RowList {
 public:
  RowList(int row_size, int capacity)
      : size_(std::size_t(row_size)), cap_(capacity), bytes_(size_ * std::size_t(capacity)) {}

  void empty() { count_ = 0, current_ = 0; }
  int count() const { return count_; }
  bool read(int n, std::uint8_t* row) {
    if (n < 1 || n > count_) return current_ = 0, false;
    std::memcpy(row, at(n), size_);
    current_ = n;
    return true;
  }
  void insert_first(const std::uint8_t* row) {
    if (count_ == cap_) return;
    std::memmove(at(1) + size_, at(1), size_ * std::size_t(count_));
    std::memcpy(at(1), row, size_);
    ++count_, current_ = 0;
  }
  void append(const std::uint8_t* row) {
    if (count_ == cap_) return;
    std::memcpy(at(count_ + 1), row, size_);
    ++count_, current_ = 0;
  }
  void delete_current() {
    if (current_ == 0) return;
    std::memmove(at(current_), at(current_) + size_, size_ * std::size_t(count_ - current_));
    --count_, current_ = 0;
  }

 private:
  std::uint8_t* at(int n) { return bytes_.data() + std::size_t(n - 1) * size_; }

  std::size_t size_;
  int cap_;
  std::vector<std::uint8_t> bytes_;
  int count_ = 0, current_ = 0;
};

constexpr int kPtrBytes = 4;  // ROW_PTR leads every row

// The characters that build the locator (255 completes the bar but is not one of them).
constexpr bool locator_char(int k) { return k >= 32 && k <= 254; }

int row_size(const BrowseTableDef& d) {
  int n = kPtrBytes;
  for (const Column& c : d.columns) n += c.size;
  return n;
}

data::RecordFile& file_of(data::Station& st, TableFile f) {
  return f == TableFile::Users ? st.BBS() : f == TableFile::Programs ? st.PRG() : st.PHN();
}
int key_of(TableFile f) {
  return f == TableFile::Users      ? data::bbs::USER_KEY
         : f == TableFile::Programs ? data::prg::PROG_KEY
                                    : data::phn::BILL_KEY;
}

class BrowseTable {
 public:
  BrowseTable(Program& p, const BrowseTableDef& d)
      : p_(p),
        ui_(p.ui),
        st_(p.station),
        file_(file_of(st_, d.file)),
        key_(st_.key(file_, key_of(d.file))),
        d_(d),
        P_(d.page_size),
        ROW_LIST(row_size(d), d.page_size + 1),
        row_(std::size_t(row_size(d))),
        LOCATOR(d.locator ? std::size_t(d.locator->width) : 0, ' ') {}

  void run();

 private:
  // ---- the store, on this table's file and key ----
  std::uint8_t* record() { return file_.data(); }
  void SET_key() { st_.SET(key_); }
  void SET_key_key() { st_.SET(key_, key_); }
  void SET_key_key(std::uint32_t ptr) { st_.SET(key_, key_, ptr); }
  void NEXT() { st_.NEXT(file_); }
  void PREVIOUS() { st_.PREVIOUS(file_); }
  void SKIP(int n) { st_.SKIP(file_, n); }
  void GET(std::uint32_t ptr) { st_.GET(file_, ptr); }
  std::uint32_t POINTER() { return std::uint32_t(st_.POINTER(file_)); }
  bool EOF_() { return st_.EOF_(file_) == 1; }
  bool BOF_() { return st_.BOF(file_) == 1; }
  void CLEAR() { st_.CLEAR(file_); }
  bool error_empty() { return st_.ERROR().empty(); }

  // ---- rows ----
  std::uint32_t ROW_PTR() const;
  void ROW_FROM_RECORD();
  void KEY_FROM_ROW();
  void SHOW_ROW();
  void GET_SELECTED();
  void READ_NEXT_ROW();
  void READ_PREV_ROW();
  void ANCHOR_LAST_ROW();
  void ANCHOR_FIRST_ROW();
  void SHOW_PAGE();
  void FILL_FIRST_PAGE();
  void FILL_LAST_PAGE();
  void FILL_FORWARD();
  void LOCATE_RECORD();
  void REFRESH_PAGE();

  bool turn();
  void bar_keys();
  bool locator_step();  // false: the turn ends here
  void call_form(std::int16_t request);
  void scroll(int lines);
  void place_locator_cursor();
  bool locator() const { return d_.locator != nullptr; }

  Program& p_;
  screen::Ui& ui_;
  data::Station& st_;
  data::RecordFile& file_;
  const data::KeyRef key_;
  const BrowseTableDef& d_;
  const int P_;  // PAGE_SIZE

  RowList ROW_LIST;
  std::vector<std::uint8_t> row_;  // the row buffer
  std::uint8_t NDX = 1;
  std::uint8_t PAGE_ROWS = 0;  // ROW_LIST's count, for the bar
  std::uint32_t TARGET_PTR = 0;
  bool FOUND = false;
  int AREA_TOP = 0, AREA_LEFT = 0;
  std::int16_t SAVED_ACTION = action::Done;
  bool KEEP_OPEN = true;
  std::string LOCATOR;
  int LOC_LEN = 0;
};

// ---- rows ----

std::uint32_t BrowseTable::ROW_PTR() const {
  std::uint32_t v;
  std::memcpy(&v, row_.data(), sizeof v);
  return v;
}

void BrowseTable::ROW_FROM_RECORD() {
  const std::uint32_t ptr = POINTER();
  std::memcpy(row_.data(), &ptr, sizeof ptr);
  std::size_t at = kPtrBytes;
  for (const Column& c : d_.columns) {
    std::memcpy(row_.data() + at, record() + c.offset, c.size);
    at += c.size;
  }
}

void BrowseTable::KEY_FROM_ROW() {
  std::size_t at = kPtrBytes;
  for (const Column& c : d_.columns) {
    if (c.key) std::memcpy(record() + c.offset, row_.data() + at, c.size);
    at += c.size;
  }
}

void BrowseTable::SHOW_ROW() {
  std::size_t at = kPtrBytes;
  for (const Column& c : d_.columns) {
    const screen::VarRef v{c.type, row_.data() + at, c.size, c.digits, c.decimals};
    at += c.size;
    if (c.item < 0) continue;
    const screen::Picture& pic = d_.screen->items[std::size_t(c.item)].picture;
    ui_.assign(c.item, pic.present() ? screen::format(pic, v) : v.text());
  }
}

void BrowseTable::GET_SELECTED() {
  ROW_LIST.read(NDX, row_.data());
  GET(ROW_PTR());
}

void BrowseTable::READ_NEXT_ROW() {
  FOUND = false;
  if (EOF_()) return;
  NEXT();
  FOUND = true;
  ROW_FROM_RECORD();
  ROW_LIST.append(row_.data());
  ROW_LIST.read(ROW_LIST.count() - P_, row_.data());
  ROW_LIST.delete_current();
}

void BrowseTable::READ_PREV_ROW() {
  FOUND = false;
  if (BOF_()) return;
  PREVIOUS();
  FOUND = true;
  ROW_FROM_RECORD();
  ROW_LIST.insert_first(row_.data());
  ROW_LIST.read(P_ + 1, row_.data());
  ROW_LIST.delete_current();
}

void BrowseTable::ANCHOR_LAST_ROW() {
  ROW_LIST.read(ROW_LIST.count(), row_.data());
  KEY_FROM_ROW();
  SET_key_key(ROW_PTR());
  NEXT();
}

void BrowseTable::ANCHOR_FIRST_ROW() {
  ROW_LIST.read(1, row_.data());
  KEY_FROM_ROW();
  SET_key_key(ROW_PTR());
  PREVIOUS();
}

void BrowseTable::SHOW_PAGE() {
  int highlight = NDX;
  for (NDX = 1; when(ui_, NDX <= ROW_LIST.count()); ++NDX) {
    ROW_LIST.read(NDX, row_.data());
    SHOW_ROW();
    if (when(ui_, ROW_PTR() == TARGET_PTR)) highlight = NDX;
  }
  for (; when(ui_, NDX <= P_); ++NDX)
    ui_.blank_area(ui_.field_row(kBarField), ui_.field_col(kBarField), ui_.field_rows(kBarField),
                   ui_.field_cols(kBarField));
  NDX = std::uint8_t(highlight);
  TARGET_PTR = 0;
  CLEAR();
}

void BrowseTable::FILL_FIRST_PAGE() {
  ROW_LIST.empty();
  SET_key();
  NDX = 1;
  for (int i = 0; when(ui_, i < P_); ++i) {
    READ_NEXT_ROW();
    if (when(ui_, !FOUND)) break;
  }
  NDX = 1;
  SHOW_PAGE();
}

void BrowseTable::FILL_LAST_PAGE() {
  const std::uint8_t keep = NDX;
  ROW_LIST.empty();
  SET_key();
  for (int i = 0; when(ui_, i < P_); ++i) {
    READ_PREV_ROW();
    if (when(ui_, !FOUND)) break;
  }
  NDX = keep;
  SHOW_PAGE();
}

void BrowseTable::FILL_FORWARD() {
  const bool was_empty = ROW_LIST.count() == 0;
  for (int i = 0; when(ui_, i < P_); ++i) {
    READ_NEXT_ROW();
    if (when(ui_, !FOUND)) {
      if (when(ui_, was_empty)) return FILL_LAST_PAGE();
      break;
    }
  }
  SHOW_PAGE();
}

void BrowseTable::LOCATE_RECORD() {
  SET_key_key(TARGET_PTR);
  if (when(ui_, TARGET_PTR == 0)) {
    NEXT();
    TARGET_PTR = POINTER();
    SKIP(-1);
  }
  ROW_LIST.empty();
  FILL_FORWARD();
}

void BrowseTable::REFRESH_PAGE() {
  ROW_LIST.read(1, row_.data());
  KEY_FROM_ROW();
  SET_key_key(ROW_PTR());
  ROW_LIST.empty();
  FILL_FORWARD();
}

// ---- the loop ----

void BrowseTable::call_form(std::int16_t request) {
  p_.ACTION = request;
  d_.form(p_);
}

void BrowseTable::scroll(int lines) {
  ui_.scroll_area(AREA_TOP, AREA_LEFT, P_, ui_.field_cols(kBarField), lines);
}

void BrowseTable::place_locator_cursor() {
  const screen::Window& w = ui_.top();
  const screen::Item& it = w.item(d_.locator_item);
  ui_.place_cursor(w.row_of(it, 1), w.col_of(it, 1) + LOC_LEN);
}

// The keys that completed the bar.
void BrowseTable::bar_keys() {
  if (when(ui_, ROW_LIST.count() == 0)) {
    // An empty table: the only thing to do is to add.
    CLEAR();
    GET(0);
    call_form(action::Add);
    TARGET_PTR = POINTER();
    FILL_FIRST_PAGE();
    if (when(ui_, ROW_LIST.count() == 0)) {
      KEEP_OPEN = false;
      ui_.select_field(kLeaveField);
    }
    return;
  }
  if (when(ui_, locator()) && !locator_step()) return;
  switch (when(ui_, ui_.last_key)) {
    case key::Ins:
      CLEAR();
      GET(0);
      call_form(action::Add);
      if (when(ui_, p_.ACTION == action::Done)) {
        TARGET_PTR = POINTER();
        LOCATE_RECORD();
      }
      break;
    case key::Enter:
    case key::CtrlEnter:
      GET_SELECTED();
      if (when(ui_, error_empty())) {
        call_form(action::Change);
        if (when(ui_, p_.ACTION != action::Done)) break;
      }
      // The form changed the record, or the highlighted record is gone and no form was opened.
      TARGET_PTR = POINTER();
      LOCATE_RECORD();
      break;
    case key::Del:
      GET_SELECTED();
      if (when(ui_, error_empty())) {
        call_form(action::Delete);
        if (when(ui_, p_.ACTION == action::Done)) {
          const std::uint8_t keep = NDX;
          REFRESH_PAGE();
          NDX = keep;
        }
      }
      break;
    case key::Down: {
      const bool full = ROW_LIST.count() == P_;
      ANCHOR_LAST_ROW();
      READ_NEXT_ROW();
      if (when(ui_, FOUND)) {
        if (when(ui_, full)) {
          scroll(ui_.field_rows(kBarField));
          ROW_LIST.read(ROW_LIST.count(), row_.data());
          SHOW_ROW();
        } else {
          // A record another station added after a short page: moving the screen up would part
          // the rows from their entries, so the page is shown again with the bar on the new row.
          NDX = std::uint8_t(ROW_LIST.count());
          SHOW_PAGE();
        }
      }
      break;
    }
    case key::Up:
      ANCHOR_FIRST_ROW();
      READ_PREV_ROW();
      if (when(ui_, FOUND)) {
        scroll(-ui_.field_rows(kBarField));
        ROW_LIST.read(1, row_.data());
        SHOW_ROW();
      }
      break;
    case key::PgDn:
      ANCHOR_LAST_ROW();
      FILL_FORWARD();
      break;
    case key::PgUp:
      ANCHOR_FIRST_ROW();
      for (int i = 0; when(ui_, i < P_); ++i) {
        READ_PREV_ROW();
        if (when(ui_, !FOUND)) break;
      }
      SHOW_PAGE();
      break;
    case key::CtrlPgDn:
      FILL_LAST_PAGE();
      NDX = std::uint8_t(ROW_LIST.count());
      break;
    case key::CtrlPgUp:
      FILL_FIRST_PAGE();
      NDX = 1;
      break;
    default:
      break;
  }
}

// The locator: characters build the text, Backspace shortens it, any other key blanks it. After a
// half-second typing pause (or at once when nothing more is typed) the table searches the key.
bool BrowseTable::locator_step() {
  const int k = ui_.last_key;
  // The text is always the first LOC_LEN characters, blank after them: passing field 2 sets
  // LOC_LEN to 0 and leaves the old text shown until the next character replaces all of it.
  auto keep = [&](int n) {
    LOCATOR.replace(std::size_t(n), std::string::npos, LOCATOR.size() - std::size_t(n), ' ');
  };
  if (when(ui_, locator_char(k))) {
    if (when(ui_, LOC_LEN < int(LOCATOR.size()))) {
      keep(LOC_LEN);
      LOCATOR[std::size_t(LOC_LEN++)] = char(k);
    }
  } else if (when(ui_, k == key::Backspace)) {
    if (when(ui_, LOC_LEN > 0)) keep(--LOC_LEN);
  } else {
    LOC_LEN = 0;
    LOCATOR.assign(LOCATOR.size(), ' ');
  }
  ui_.assign(d_.locator_item, LOCATOR);
  place_locator_cursor();
  d_.locator->set_text(record(), LOCATOR);

  // Typing pause: a key waiting, or more than 50 hundredths of a second gone. Times of day wrap
  // at midnight; the difference is taken modulo a day, so a pause across midnight lasts as long.
  constexpr int kDay = platform::Clock::kHundredthsPerDay, kPause = 50;
  const int start = ui_.clock.hundredths_of_day();
  int waiting = key::None;
  for (;;) {
    const int gone = (ui_.clock.hundredths_of_day() - start + kDay) % kDay;
    if (when(ui_, gone > kPause)) break;
    waiting = ui_.console.peek_key((kPause + 1 - gone) * 10);
    if (when(ui_, waiting != key::None)) break;
  }
  if (when(ui_, locator_char(waiting) || waiting == key::Backspace)) return false;

  if (when(ui_, LOC_LEN > 0)) {
    d_.locator->set_text(record(), LOCATOR);
    SET_key_key();
    NEXT();
    if (when(ui_, EOF_() && !error_empty())) {
      SET_key();
      PREVIOUS();
    }
    TARGET_PTR = POINTER();
    SKIP(-1);
    ROW_LIST.empty();
    FILL_FORWARD();
  }
  return true;
}

void BrowseTable::run() {
  SAVED_ACTION = p_.ACTION;
  const screen::VarRef slots[] = {
      {screen::VarType::Byte, &NDX, 1, 0, 0},
      {screen::VarType::Byte, &PAGE_ROWS, 1, 0, 0},
  };
  auto window = ui_.open_screen(*d_.screen, slots);
  ui_.hide_cursor();
  if (when(ui_, d_.on_open != nullptr)) d_.on_open(p_);
  NDX = 1;
  AREA_TOP = ui_.field_row(kBarField);
  AREA_LEFT = ui_.field_col(kBarField);
  KEEP_OPEN = true;
  FILL_FIRST_PAGE();
  while (when(ui_, turn())) {
  }
  ROW_LIST.empty();
}

// One turn of the table's loop; false when the table is to be left.
bool BrowseTable::turn() {
  p_.ACTION = SAVED_ACTION;
  ui_.alert_turn_keys();
  for (const TableKey& own : d_.keys) ui_.alert_key(own.code);
  PAGE_ROWS = std::uint8_t(ROW_LIST.count());
  ui_.run_fields();
  const int k = ui_.last_key;
  // The table's own keys are acted on only when the bar read them over a page of rows. Only the
  // bar reads keys, and over an empty page it completes without reading one: an F10 still standing
  // in last_key would print, pass fields 1 and 2 and come back to the empty page for ever.
  const auto own =
      std::find_if(d_.keys.begin(), d_.keys.end(), [k](const TableKey& t) { return t.code == k; });
  if (when(ui_, own != d_.keys.end() && ui_.completed_field() == kBarField && ROW_LIST.count() > 0)) {
    GET_SELECTED();
    own->call(p_);
    REFRESH_PAGE();
    return true;
  }
  if (when(ui_, k == key::CtrlEsc)) return false;
  switch (when(ui_, ui_.completed_field())) {
    case kLeaveField:
      return !when(ui_, k == key::Esc || !KEEP_OPEN);
    case kHookField:
      if (when(ui_, k == key::Esc)) {
        ui_.select_field(here(-1));
        if (when(ui_, locator())) {
          LOCATOR.assign(LOCATOR.size(), ' ');
          ui_.assign(d_.locator_item, LOCATOR);
          ui_.hide_cursor();
        }
      } else {
        ui_.select_field(kBarField);
        if (when(ui_, locator())) {
          LOC_LEN = 0;
          place_locator_cursor();
        }
      }
      return true;
    case kBarField:
      bar_keys();
      return true;
    default:
      return true;
  }
}

}  // namespace

void run_browse_table(Program& p, const BrowseTableDef& def) { BrowseTable(p, def).run(); }

}  // namespace app
