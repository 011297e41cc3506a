// Start-up: the three record files shared in order over real files, created when missing, their
// key files rebuilt when missing, and the STOP box loop when a file cannot be shared.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/g_openfiles.h"
#include "data/station.h"
#include "tests/app/app_station.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using forms_test::StationsTest;
using forms_test::TestStation;

constexpr const char* kAllFiles[] = {"BBSPHONE.DAT", "BBSPHONE.K01", "BBSPHONE.K02", "BBSUSERS.DAT",
                                     "BBSUSERS.K01", "BBSPRGMS.DAT", "BBSPRGMS.K01", "BBSPRGMS.K02"};

struct StatusLine {
  std::string text;
  std::uint8_t attr;
};

class StartupTest : public StationsTest {
 protected:
  // ORLEVAN's start: white on black forced, the screen blanked, the files opened. Row 25 is noted
  // at every flush (what the terminal showed before each piece of work).
  void start(TestStation& s) {
    s.console.on_flush = [this](const platform::Video& v) {
      const std::string t = v.text(25);
      if (lines.empty() || lines.back().text != t) lines.push_back({t, v.get(25, 40).attr});
    };
    s.ui().force_hue(7, 0);
    s.ui().blank_area();
    app::G_OPENFILES(s.program);
  }

  // Files made by an earlier run, with users added out of key order.
  void make_files(const std::vector<std::string>& users) {
    auto s = station();
    data::Station& st = s->store();
    for (data::RecordFile* f : {&st.PHN(), &st.BBS(), &st.PRG()}) {
      st.CREATE(*f);
      st.SHARE(*f);
      ASSERT_EQ(st.ERRORCODE(), 0);
    }
    for (const std::string& u : users) {
      st.CLEAR(st.BBS());
      data::bbs::LNAME.set_text(st.BBS().data(), u);
      st.ADD(st.BBS());
      ASSERT_EQ(st.ERRORCODE(), 0);
    }
  }

  std::map<std::string, std::string> contents() {
    std::map<std::string, std::string> m;
    for (const char* n : kAllFiles) {
      std::ifstream in(path(n), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      m[n] = ss.str();
    }
    return m;
  }

  static std::string centred(const std::string& t) {
    const int before = (80 - int(t.size()) + 1) / 2;
    std::string s(std::size_t(before), ' ');
    s += t;
    s.resize(80, ' ');
    return s;
  }

  std::vector<StatusLine> lines;
};

TEST_F(StartupTest, FirstStartCreatesTheEightFilesAndSharesThemInOrder) {
  auto s = station();
  start(*s);
  for (const char* n : kAllFiles) EXPECT_TRUE(fs::exists(path(n))) << n;
  std::vector<std::string> shown;
  for (const StatusLine& l : lines)
    if (l.text != std::string(80, ' ')) {
      shown.push_back(l.text);
      EXPECT_EQ(l.attr, 0x07);
    }
  EXPECT_EQ(shown, (std::vector<std::string>{centred("SHARING FILE: BBSPHONE.DAT"),
                                             centred("SHARING FILE: BBSUSERS.DAT"),
                                             centred("SHARING FILE: BBSPRGMS.DAT")}));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s->row(r), std::string(80, ' ')) << "row " << r;
  // All three are shared: another station can share them too, but not have one to itself.
  auto other = station();
  other->store().SHARE(other->store().PRG());
  EXPECT_EQ(other->store().ERRORCODE(), 0);
  other->store().OPEN(other->store().BBS());
  EXPECT_NE(other->store().ERRORCODE(), 0);
}

TEST_F(StartupTest, MissingUserKeyFileIsRebuiltInBlackOnGrey) {
  make_files({"WILSON", "adams", "Smith", "BROWN"});
  fs::remove(path("BBSUSERS.K01"));
  auto s = station();
  start(*s);

  const std::string rebuild = centred("REBUILDING KEY FILES FOR BBSUSERS.DAT");
  auto at = std::find_if(lines.begin(), lines.end(), [&](const StatusLine& l) { return l.text == rebuild; });
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(at->attr, 0x70);
  ASSERT_GT(at - lines.begin(), 0);
  EXPECT_EQ((at - 1)->text, centred("SHARING FILE: BBSUSERS.DAT"));
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ((at + 1)->text, centred("SHARING FILE: BBSPRGMS.DAT"));
  EXPECT_EQ((at + 1)->attr, 0x07);
  EXPECT_EQ(s->row(25), std::string(80, ' '));

  data::Station& st = s->store();
  std::vector<std::string> names;
  st.SET(st.key(st.BBS(), data::bbs::USER_KEY));
  for (st.NEXT(st.BBS()); st.ERRORCODE() == 0; st.NEXT(st.BBS())) {
    std::string n = data::bbs::LNAME.text(st.BBS().data());
    names.push_back(n.substr(0, n.find_last_not_of(' ') + 1));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"adams", "BROWN", "Smith", "WILSON"}));
}

// Damage the store cannot work around reaches the program's halt window and ends with 255.
TEST_F(StartupTest, StoreHaltShowsTheHaltWindowAndEndsWith255) {
  auto s = station();
  start(*s);
  s->console.check([&] {
    EXPECT_NE(s->row(8, 10, 63).find("Program Halt"), std::string::npos);
    bool code_line = false;
    for (int r = 9; r <= 18; ++r)
      code_line = code_line || s->row(r, 12, 40).starts_with("ERROR CODE:63 EXCLUSIVE ACCESS");
    EXPECT_TRUE(code_line);
  });
  s->console.push(key::Enter);
  EXPECT_EQ(forms_test::exit_code_of([&] { s->store().BUILD(s->store().BBS()); }), 255);
  std::ifstream dump(path("VORTANE.DMP"));
  std::stringstream text;
  text << dump.rdbuf();
  EXPECT_NE(text.str().find("ERROR CODE:63 EXCLUSIVE ACCESS REQUIRED"), std::string::npos);
}

// A file that cannot be shared keeps the start in the STOP box: Enter shows it again, Esc ends the
// program with exit code 0, and the files stay as they were.
class RefusedStartTest;
struct RefusedCase {
  const char* name;
  void (*spoil)(RefusedStartTest&, std::unique_ptr<TestStation>& holder);
  const char* line;  // the box's message line
};

class RefusedStartTest : public StartupTest, public testing::WithParamInterface<RefusedCase> {
 public:
  using StartupTest::path;
  using StartupTest::station;
};

TEST_P(RefusedStartTest, StopBoxUntilEsc) {
  make_files({"SMITH"});
  std::unique_ptr<TestStation> holder;
  GetParam().spoil(*this, holder);
  const auto before = contents();
  auto s = station();
  auto box_shows_line = [&] {
    EXPECT_NE(s->row(11, 16, 50).find("Program Stop"), std::string::npos);
    EXPECT_EQ(s->row(13, 18, 46), GetParam().line);
  };
  s->console.check(box_shows_line);
  s->console.push(key::Enter);
  s->console.check(box_shows_line);
  s->console.push(key::Esc);
  EXPECT_EQ(forms_test::exit_code_of([&] { start(*s); }), 0);
  EXPECT_TRUE(s->console.empty());
  EXPECT_EQ(lines.back().text, centred("SHARING FILE: BBSPRGMS.DAT"));
  EXPECT_EQ(contents(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Start, RefusedStartTest,
    testing::Values(RefusedCase{"GarbageKeyFile",
                                [](RefusedStartTest& t, std::unique_ptr<TestStation>&) {
                                  std::ofstream(t.path("BBSPRGMS.K01"), std::ios::binary | std::ios::trunc)
                                      << std::string(3000, 'x');
                                },
                                "'Cannot Share BBSPRGMS.DAT - Error: INVALID KE"},
                    RefusedCase{"HeldAloneByAnotherStation",
                                [](RefusedStartTest& t, std::unique_ptr<TestStation>& holder) {
                                  holder = t.station();
                                  holder->store().OPEN(holder->store().PRG());
                                  ASSERT_EQ(holder->store().ERRORCODE(), 0);
                                },
                                "'Cannot Share BBSPRGMS.DAT - Error: ACCESS DEN"}),
    [](const testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

}  // namespace
