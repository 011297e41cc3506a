// The files CREATE and BUILD write aside before renaming them into place: fresh unforeseeable
// names created exclusively, so another user who plants links under the names it can predict (or
// sees appear) reaches nothing; and ones that a killed station left behind are removed by the next
// station that can be sure no one still writes them.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "tests/data/store_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace storetest;
using data::Station;

constexpr const char* kNames[] = {"BBSPHONE.DAT", "BBSPHONE.K01", "BBSPHONE.K02", "BBSPHONE.WAL",
                                  "BBSUSERS.DAT", "BBSUSERS.K01", "BBSUSERS.WAL", "BBSPRGMS.DAT",
                                  "BBSPRGMS.K01", "BBSPRGMS.K02", "BBSPRGMS.WAL"};

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

class AsideFiles : public StoreTest {
 protected:
  std::set<std::string> aside_names() {
    std::set<std::string> out;
    for (const std::string& n : names_in(dir))
      if (n.find(".T") != std::string::npos) out.insert(n);
    return out;
  }
};

// While stations create all three files, over and over, another process watches the folder: every
// name written aside that it sees tells it the suffix, and it plants symbolic links to the victim's
// file under that suffix for all eleven names (and any of them it sees is swapped for a link).
// Nothing outside the folder changes.
TEST_F(AsideFiles, LinksPlantedUnderForeseenNamesReachNothing) {
  testsupport::TempDir outside;
  const std::string victim = outside / "victim";
  const std::string text = "the victim's own file\n";
  std::ofstream(victim) << text;
  const pid_t watcher = ::fork();
  ASSERT_GE(watcher, 0);
  if (watcher == 0) {
    std::set<std::string> planted;
    for (int pass = 0; pass < 200000; ++pass) {
      for (const std::string& n : names_in(dir)) {
        const auto t = n.find(".T");
        if (t == std::string::npos || planted.count(n)) continue;
        const std::string suffix = n.substr(t);
        ::unlink((dir / n).c_str());
        for (const char* other : kNames) {
          const std::string p = (dir / (std::string(other) + suffix)).string();
          if (::symlink(victim.c_str(), p.c_str()) == 0) planted.insert(std::string(other) + suffix);
        }
      }
    }
    ::_exit(0);
  }
  for (int round = 0; round < 200; ++round) {
    for (const std::string& n : names_in(dir))
      if (n.find(".T") == std::string::npos) std::filesystem::remove(dir / n);
    auto s = station();
    try {
      for (data::RecordFile* f : {&s->PHN(), &s->BBS(), &s->PRG()}) {
        s->CREATE(*f);
        s->SHARE(*f);
      }
    } catch (const data::StoreHalted&) {
      // A renamed-in link is refused later; what matters is where the writes went.
    }
  }
  ::kill(watcher, SIGKILL);
  ::waitpid(watcher, nullptr, 0);
  const auto now = testsupport::slurp(victim);
  EXPECT_EQ(std::string(now.begin(), now.end()), text);
}

// Files left aside by killed stations (the earlier name form too) are removed by a station that
// shares the file alone, or that creates it under the creation lock; never while another station
// has the file open, and never a name of another file or one that is not of that form.
TEST_F(AsideFiles, AbandonedOnesAreRemovedOnlyWhenNoOneCanBeWritingThem) {
  auto a = station();
  create_and_share(*a, a->BBS());
  a->CLOSE(a->BBS());
  const std::set<std::string> abandoned = {"BBSUSERS.DAT.T0123456789ABCDEF", "BBSUSERS.K01.T1F2E-3D4C",
                                           "BBSUSERS.WAL.TFEDCBA9876543210"};
  const std::set<std::string> others = {"BBSPRGMS.DAT.T0123456789ABCDEF", "BBSUSERS.DAT.TXT",
                                        "BBSUSERS.DAT.T"};
  auto plant = [&] {
    for (const auto* set : {&abandoned, &others})
      for (const std::string& n : *set) std::ofstream(dir / n) << "half made";
  };
  plant();
  auto b = station();
  b->SHARE(b->BBS());
  ASSERT_EQ(b->ERRORCODE(), 0);
  EXPECT_EQ(aside_names(), others);  // b was the file's only opener

  plant();
  a->SHARE(a->BBS());  // b has it open: a cannot know who writes them
  ASSERT_EQ(a->ERRORCODE(), 0);
  std::set<std::string> all = abandoned;
  all.insert(others.begin(), others.end());
  EXPECT_EQ(aside_names(), all);

  a->CLOSE(a->BBS());
  b->CLOSE(b->BBS());
  a->CREATE(a->BBS());  // under the creation lock
  ASSERT_EQ(a->ERRORCODE(), 0);
  EXPECT_EQ(aside_names(), others);
}

}  // namespace
