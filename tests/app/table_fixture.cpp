#include "tests/app/table_fixture.h"

#include <unistd.h>

#include "screen/ui.h"

namespace tables_test {

namespace {

TableTest* current = nullptr;  // the running test, for the form and print stand-ins

data::StoreOptions no_sync() {
  data::StoreOptions o;
  o.sync = false;
  return o;
}

// On an all-blank string the first search finds nothing, so min() caps the count and everything is
// erased; the second search then returns npos, and npos + 1 wraps to 0, which is harmless.
std::string trimmed(std::string s) {
  s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

data::RecordFile& table_file(data::Station& st, const app::BrowseTableDef& d) {
  return d.file == app::TableFile::Users ? st.BBS() : st.PRG();
}

void form_stand_in(app::Program& p) {
  TableTest& t = *current;
  const auto& d = *t.def_;
  data::RecordFile& f = table_file(p.station, d);
  const data::Field& first = d.file == app::TableFile::Users ? data::bbs::LNAME : data::prg::PROGNAME;
  // Recorded before the step runs, so a test sees the buffer as the table left it, not as the step
  // changed it.
  t.form_calls.push_back({p.ACTION, trimmed(first.text(f.data())), p.station.POINTER(f)});
  // The 51st call throws, and since run() catches only OutOfKeys, a table that keeps reopening its
  // form fails the test instead of looping.
  if (t.form_calls.size() > 50) throw std::runtime_error("the form is called over and over");
  if (t.form_steps.empty()) return;  // backs out
  auto step = std::move(t.form_steps.front());
  t.form_steps.pop_front();
  step(p);
}

void print_stand_in(app::Program& p) {
  TableTest& t = *current;
  const data::Field& first = t.def_->file == app::TableFile::Users ? data::bbs::LNAME : data::prg::PROGNAME;
  t.printed.push_back(trimmed(first.text(table_file(p.station, *t.def_).data())));
}

}  // namespace

TableTest::TableTest()
    : services{console, clock, speaker, platform::real_file_system()},
      program(std::make_unique<app::Program>(services, dir.string(), no_sync())),
      p(*program),
      st(p.station) {
  current = this;
  for (data::RecordFile* f : {&st.BBS(), &st.PRG()}) {
    st.CREATE(*f);
    st.SHARE(*f);
    EXPECT_EQ(st.ERRORCODE(), 0);
  }
}

// p and st refer into the program, so neither may be used once it is reset here.
TableTest::~TableTest() {
  current = nullptr;
  program.reset();
}

std::int64_t TableTest::add_user(const std::string& last, const std::string& first, std::int64_t phone,
                                 std::int64_t level) {
  auto& f = st.BBS();
  st.CLEAR(f);
  data::bbs::LNAME.set_text(f.data(), last);
  data::bbs::FNAME.set_text(f.data(), first);
  data::bbs::HOMENUM.set_number(f.data(), phone);
  data::bbs::SECLVL.set_number(f.data(), level);
  st.ADD(f);
  EXPECT_EQ(st.ERRORCODE(), 0);
  return st.POINTER(f);
}

std::int64_t TableTest::add_program(const std::string& name, std::int64_t size, const std::string& media,
                                    const std::string& drive, const std::string& directory) {
  auto& f = st.PRG();
  st.CLEAR(f);
  data::prg::PROGNAME.set_text(f.data(), name);
  data::prg::FILESIZE.set_number(f.data(), size);
  data::prg::MEDIA.set_text(f.data(), media);
  data::prg::DRIVEID.set_text(f.data(), drive);
  data::prg::DIRECTORY.set_text(f.data(), directory);
  st.ADD(f);
  EXPECT_EQ(st.ERRORCODE(), 0);
  return st.POINTER(f);
}

void TableTest::add_users(int n) {
  // The zero keeps text order equal to number order up to U99; U100 would sort between U10 and
  // U11.
  for (int i = 1; i <= n; ++i) add_user((i < 10 ? "U0" : "U") + std::to_string(i));
}

std::unique_ptr<data::Station> TableTest::other_station() {
  auto s = std::make_unique<data::Station>(p.host, no_sync(), dir.string());
  s->SHARE(s->BBS());
  s->SHARE(s->PRG());
  return s;
}

app::BrowseTableDef TableTest::scripted(const app::BrowseTableDef& def) {
  app::BrowseTableDef d = def;
  d.form = &form_stand_in;
  // Static storage keeps the array valid after the return, even if keys merely refers to it.
  static constexpr app::TableKey kPrintStandIn[] = {{platform::key::F10, &print_stand_in}};
  // A table without keys of its own stays without, so F10 there still takes the table's normal
  // path.
  if (!d.keys.empty()) d.keys = kPrintStandIn;
  return d;
}

bool TableTest::run(const app::BrowseTableDef& def) {
  // Only the address is kept, so pass a named definition, not a temporary, if the screen is read
  // afterwards.
  def_ = &def;
  const screen::Screen& s = *def.screen;
  const auto at = screen::place_window(p.ui.active, s.rows, s.cols, s.row, s.col);
  top_ = at.row, left_ = at.col;
  try {
    app::run_browse_table(p, def);
    return true;
  } catch (const fakes::OutOfKeys&) {
    stopped = true;
    return false;
  }
}

void TableTest::form_adds(const std::string& last, const std::string& first) {
  // The names are captured by value because the step runs later; def_ is read only then, so steps
  // can be queued before run().
  form_steps.push_back([this, last, first](app::Program& prog) {
    data::RecordFile& f = table_file(prog.station, *def_);
    if (def_->file == app::TableFile::Users) {
      data::bbs::LNAME.set_text(f.data(), last);
      data::bbs::FNAME.set_text(f.data(), first);
    } else {
      data::prg::PROGNAME.set_text(f.data(), last);
    }
    prog.station.ADD(f);
    // A failed add leaves ACTION as it was, the same state as backing out.
    if (prog.station.ERRORCODE() == 0) prog.ACTION = 0;
  });
}

void TableTest::form_changes_to(const std::string& last) {
  form_steps.push_back([this, last](app::Program& prog) {
    data::RecordFile& f = table_file(prog.station, *def_);
    (def_->file == app::TableFile::Users ? data::bbs::LNAME : data::prg::PROGNAME).set_text(f.data(), last);
    prog.station.PUT(f);
    if (prog.station.ERRORCODE() == 0) prog.ACTION = 0;
  });
}

void TableTest::form_deletes() {
  form_steps.push_back([this](app::Program& prog) {
    prog.station.DELETE(table_file(prog.station, *def_));
    if (prog.station.ERRORCODE() == 0) prog.ACTION = 0;
  });
}

void TableTest::form_backs_out() {
  form_steps.push_back([](app::Program&) {});
}

namespace {
const screen::Item& bar_item(const app::BrowseTableDef& d) {
  return d.screen->items[std::size_t(screen::field_item(d.screen->items, 3))];
}
}  // namespace

std::vector<std::string> TableTest::rows(const platform::Video& v) const {
  const screen::Item& bar = bar_item(*def_);
  std::vector<std::string> out;
  for (int i = 0; i < def_->page_size; ++i) {
    std::string s = v.text(top_ + bar.row - 1 + i, left_ + bar.col - 1, bar.width), r;
    // Drops leading blanks and keeps one per gap: "  Smith   Jane  " becomes "Smith Jane ", and
    // trimmed() takes the last blank.
    for (char c : s)
      if (c != ' ' || (!r.empty() && r.back() != ' ')) r += c;
    out.push_back(trimmed(r));
  }
  return out;
}

std::vector<std::string> TableTest::firsts() const {
  std::vector<std::string> out;
  // With a blank last name this is the first visible word, such as "(000)" from the phone.
  for (const std::string& r : rows()) out.push_back(r.substr(0, r.find(' ')));
  return out;
}

int TableTest::bar_row(const platform::Video& v) const {
  const screen::Item& bar = bar_item(*def_);
  const std::uint8_t selected = screen::reverse(def_->screen->hue);
  for (int i = 0; i < def_->page_size; ++i)
    if (v.get(top_ + bar.row - 1 + i, left_ + bar.col - 1).attr == selected) return i + 1;
  return 0;
}

std::string TableTest::text_at(int row, int col, int len) const {
  // Window positions count from 1 and screen cells from 0: with the corner at 2, 16, row 4 column
  // 15 is cell 5, 30.
  return screen().text(top_ + row - 1, left_ + col - 1, len);
}

}  // namespace tables_test
