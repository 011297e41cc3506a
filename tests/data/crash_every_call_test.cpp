// Crash, fault and power-loss tests of the store. For every kind of operation, every call of every
// kind that changes the disk (write, sync, truncate, create, rename, remove, directory sync) is in
// turn made to crash, tear, fail or fall short; the disk is then taken as it is (the process died)
// or through a simulated power loss; a new station starts up on it. Pass rule for every case: the
// start-up succeeds, the files hold exactly the state before the operation or the one after it (only
// the one after when the operation was acknowledged), the check of the files finds them sound, and
// the next ADD gets the record number the model expects. An operation that met a failed write or
// sync must halt, and a failed sync must not be tried again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/data/store_env.h"
#include "tests/data/verify.h"
#include "tests/fakes/crash_fs.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fault_fs.h"
#include "tests/fakes/typed_fs.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace reliability;
using namespace testsupport;
using data::Station;
using fakes::Call;
using fakes::CrashFileSystem;
using fakes::FaultRule;

struct Operation {
  const char* name;
  // Builds the state the operation starts from, through a station on the plain disk.
  std::function<void(Station&, Model&)> prepare;
  // The operation: returns its code; applies itself to the model when it succeeded.
  std::function<int(Station&, Model&)> run;
  bool opens_itself = false;       // runs on a closed file (CREATE, BUILD, start-up)
  bool reports_os_errors = false;  // a failed call gives an error code (CREATE), not the halt
  // Changes the prepared disk further (a key file removed, a crash left behind).
  std::function<void(DiskImage&)> damage = nullptr;
};

enum class Ending {
  Completed,  // the operation returned code 0: acknowledged
  Refused,    // it returned another code
  Crashed,
  Halted,
};

struct Totals {
  long cases = 0, faults = 0, power_losses = 0;
};

class CrashRig {
 public:
  // fs_type: the file-system type the operation sees (statfs's magic; 0: the real one).
  explicit CrashRig(const Operation& op, data::StoreOptions options = {}, std::uint64_t fs_type = 0)
      : op_(op), options_(options), fs_type_(fs_type) {
    {
      data::ThrowingHost host(platform::real_file_system(), clock_);
      Station s(host, options_, dir_.path());
      s.CREATE(s.PRG());
      s.SHARE(s.PRG());
      op_.prepare(s, before_);
    }
    base_ = save_disk(dir_);
    if (op_.damage) op_.damage(base_);
    // The dry run: how many calls of each kind the operation makes, and the state after it.
    load_disk(dir_, base_);
    CrashFileSystem disk(platform::real_file_system());
    fakes::FaultFileSystem fault(disk);
    after_ = before_;
    Ending e = run(fault, nullptr, after_);
    EXPECT_EQ(e, Ending::Completed) << op_.name;
    for (int c = 0; c < fakes::kCallKinds; ++c) counts_[c] = fault.calls(Call(c));
    // What was acknowledged survives a power loss.
    for (std::uint64_t seed : {0, 1, 2, 3}) {
      load_disk(dir_, base_);
      CrashFileSystem again(platform::real_file_system());
      fakes::FaultFileSystem f2(again);
      Model m = before_;
      run(f2, nullptr, m);
      again.power_loss(seed, seed ? CrashFileSystem::Loss::Seeded : CrashFileSystem::Loss::DropAll);
      ++totals.power_losses;
      recover(/*acknowledged=*/true, std::string(op_.name) + ": power loss seed " + std::to_string(seed));
    }
  }

  ~CrashRig() {
    std::printf("%s: %ld cases, %ld faults injected, %ld power losses\n", op_.name, totals.cases,
                totals.faults, totals.power_losses);
  }

  long count(Call c) const { return counts_[int(c)]; }

  // One case: the rule armed during the operation; then the disk as the process left it (loss < 0)
  // or after a power loss with that seed.
  void run_case(const FaultRule& rule, int loss) {
    load_disk(dir_, base_);
    CrashFileSystem disk(platform::real_file_system());
    fakes::FaultFileSystem fault(disk);
    Model m = before_;
    Ending e = run(fault, &rule, m);
    ++totals.cases;
    totals.faults += fault.faults();
    std::string what = std::string(op_.name) + ": " + fakes::call_name(rule.call) + " #" +
                       std::to_string(rule.nth) + " fault " + std::to_string(int(rule.fault)) + " loss " +
                       std::to_string(loss);
    if (fault.faults() && rule.fault != fakes::Fault::Crash && rule.fault != fakes::Fault::TornCrash) {
      bool must_halt = rule.call == Call::Write || rule.call == Call::Sync || rule.call == Call::Truncate;
      if (op_.reports_os_errors) {
        EXPECT_NE(e, Ending::Completed) << what << ": a failed call was reported as success";
      } else if (must_halt) {
        EXPECT_EQ(e, Ending::Halted) << what << ": a failed call was not reported by a halt";
      }
      if (rule.call == Call::Sync) {
        EXPECT_EQ(fault.calls(Call::Sync), rule.nth) << what << ": a failed sync was retried";
      }
    }
    if (loss >= 0) {
      disk.power_loss(std::uint64_t(loss),
                      loss == 0 ? CrashFileSystem::Loss::DropAll : CrashFileSystem::Loss::Seeded);
      ++totals.power_losses;
    }
    recover(e == Ending::Completed, what);
  }

  // Every call of every kind that changes the disk, with every fault that fits it.
  void every_case(std::initializer_list<int> losses = {-1, 0, 7}) {
    for (Call c :
         {Call::Write, Call::Sync, Call::Truncate, Call::Create, Call::Rename, Call::Remove, Call::SyncDir}) {
      for (long n = 1; n <= count(c); ++n) {
        std::vector<FaultRule> rules = {FaultRule::crash(c, n), FaultRule::fail(c, n, EIO)};
        if (c == Call::Write) {
          rules.push_back(FaultRule::torn(n));
          rules.push_back(FaultRule::torn(n, 1));
          rules.push_back(FaultRule::short_write(n));
        }
        if (c == Call::Sync) rules.push_back(FaultRule::fail(c, n, EIO).always());
        for (const FaultRule& r : rules)
          for (int loss : losses) run_case(r, loss);
      }
    }
  }

  const Model& before() const { return before_; }
  const Model& after() const { return after_; }

 private:
  Ending run(fakes::FaultFileSystem& fault, const FaultRule* rule, Model& m) {
    fakes::TypedFiles typed(fault, fs_type_);
    data::ThrowingHost host(fs_type_ ? static_cast<platform::FileSystem&>(typed) : fault, clock_);
    auto s = std::make_unique<Station>(host, options_, dir_.path());
    if (!op_.opens_itself) {
      s->SHARE(s->PRG());
      EXPECT_EQ(s->ERRORCODE(), 0) << op_.name;
    }
    fault.reset_counts();
    if (rule) fault.add(*rule);
    Ending e = Ending::Completed;
    try {
      int code = op_.run(*s, m);
      if (code != 0) e = Ending::Refused;
      if (!rule) {
        EXPECT_EQ(code, 0) << op_.name << ": " << s->ERROR();
      }
    } catch (const fakes::Crash&) {
      e = Ending::Crashed;
    } catch (const data::StoreHalted&) {
      e = Ending::Halted;
    }
    try {
      s.reset();
    } catch (const fakes::Crash&) {
      e = Ending::Crashed;
    }
    return e;
  }

  void recover(bool acknowledged, const std::string& what) {
    data::ThrowingHost host(platform::real_file_system(), clock_);
    Station s(host, options_, dir_.path());
    try {
      ASSERT_EQ(start_up(s, s.PRG()), 0) << what << ": " << s.ERROR();
      Seen seen = read_back(s, s.PRG());
      std::string to_after = differences(seen, after_);
      std::string to_before = acknowledged ? to_after : differences(seen, before_);
      ASSERT_TRUE(to_after.empty() || to_before.empty())
          << what << ": neither before nor after the operation: " << (acknowledged ? to_after : to_before);
      std::string unsound = verify_files(dir_.path(), data::kProgramsFile);
      ASSERT_TRUE(unsound.empty()) << what << ": " << unsound;
      // The free chain and the highest number are as the model has them.
      Model m = to_after.empty() ? after_ : before_;
      s.PRG().buffer = program("ZNEXT", 1);
      std::uint32_t expect = m.add(s.PRG().buffer);
      s.ADD(s.PRG());
      ASSERT_EQ(s.ERRORCODE(), 0) << what;
      EXPECT_EQ(std::uint32_t(s.POINTER(s.PRG())), expect) << what;
      std::string d = differences(read_back(s, s.PRG()), m);
      EXPECT_TRUE(d.empty()) << what << ": after the next ADD: " << d;
    } catch (const data::StoreHalted& h) {
      ADD_FAILURE() << what << ": the start-up after it halted: " << h.what();
    }
  }

  const Operation& op_;
  data::StoreOptions options_;
  std::uint64_t fs_type_;
  TempDir dir_;
  fakes::FakeClock clock_;
  DiskImage base_;
  Model before_{data::kProgramsFile}, after_{data::kProgramsFile};
  long counts_[fakes::kCallKinds] = {};
  Totals totals;
};

constexpr int kFullLeaf = 67;  // program-key entries of 15 bytes in a 1,024-byte page

std::string program_name(int i);

// Adds `n` programs P000.. with sizes that spread over the size key.
void add_programs(Station& s, Model& m, int n, int from = 0) {
  for (int i = from; i < from + n; ++i) {
    s.PRG().buffer = program(program_name(i), (i * 7919) % 1000, "program");
    s.ADD(s.PRG());
    ASSERT_EQ(s.ERRORCODE(), 0);
    ASSERT_EQ(std::uint32_t(s.POINTER(s.PRG())), m.add(s.PRG().buffer));
  }
}

// Reads the record with name `name` by the program key; true when found.
bool find(Station& s, const std::string& name) {
  s.PRG().buffer = program(name, 0);
  s.SET(s.key(s.PRG(), data::prg::PROG_KEY), s.key(s.PRG(), data::prg::PROG_KEY));
  s.NEXT(s.PRG());
  return s.ERRORCODE() == 0 && name_of(s.PRG().buffer) == name_of(program(name, 0));
}

int put(Station& s, Model& m, const std::string& name, const std::function<void(Bytes&)>& change) {
  if (!find(s, name)) return -1;
  std::uint32_t n = std::uint32_t(s.POINTER(s.PRG()));
  change(s.PRG().buffer);
  s.PUT(s.PRG());
  if (s.ERRORCODE() == 0) m.put(n, s.PRG().buffer);
  return s.ERRORCODE();
}

int remove(Station& s, Model& m, const std::string& name) {
  if (!find(s, name)) return -1;
  std::uint32_t n = std::uint32_t(s.POINTER(s.PRG()));
  s.DELETE(s.PRG());
  if (s.ERRORCODE() == 0) m.remove(n);
  return s.ERRORCODE();
}

int add(Station& s, Model& m, const std::string& name, std::int64_t size) {
  s.PRG().buffer = program(name, size, "added");
  s.ADD(s.PRG());
  if (s.ERRORCODE() == 0) m.add(s.PRG().buffer);
  return s.ERRORCODE();
}

// How many tree pages of key file k differ between two images of it (pages added count): 2 or more
// when an operation split or merged pages rather than changing one leaf.
int pages_changed(const Bytes& before, const Bytes& after) {
  const std::size_t page = data::format::kPageSize;
  int n = 0;
  for (std::size_t off = page; off < after.size(); off += page)
    if (off + page > before.size() ||
        !std::equal(after.begin() + long(off), after.begin() + long(off + page), before.begin() + long(off)))
      ++n;
  return n;
}

std::string key_path(const std::string& dir, int k) {
  return dir + "/" + data::key_file_name(data::kProgramsFile.file_name, k);
}

// The smallest parameter in [lo, hi] for which `action`, run after `setup`, splits or merges pages
// of the program key; found once on a scratch directory, so that the states below are what their
// names say whatever the tree's split policy.
using Step = std::function<void(Station&, Model&, int)>;
int probe(int lo, int hi, const Step& setup, const Step& action) {
  fakes::FakeClock clock;
  for (int n = lo; n <= hi; ++n) {
    TempDir dir;
    data::ThrowingHost host(platform::real_file_system(), clock);
    Station s(host, {}, dir.path());
    s.CREATE(s.PRG());
    s.SHARE(s.PRG());
    Model m(data::kProgramsFile);
    setup(s, m, n);
    Bytes before = slurp(key_path(dir.path(), 0));
    action(s, m, n);
    if (pages_changed(before, slurp(key_path(dir.path(), 0))) >= 2) return n;
  }
  ADD_FAILURE() << "no state in [" << lo << ", " << hi << "] splits or merges pages";
  return lo;
}

std::string program_name(int i) {
  return "P" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
}

// n programs; the next ADD of P0005 (into the first leaf) splits it.
const Step kSplitSetup = [](Station& s, Model& m, int n) { add_programs(s, m, n); };
const Step kSplitAdd = [](Station& s, Model& m, int) { add(s, m, "P0005", 5); };
// n programs; renaming the last one to P0005 moves its entry into the first leaf and splits it.
const Step kRekeyAction = [](Station& s, Model& m, int n) {
  put(s, m, program_name(n - 1), [](Bytes& r) { data::prg::PROGNAME.set_text(r.data(), "P0005"); });
};
// 3 leaves' worth of programs, the first n deleted; deleting the next one merges pages.
const Step kMergeSetup = [](Station& s, Model& m, int n) {
  add_programs(s, m, 3 * kFullLeaf);
  for (int i = 0; i < n; ++i) remove(s, m, program_name(i));
};
const Step kMergeAction = [](Station& s, Model& m, int n) { remove(s, m, program_name(n)); };

int split_add_n() {
  static int n = probe(2, 3 * kFullLeaf, kSplitSetup, kSplitAdd);
  return n;
}
int split_put_n() {
  static int n = probe(2, 3 * kFullLeaf, kSplitSetup, kRekeyAction);
  return n;
}
int merge_n() {
  static int n = probe(0, 3 * kFullLeaf - 1, kMergeSetup, kMergeAction);
  return n;
}

// Runs a step and gives the code the store left.
int code_of(const Step& step, Station& s, Model& m, int n) {
  step(s, m, n);
  return s.ERRORCODE();
}

const Operation kOperations[] = {
    {"ADD", [](Station& s, Model& m) { add_programs(s, m, 12); },
     [](Station& s, Model& m) { return add(s, m, "NEW", 77); }},
    {"ADD into a slot freed by DELETE",
     [](Station& s, Model& m) {
       add_programs(s, m, 12);
       remove(s, m, "P003");
       remove(s, m, "P007");
     },
     [](Station& s, Model& m) { return add(s, m, "NEW", 5); }},
    {"ADD that splits a key page", [](Station& s, Model& m) { kSplitSetup(s, m, split_add_n()); },
     [](Station& s, Model& m) { return code_of(kSplitAdd, s, m, split_add_n()); }},
    {"PUT of a non-key field", [](Station& s, Model& m) { add_programs(s, m, 12); },
     [](Station& s, Model& m) {
       return put(s, m, "P005", [](Bytes& r) { data::prg::DESCRIPT2.set_text(r.data(), "changed"); });
     }},
    {"PUT that moves both keys", [](Station& s, Model& m) { add_programs(s, m, 12); },
     [](Station& s, Model& m) {
       return put(s, m, "P005", [](Bytes& r) {
         data::prg::PROGNAME.set_text(r.data(), "ZZTOP");
         data::prg::FILESIZE.set_number(r.data(), 999999);
       });
     }},
    {"PUT of a key change that splits a page", [](Station& s, Model& m) { kSplitSetup(s, m, split_put_n()); },
     [](Station& s, Model& m) { return code_of(kRekeyAction, s, m, split_put_n()); }},
    {"DELETE", [](Station& s, Model& m) { add_programs(s, m, 12); },
     [](Station& s, Model& m) { return remove(s, m, "P004"); }},
    {"DELETE that merges key pages", [](Station& s, Model& m) { kMergeSetup(s, m, merge_n()); },
     [](Station& s, Model& m) { return code_of(kMergeAction, s, m, merge_n()); }},
    {"ADD then the last CLOSE, which makes the key files' entry counts exact",
     [](Station& s, Model& m) { add_programs(s, m, 12); },
     [](Station& s, Model& m) {
       const int code = add(s, m, "NEW", 77);
       s.CLOSE(s.PRG());
       return code != 0 ? code : s.ERRORCODE();
     }},
    {"HOLD and GET", [](Station& s, Model& m) { add_programs(s, m, 12); },
     [](Station& s, Model&) {
       s.HOLD(s.PRG());
       s.GET(s.PRG(), 3);
       int code = s.ERRORCODE();
       s.RELEASE(s.PRG());
       return code ? code : s.ERRORCODE();
     }},
    {"CREATE over a file with records", [](Station& s, Model& m) { add_programs(s, m, 12); },
     [](Station& s, Model& m) {
       s.CREATE(s.PRG());
       if (s.ERRORCODE() == 0) m = Model(data::kProgramsFile);
       return s.ERRORCODE();
     },
     true, true},
    {"BUILD of a missing key file", [](Station& s, Model& m) { add_programs(s, m, 30); },
     [](Station& s, Model&) {
       s.BUILD(s.PRG());
       return s.ERRORCODE();
     },
     true, false, [](DiskImage& d) { d.erase(data::key_file_name(data::kProgramsFile.file_name, 1)); }},
    // The key files BUILD made take every record logged after it in a replay.
    {"ADD into key files that BUILD made",
     [](Station& s, Model& m) {
       add_programs(s, m, 2 * kFullLeaf);
       s.CLOSE(s.PRG());
       s.BUILD(s.PRG());
       s.CLOSE(s.PRG());
     },
     [](Station& s, Model& m) { return add(s, m, "P0005", 5); }},
    // BUILD leaves its key files' names to the next flush of the file system (here the CLOSE's): the
    // ADD between them syncs the log alone.
    {"BUILD, then an ADD before the file system is flushed",
     [](Station& s, Model& m) { add_programs(s, m, 30); },
     [](Station& s, Model& m) {
       s.BUILD(s.PRG());
       if (s.ERRORCODE() != 0) return s.ERRORCODE();
       if (const int code = add(s, m, "NEW", 77); code != 0) return code;
       s.CLOSE(s.PRG());
       return s.ERRORCODE();
     },
     true},
    // Nothing logged since the file was made: a torn header has no log record to come back from.
    {"BUILD of a file with no record", [](Station&, Model&) {},
     [](Station& s, Model&) {
       s.BUILD(s.PRG());
       return s.ERRORCODE();
     },
     true},
};

class CrashEveryCall : public testing::TestWithParam<int> {};

TEST_P(CrashEveryCall, RecoversToBeforeOrAfter) {
  const Operation& op = kOperations[GetParam()];
  CrashRig rig(op);
  EXPECT_GT(rig.count(Call::Write), 0) << op.name;
  rig.every_case();
}

INSTANTIATE_TEST_SUITE_P(Store, CrashEveryCall, testing::Range(0, int(std::size(kOperations))),
                         [](const testing::TestParamInfo<int>& i) {
                           std::string n = kOperations[i.param].name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// With a log that checkpoints after every operation, the checkpoint's own calls crash too.
TEST(CrashEveryCall, CheckpointAfterEveryOperation) {
  data::StoreOptions opt;
  opt.checkpoint_bytes = 1;
  for (int i : {0, 4, 6}) {
    CrashRig rig(kOperations[i], opt);
    rig.every_case({-1, 3});
  }
}

// BUILD of key files whose pages a run of splits left half full (BUILD packs them), with log records
// since the last durable point that change those pages: a power loss that keeps a new key file's
// name but not the header with its new salt must not bring the old pages' changes into it.
const Operation kBuildAfterChanges = {"BUILD after changes since the last clean close",
                                      [](Station& s, Model& m) {
                                        add_programs(s, m, 3 * kFullLeaf);
                                        s.CLOSE(s.PRG());
                                        s.SHARE(s.PRG());
                                        for (const char* name : {"P003", "P070", "P140"}) remove(s, m, name);
                                        add(s, m, "P0705", 7);
                                      },
                                      [](Station& s, Model&) {
                                        s.BUILD(s.PRG());
                                        return s.ERRORCODE();
                                      },
                                      true};

TEST(CrashEveryCall, BuildAfterUnsyncedChangesRecoversToBeforeOrAfter) {
  CrashRig rig(kBuildAfterChanges);
  rig.every_case();
}

// Cut at its flush, BUILD leaves any part of what it wrote before it: its record, the key files
// written aside, the write sequence in place, each whole, torn or lost. Its header in place waits
// for the record to be durable: a header torn by a file with no other record could not be rebuilt.
TEST(CrashEveryCall, BuildCutAtItsFlushRecoversToBeforeOrAfter) {
  for (const Operation& op : kOperations)
    if (std::string(op.name).starts_with("BUILD")) {
      CrashRig rig(op);
      for (int seed = 1; seed <= 64; ++seed) rig.run_case(FaultRule::crash(Call::Sync, 1), seed);
    }
}

// With a log that starts afresh at every commit, BUILD's record starts it in the other region within
// its one flush.
TEST(CrashEveryCall, BuildStartingTheLogAfreshRecoversToBeforeOrAfter) {
  data::StoreOptions opt;
  opt.checkpoint_bytes = 1;
  for (const Operation& op : kOperations)
    if (std::string(op.name).starts_with("BUILD")) {
      CrashRig rig(op, opt);
      rig.every_case({-1, 3});
    }
}

// On a network file system BUILD syncs each file as it goes (no flush of the whole file system, no
// reads without the lock).
TEST(CrashEveryCall, BuildOnANetworkFileSystemRecoversToBeforeOrAfter) {
  constexpr std::uint64_t kNfs = 0x6969;
  for (const Operation& op : kOperations)
    if (std::string(op.name).starts_with("BUILD")) {
      CrashRig rig(op, {}, kNfs);
      rig.every_case();
    }
  CrashRig rig(kBuildAfterChanges, {}, kNfs);
  rig.every_case();
}

// A new key file beside the header from before its BUILD (what a power loss could leave of a BUILD of
// an earlier version, which flushed the names together with the header), and with a header whose
// durable point is older than the last (the write that recorded a clean close lost), so that the
// first opener replays records that changed the old key files' pages, a CLOSE's entry counts among
// them. None of them may reach the new key file, which the start-up finds made by a BUILD the data
// file did not keep and builds again.
TEST(CrashEveryCall, ANewKeyFileUnderTheOldHeaderIsBuiltAgain) {
  TempDir dir;
  fakes::FakeClock clock;
  data::ThrowingHost host(platform::real_file_system(), clock);
  const std::string dat(data::kProgramsFile.file_name);
  Model m{data::kProgramsFile};
  data::format::DataHeader first_close;
  {
    Station s(host, {}, dir.path());
    s.CREATE(s.PRG());
    s.SHARE(s.PRG());
    add_programs(s, m, 3 * kFullLeaf);
    s.CLOSE(s.PRG());
    ASSERT_TRUE(first_close.read(save_disk(dir)[dat].data()));
    s.SHARE(s.PRG());
    for (const char* name : {"P003", "P070", "P140"}) ASSERT_EQ(remove(s, m, name), 0);
    ASSERT_EQ(add(s, m, "P0705", 7), 0);
    s.CLOSE(s.PRG());
  }
  DiskImage before = save_disk(dir);
  data::format::DataHeader h;
  ASSERT_TRUE(h.read(before[dat].data()));
  h.durable_seq = first_close.durable_seq;
  h.durable_end = first_close.durable_end;
  h.write(before[dat].data());
  load_disk(dir, before);
  {
    Station s(host, {}, dir.path());
    s.BUILD(s.PRG());
    ASSERT_EQ(s.ERRORCODE(), 0);
  }
  const DiskImage after = save_disk(dir);
  DiskImage lost = before;
  for (int k = 0; k < 2; ++k) {
    const std::string name = data::key_file_name(dat, k);
    ASSERT_NE(lost[name], after.at(name));
    lost[name] = after.at(name);
  }
  load_disk(dir, lost);
  Station s(host, {}, dir.path());
  ASSERT_EQ(start_up(s, s.PRG()), 0) << s.ERROR();
  EXPECT_EQ(differences(read_back(s, s.PRG()), m), "");
  EXPECT_EQ(verify_files(dir.path(), data::kProgramsFile), "");
}

// Between BUILD's flush and the next one a power loss may keep the data file as flushed or as
// written, and each key file's name old or new, the new file as BUILD flushed it or as written
// since. Either nothing follows the BUILD but a CLOSE, which flushes nothing, or a durable ADD (its
// sync of the log alone) and a CLOSE cut at its flush. The old key file BUILD was run to replace is
// damaged. Every outcome starts up sound with every record: an old key file under the header BUILD's
// commit reached (in place or by the replay) is one BUILD replaced, and is built again.
TEST(CrashEveryCall, EveryOutcomeOfTheNamesLeftToTheNextFlushStartsUpSound) {
  const std::string dat(data::kProgramsFile.file_name);
  const std::string keys[2] = {data::key_file_name(dat, 0), data::key_file_name(dat, 1)};
  for (bool then_add : {false, true}) {
    TempDir dir;
    fakes::FakeClock clock;
    Model m{data::kProgramsFile};
    {
      data::ThrowingHost host(platform::real_file_system(), clock);
      Station s(host, {}, dir.path());
      s.CREATE(s.PRG());
      s.SHARE(s.PRG());
      add_programs(s, m, 3 * kFullLeaf);
      s.CLOSE(s.PRG());
    }
    DiskImage damaged = save_disk(dir);
    damaged[keys[0]][data::format::kPageSize + 16 + 1] ^= 0x20;  // a key value in the first leaf
    load_disk(dir, damaged);
    ASSERT_NE(verify_files(dir.path(), data::kProgramsFile), "");
    CrashFileSystem disk(platform::real_file_system());
    {
      fakes::FaultFileSystem fault(disk);
      data::ThrowingHost host(fault, clock);
      auto s = std::make_unique<Station>(host, data::StoreOptions{}, dir.path());
      s->BUILD(s->PRG());
      ASSERT_EQ(s->ERRORCODE(), 0);
      ASSERT_EQ(fault.calls(Call::Sync), 1);
      if (then_add) {
        ASSERT_EQ(add(*s, m, "NEW", 77), 0);
        ASSERT_EQ(fault.calls(Call::Sync), 2);
        fault.reset_counts();
        fault.add(FaultRule::crash(Call::Sync, 1));  // the CLOSE's flush
        EXPECT_THROW(s->CLOSE(s->PRG()), fakes::Crash);
      } else {
        s->CLOSE(s->PRG());
        ASSERT_EQ(fault.calls(Call::Sync), 1);
      }
      s.reset();
    }
    const DiskImage written = save_disk(dir);
    disk.power_loss(0, CrashFileSystem::Loss::DropAll);
    const DiskImage flushed = save_disk(dir);
    ASSERT_EQ(flushed.at(keys[0]), damaged.at(keys[0]));
    auto aside = [&](const std::string& key) {
      for (const auto& [name, bytes] : flushed)
        if (name.starts_with(key + ".T")) return name;
      ADD_FAILURE() << "no key file aside for " << key;
      return key;
    };
    for (int header = 0; header < 2; ++header)
      for (int k0 = 0; k0 < 3; ++k0)
        for (int k1 = 0; k1 < 3; ++k1) {
          DiskImage d = flushed;
          if (header) d[dat] = written.at(dat);
          const int choice[2] = {k0, k1};
          for (int k = 0; k < 2; ++k) {
            if (choice[k] == 0) continue;  // the old name
            const std::string temp = aside(keys[k]);
            d[keys[k]] = choice[k] == 1 ? flushed.at(temp) : written.at(keys[k]);
            d.erase(temp);
          }
          const std::string what = std::string(then_add ? "ADD after BUILD" : "BUILD alone") +
                                   ", data file " + (header ? "as written" : "as flushed") + ", key files " +
                                   std::to_string(k0) + " " + std::to_string(k1);
          load_disk(dir, d);
          data::ThrowingHost host(platform::real_file_system(), clock);
          Station s(host, {}, dir.path());
          ASSERT_EQ(start_up(s, s.PRG()), 0) << what << ": " << s.ERROR();
          EXPECT_EQ(differences(read_back(s, s.PRG()), m), "") << what;
          EXPECT_EQ(verify_files(dir.path(), data::kProgramsFile), "") << what;
        }
  }
}

// A commit that starts the log afresh, into the log's region 1 and back into region 0 (which the
// number of commits before it decides: each of them started the log afresh too).
TEST(CrashEveryCall, StartingTheLogAfreshInEitherRegion) {
  data::StoreOptions opt;
  opt.checkpoint_bytes = 1;
  for (int into : {1, 0}) {
    const Operation op = {
        into ? "ADD starting the log afresh in region 1" : "ADD starting the log afresh in region 0",
        [into](Station& s, Model& m) { add_programs(s, m, 12 + (into == 0)); },
        [](Station& s, Model& m) { return add(s, m, "NEW", 77); },
        false,
        false,
        [into](DiskImage& d) {
          namespace fmt = data::format;
          const std::uint64_t end = fmt::get64(&d.at("BBSPRGMS.DAT")[fmt::off::log_end]);
          EXPECT_EQ(end > fmt::kLogRegion, into == 0) << "the log before the ADD is not in the other region";
        }};
    CrashRig rig(op, opt);
    rig.every_case({-1, 0, 1, 2, 7});
  }
}

// The start-up itself, on files that a crash left with a committed but unapplied log record.
TEST(CrashEveryCall, RecoveryItselfRecoversToBeforeOrAfter) {
  static const Operation kRecovery = {"start-up replaying the log",
                                      [](Station& s, Model& m) { add_programs(s, m, 20); },
                                      [](Station& s, Model& m) {
                                        m.add(program("NEW", 77));
                                        return start_up(s, s.PRG());
                                      },
                                      true,
                                      false,
                                      [](DiskImage& d) {
                                        // Crash an ADD at its last write: committed in the log, not yet all
                                        // in place.
                                        TempDir dir;
                                        load_disk(dir, d);
                                        long writes = 0;
                                        fakes::FakeClock clock;
                                        for (int pass = 0; pass < 2; ++pass) {
                                          load_disk(dir, d);
                                          fakes::FaultFileSystem fault(platform::real_file_system());
                                          data::ThrowingHost host(fault, clock);
                                          try {
                                            Station s(host, {}, dir.path());
                                            s.SHARE(s.PRG());
                                            fault.reset_counts();
                                            if (pass == 1) fault.add(FaultRule::crash(Call::Write, writes));
                                            s.PRG().buffer = program("NEW", 77);  // as the model's ADD above
                                            s.ADD(s.PRG());
                                            writes = fault.calls(Call::Write);
                                          } catch (const fakes::Crash&) {
                                          }
                                        }
                                        d = save_disk(dir);
                                      }};
  CrashRig rig(kRecovery);
  // The crash left the ADD committed: the start-up brings it in, and must still do so when it
  // crashes itself.
  rig.every_case();
}

}  // namespace
