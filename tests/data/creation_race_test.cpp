// Stations that find a record file missing and create it at the same moment: one creation wins whole
// and every station ends with the file shared.
#include <sys/wait.h>
#include <unistd.h>

#include "tests/data/store_fixture.h"

namespace {

using namespace storetest;
using data::Station;

class CreationRace : public StoreTest {};

// The start-up's path through one file: share it, and when it is missing create it and share again.
int share_or_create(Station& s, data::RecordFile& f) {
  s.SHARE(f);
  if (s.ERRORCODE() != 2) return s.ERRORCODE();
  s.CREATE(f);
  if (s.ERRORCODE() != 0) return 100 + s.ERRORCODE();
  s.CLOSE(f);
  s.SHARE(f);
  return s.ERRORCODE();
}

TEST_F(CreationRace, SecondCreatorLeavesTheFileTheFirstCreatedAlone) {
  // Whether the first creator has shared its file yet or not, the second keeps it, records and all.
  for (bool first_shares_before : {true, false}) {
    SCOPED_TRACE(first_shares_before);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto a = station(), b = station();
    a->SHARE(a->BBS());
    b->SHARE(b->BBS());
    ASSERT_EQ(a->ERRORCODE(), 2);
    ASSERT_EQ(b->ERRORCODE(), 2);
    a->CREATE(a->BBS());
    ASSERT_EQ(a->ERRORCODE(), 0);
    if (first_shares_before) {
      a->SHARE(a->BBS());
      set_user(*a, "ADAMS");
      a->ADD(a->BBS());
      ASSERT_EQ(a->ERRORCODE(), 0);
    }
    b->CREATE(b->BBS());
    EXPECT_EQ(b->ERRORCODE(), 0);
    b->SHARE(b->BBS());
    EXPECT_EQ(b->ERRORCODE(), 0);
    if (!first_shares_before) {
      a->SHARE(a->BBS());
      EXPECT_EQ(a->ERRORCODE(), 0);
      set_user(*a, "ADAMS");
      a->ADD(a->BBS());
    }
    EXPECT_EQ(users_forward(*b), std::vector<std::string>{"ADAMS"});
  }
}

TEST_F(CreationRace, CreateStillReplacesAFileNobodyShares) {
  // Without a SHARE that found the file missing, CREATE replaces what is there, as it always did.
  auto a = station(), b = station();
  create_and_share(*a, a->BBS());
  set_user(*a, "ADAMS");
  a->ADD(a->BBS());
  a->CLOSE(a->BBS());
  b->CREATE(b->BBS());
  EXPECT_EQ(b->ERRORCODE(), 0);
  b->SHARE(b->BBS());
  EXPECT_EQ(users_forward(*b), std::vector<std::string>{});
  // The creation lock's file stays.
  EXPECT_TRUE(std::filesystem::exists(path("BBSUSERS.LCK")));
}

TEST_F(CreationRace, ProcessesStartingTogetherInAnEmptyFolderAllShareEveryFile) {
  constexpr int kRounds = 30, kProcs = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
      const pid_t pid = fork();
      if (pid == 0) {
        close(gate[1]);
        char c;
        (void)!read(gate[0], &c, 1);  // every process starts when the gate closes
        int code = 0;
        try {
          auto s = station();
          for (data::RecordFile* f : {&s->PHN(), &s->BBS(), &s->PRG()})
            if (int e = share_or_create(*s, *f); e != 0 && code == 0) code = e;
        } catch (...) {
          code = 250;
        }
        _exit(code > 255 ? 255 : code);
      }
      kids.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t k : kids) {
      int status = 0;
      waitpid(k, &status, 0);
      EXPECT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
  }
}

}  // namespace
