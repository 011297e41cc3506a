// Reads without a hold take no file lock on a local file system, and give what the locked path
// gives: while other processes add, rename, delete (splitting and merging key pages) and are
// killed mid-write, every record a reader sees is one whole committed image and every scan is in
// key order with every record that stood throughout.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>

#include "data/verify.h"
#include "tests/data/store_fixture.h"
#include "tests/fakes/fault_fs.h"
#include "tests/fakes/typed_fs.h"

namespace {

using namespace storetest;
using data::Station;
namespace prg = data::prg;

// A program record whose every field follows from one serial: a torn or mixed image fails check().
void make(Station& s, long serial) {
  auto& f = s.PRG();
  s.CLEAR(f);
  char name[16];
  std::snprintf(name, sizeof name, "N%09ld", serial);
  prg::PROGNAME.set_text(f.data(), name);
  prg::FILESIZE.set_number(f.data(), serial * 37 % 99991);
  prg::DESCRIPT1.set_text(f.data(), std::string(name) + "-" + std::to_string(serial % 7919));
}
long serial_of(Station& s) { return std::atol(prg::PROGNAME.text(s.PRG().data()).c_str() + 1); }
bool check(Station& s) {
  const std::vector<std::uint8_t> seen = s.PRG().buffer;
  const long serial = serial_of(s);
  make(s, serial);
  const bool whole = s.PRG().buffer == seen;
  s.PRG().buffer = seen;
  return whole;
}

constexpr long kStable = 150;  // records 0..149 are never touched by the writers

using fakes::TypedFiles;

// A durable run with checkpoints: where every file lies on one local disk, the commit that starts
// the log afresh flushes the file system instead of syncing the log, and nothing else (one flush per
// operation); elsewhere (a network file system, or the log on another device) each file is synced
// as before.
TEST_F(StoreTest, CheckpointsFlushTheFileSystemOnlyWhereEveryFileLiesOnOneLocalDisk) {
  struct Case {
    std::uint64_t type, log_device;
    bool one_flush;
  };
  for (const Case& c : {Case{0xEF53, 0, true}, Case{0x6969, 0, false}, Case{0xEF53, 12345, false}}) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    fakes::FaultFileSystem counting(platform::real_file_system());
    TypedFiles typed(counting, c.type, c.log_device);
    data::ThrowingHost typed_host(typed, clock);
    data::StoreOptions o;
    o.checkpoint_bytes = 8 * 1024;
    Station s(typed_host, o, dir.string());
    create_and_share(s, s.PRG());
    counting.reset_counts();
    const long flushes = counting.fs_flushes();
    constexpr int kAdds = 60;  // some 1 KiB of log each: several checkpoints
    for (int i = 0; i < kAdds; ++i) {
      make(s, i);
      s.ADD(s.PRG());
      ASSERT_EQ(s.ERRORCODE(), 0);
    }
    const long extra = counting.calls(fakes::Call::Sync) - kAdds;
    if (c.one_flush) {
      EXPECT_GE(counting.fs_flushes() - flushes, 5);
      EXPECT_EQ(extra, 0);
    } else {
      EXPECT_EQ(counting.fs_flushes(), 0) << std::hex << c.type;
      EXPECT_GE(extra, 5 * 3) << std::hex << c.type;  // the data and key files, then the header
    }
  }
}

// A log of one region whose records run past where region 1 begins (an earlier build's, or one
// kept where every file is not on one local disk, with a larger checkpoint size) is read as it
// stands where the files are on one local disk; its next commit is appended after it and the log
// is checkpointed, rather than started afresh in region 1 over records that a power loss could
// still need.
TEST_F(StoreTest, ALogOfOneRegionPastRegionOneIsNotStartedAfreshOverIt) {
  namespace fmt = data::format;
  const std::string dat = path("BBSPRGMS.DAT"), log = path("BBSPRGMS.WAL");
  long n = 0;
  {
    TypedFiles network(platform::real_file_system(), 0x6969);
    data::ThrowingHost network_host(network, clock);
    data::StoreOptions o;
    o.sync = false;
    o.checkpoint_bytes = 2 * fmt::kLogRegion;
    Station s(network_host, o, dir.string());
    create_and_share(s, s.PRG());
    while (fmt::get64(&testsupport::slurp(dat)[fmt::off::log_end]) < fmt::kLogRegion + 8 * 1024) {
      for (int i = 0; i < 256; ++i, ++n) {
        make(s, n);
        s.ADD(s.PRG());
        ASSERT_EQ(s.ERRORCODE(), 0);
      }
    }
  }
  const data::Bytes old_log = testsupport::slurp(log);
  const std::uint32_t old_salt = fmt::get32(&testsupport::slurp(dat)[fmt::off::salt]);
  TypedFiles local(platform::real_file_system(), 0xEF53);
  data::ThrowingHost local_host(local, clock);
  Station s(local_host, {}, dir.string());
  s.SHARE(s.PRG());
  ASSERT_EQ(s.ERRORCODE(), 0);
  make(s, n);
  s.ADD(s.PRG());
  ASSERT_EQ(s.ERRORCODE(), 0);
  // Appended where the log stood, the records before it untouched, then the log checkpointed.
  const data::Bytes now = testsupport::slurp(log), header = testsupport::slurp(dat);
  ASSERT_GE(now.size(), old_log.size());
  EXPECT_TRUE(std::equal(old_log.begin() + fmt::kLogHeader, old_log.end(), now.begin() + fmt::kLogHeader));
  EXPECT_EQ(fmt::get64(&header[fmt::off::log_end]), std::uint64_t(fmt::kLogHeader));
  EXPECT_NE(fmt::get32(&header[fmt::off::salt]), old_salt);
  long seen = 0;
  s.SET(s.PRG());
  for (s.NEXT(s.PRG()); s.ERRORCODE() == 0; s.NEXT(s.PRG())) seen += check(s);
  EXPECT_EQ(seen, n + 1);
}

// BUILD where every file lies on one local disk: one flush of the file system makes the key files
// written aside, everything in place and the commit that names them durable, and their names need
// none of their own; a CLOSE after it flushes nothing, and the durable ADD after it makes its one sync
// of the log. Elsewhere each file is synced as before. A file with no record logs its header first (synced on
// its own, elsewhere).
TEST_F(StoreTest, BuildFlushesOnceWhereEveryFileLiesOnOneLocalDisk) {
  struct Case {
    std::uint64_t type;
    int records;
    long fs_flushes, flushes;  // flushes: every sync of a file, a directory or the file system
  };
  for (const Case& c :
       {Case{0xEF53, 40, 1, 1}, Case{0xEF53, 0, 1, 1}, Case{0x6969, 40, 0, 7}, Case{0x6969, 0, 0, 8}}) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    fakes::FaultFileSystem counting(platform::real_file_system());
    TypedFiles typed(counting, c.type);
    data::ThrowingHost typed_host(typed, clock);
    Station s(typed_host, {}, dir.string());
    create_and_share(s, s.PRG());
    for (int i = 0; i < c.records; ++i) {
      make(s, i);
      s.ADD(s.PRG());
    }
    s.CLOSE(s.PRG());
    const std::string what = "type " + std::to_string(c.type) + ", " + std::to_string(c.records) + " records";
    counting.reset_counts();
    const long before = counting.fs_flushes();
    s.BUILD(s.PRG());
    ASSERT_EQ(s.ERRORCODE(), 0);
    EXPECT_EQ(counting.fs_flushes() - before, c.fs_flushes) << what;
    EXPECT_EQ(counting.calls(fakes::Call::Sync) + counting.calls(fakes::Call::SyncDir), c.flushes) << what;
    // A CLOSE right after it has nothing to flush; the next durable ADD makes its one sync.
    counting.reset_counts();
    s.CLOSE(s.PRG());
    EXPECT_EQ(counting.calls(fakes::Call::Sync) + counting.calls(fakes::Call::SyncDir), 0) << what;
    s.SHARE(s.PRG());
    counting.reset_counts();
    make(s, c.records);
    s.ADD(s.PRG());
    ASSERT_EQ(s.ERRORCODE(), 0);
    EXPECT_EQ(counting.calls(fakes::Call::Sync) + counting.calls(fakes::Call::SyncDir), 1) << what;
  }
}

class UnlockedReads : public StoreTest {
 protected:
  void SetUp() override {
    auto s = station();
    create_and_share(*s, s->PRG());
    for (long i = 0; i < kStable; ++i) {
      make(*s, i * 2);
      s->ADD(s->PRG());
    }
  }
};

TEST_F(UnlockedReads, LockedOutsideTheLocalFileSystems) {
  struct Case {
    std::uint64_t type;
    bool unlocked;
  };
  const Case cases[] = {{0xEF53, true},      {0x01021994, true},  {0x58465342, true},
                        {0x9123683E, true},  {0xF2F52010, true},  {0x6969, false},
                        {0xFE534D42, false}, {0xFF534D42, false}, {0, false}};
  long add_writes[2] = {1000, 1000};  // an ADD's fewest write calls, locked and unlocked file systems
  long add_reads[2] = {1000, 1000};   // and read calls
  long serial = 1000;
  for (const Case& c : cases) {
    fakes::FaultFileSystem counting(platform::real_file_system());
    TypedFiles typed(counting, c.type);
    data::ThrowingHost typed_host(typed, clock);
    Station s(typed_host, {}, dir.string());
    s.SHARE(s.PRG());
    ASSERT_EQ(s.ERRORCODE(), 0);
    counting.reset_counts();
    s.SET(s.key(s.PRG(), prg::PROG_KEY));
    int n = 0;
    for (s.NEXT(s.PRG()); s.ERRORCODE() == 0; s.NEXT(s.PRG())) ++n;
    s.GET(s.PRG(), 3);
    EXPECT_EQ(n, kStable + serial - 1000);
    EXPECT_EQ(counting.calls(fakes::Call::Lock) == 0, c.unlocked) << std::hex << c.type;
    // A read with a hold, and every write, lock on every file system.
    counting.reset_counts();
    s.HOLD(s.PRG());
    s.GET(s.PRG(), 3);
    s.RELEASE(s.PRG());
    EXPECT_GE(counting.calls(fakes::Call::Lock), 2) << std::hex << c.type;
    // Where the files are mapped, the write sequence is stored through the mapping and the header
    // read from it under the lock: an ADD makes two write calls and a read fewer, and the next
    // operation finds the sequence even.
    make(s, serial++);
    s.ADD(s.PRG());  // the key pages it goes through cached (reads without the lock keep none)
    make(s, serial++);
    counting.reset_counts();
    s.ADD(s.PRG());
    ASSERT_EQ(s.ERRORCODE(), 0);
    long& w = add_writes[c.unlocked];
    w = std::min(w, counting.calls(fakes::Call::Write));  // fewest: one may split a page
    add_reads[c.unlocked] = std::min(add_reads[c.unlocked], counting.calls(fakes::Call::Read));
    s.CLOSE(s.PRG());
  }
  EXPECT_EQ(add_writes[true] + 2, add_writes[false]);
  EXPECT_EQ(add_reads[true] + 1, add_reads[false]);
  auto s = station();
  s->SHARE(s->PRG());
  ASSERT_EQ(s->ERRORCODE(), 0);
  s->GET(s->PRG(), std::uint32_t(kStable + 1));
  EXPECT_EQ(s->ERRORCODE(), 0);
  EXPECT_TRUE(check(*s));
  const auto dat = testsupport::slurp(path("BBSPRGMS.DAT"));
  EXPECT_EQ(data::format::get32(dat.data() + data::format::off::write_seq) % 2, 0u);
}

// One read without a hold (what: 3 GET, 4-5 NEXT, 6 PREVIOUS, 7 SET by value, 8 SKIP, 9 SET).
struct Read {
  int what;
  long value;
  std::int64_t n, count;
  int key;
  static Read draw(int what, std::mt19937& rng) {
    const long value = long(rng() % 800);
    const auto n = std::int64_t(rng() % 420);
    const auto count = std::int64_t(rng() % 9) - 4;
    return {what, value, n, count, int(rng() % 2)};
  }
  void run(Station& s) const {
    auto& f = s.PRG();
    switch (what) {
      case 3:
        s.GET(f, n);
        break;
      case 4:
      case 5:
        s.NEXT(f);
        break;
      case 6:
        s.PREVIOUS(f);
        break;
      case 7:
        make(s, value);
        s.SET(s.key(f, key), s.key(f, key));
        break;
      case 8:
        s.SKIP(f, count);
        break;
      default:
        if (key)
          s.SET(f);
        else
          s.SET(s.key(f, prg::FSIZE_KEY));
    }
  }
};

// What differs between two stations after the same reads ("" nothing): code, record, flags.
std::string differs(Station& a, Station& b) {
  if (a.ERRORCODE() != b.ERRORCODE())
    return "code " + std::to_string(a.ERRORCODE()) + " against " + std::to_string(b.ERRORCODE());
  if (a.POINTER(a.PRG()) != b.POINTER(b.PRG()))
    return "record " + std::to_string(a.POINTER(a.PRG())) + " against " + std::to_string(b.POINTER(b.PRG()));
  if (a.EOF_(a.PRG()) != b.EOF_(b.PRG()) || a.BOF(a.PRG()) != b.BOF(b.PRG())) return "EOF or BOF";
  if (a.PRG().buffer != b.PRG().buffer) return "record image";
  if (a.DUPLICATE(a.key(a.PRG(), prg::PROG_KEY)) != b.DUPLICATE(b.key(b.PRG(), prg::PROG_KEY)))
    return "DUPLICATE";
  return "";
}

// The same operations, interleaved with another station's writes, through both paths.
TEST_F(UnlockedReads, GiveWhatTheLockedPathGives) {
  data::StoreOptions locked;
  locked.sync = false;
  locked.unlocked_reads = false;
  data::StoreOptions unlocked = locked;
  unlocked.unlocked_reads = true;
  Station writer(host, locked, dir.string()), a(host, unlocked, dir.string()), b(host, locked, dir.string());
  for (Station* s : {&writer, &a, &b}) {
    s->SHARE(s->PRG());
    ASSERT_EQ(s->ERRORCODE(), 0);
  }
  std::mt19937 rng(7);
  long next_serial = 1;
  for (int step = 0; step < 4000; ++step) {
    const int what = int(rng() % 10);
    if (what < 3) {  // the other station writes (holding the record first, now and then)
      if (rng() % 2) writer.HOLD(writer.PRG());
      writer.GET(writer.PRG(), std::int64_t(rng() % 400));
      if (rng() % 2 && writer.ERRORCODE() == 0) {
        writer.DELETE(writer.PRG());
      } else {
        make(writer, next_serial += 2);
        if (writer.ERRORCODE() == 0 && rng() % 2)
          writer.PUT(writer.PRG());
        else
          writer.ADD(writer.PRG());
      }
      continue;
    }
    const Read r = Read::draw(what, rng);
    r.run(a), r.run(b);
    ASSERT_EQ(differs(a, b), "") << "step " << step;
  }
}

// Forked writers and readers on one folder; one writer is killed while it runs. The writers hold
// each record they change.
TEST_F(UnlockedReads, ReadersSeeWholeRecordsInOrderWhileOthersWriteAndDie) {
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  auto spawn = [&](auto&& body) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipefd[0]);
      int code = 1;
      try {
        code = body();
      } catch (...) {
        code = 2;
      }
      _exit(code);
    }
    return pid;
  };
  auto writer = [&](int w, bool report) {
    return [&, w, report] {
      data::ThrowingHost h;
      data::StoreOptions o;
      o.sync = false;
      o.checkpoint_bytes = 256 * 1024;  // checkpoints among the reads
      Station s(h, o, dir.string());
      s.SHARE(s.PRG());
      std::mt19937 rng{unsigned(w)};
      long serial = 1000000L * (w + 1);
      for (int i = 0; i < 12000; ++i) {
        if (report && i == 400) {
          const char c = 'k';
          if (write(pipefd[1], &c, 1) != 1) return 3;
        }
        if (rng() % 3) {
          make(s, ++serial);
          s.ADD(s.PRG());
          continue;
        }
        s.HOLD(s.PRG(), 0);  // held status written in place among the reads (43: held elsewhere)
        s.GET(s.PRG(), std::int64_t(kStable + 1 + rng() % 3000));
        if (s.ERRORCODE() != 0 || serial_of(s) < kStable * 2) continue;
        if (rng() % 2) {
          s.DELETE(s.PRG());
        } else {
          make(s, ++serial);  // a new name: the entry moves in both keys
          s.PUT(s.PRG());
        }
      }
      return 0;
    };
  };
  auto reader = [&](int r) {
    return [&, r] {
      fakes::FaultFileSystem counting(platform::real_file_system());
      data::ThrowingHost h(counting, clock);
      Station s(h, {}, dir.string());
      s.SHARE(s.PRG());
      std::mt19937 rng{unsigned(100 + r)};
      long nexts = 0;
      for (int scan = 0; scan < 60; ++scan) {
        const bool forward = scan % 2 == 0;
        s.SET(s.key(s.PRG(), prg::PROG_KEY));
        std::string last;
        long stable = 0;
        for (;;) {
          forward ? s.NEXT(s.PRG()) : s.PREVIOUS(s.PRG());
          ++nexts;
          if (s.ERRORCODE() != 0) break;
          if (!check(s)) return 10;
          const std::string name = prg::PROGNAME.text(s.PRG().data());
          if (!last.empty() && (forward ? name <= last : name >= last)) return 11;
          last = name;
          if (serial_of(s) < kStable * 2) ++stable;
        }
        if (stable != kStable) return 13;
        for (int g = 0; g < 2000; ++g) {
          s.GET(s.PRG(), std::int64_t(1 + rng() % 3000));
          if (s.ERRORCODE() == 0 && !check(s)) return 12;
        }
      }
      // Nearly every read went without the lock.
      return counting.calls(fakes::Call::Lock) * 4 < nexts ? 0 : 14;
    };
  };
  std::vector<pid_t> kids;
  const pid_t doomed = spawn(writer(0, true));
  kids.push_back(spawn(writer(1, false)));
  kids.push_back(spawn(writer(2, false)));
  for (int r = 0; r < 3; ++r) kids.push_back(spawn(reader(r)));
  close(pipefd[1]);
  char c = 0;
  ASSERT_EQ(read(pipefd[0], &c, 1), 1);
  kill(doomed, SIGKILL);
  waitpid(doomed, nullptr, 0);
  close(pipefd[0]);
  for (pid_t k : kids) {
    int status = 0;
    waitpid(k, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child exit " << WEXITSTATUS(status);
  }
  {
    // A locked operation completes what the killed writer may have left.
    auto s = station();
    s->SHARE(s->PRG());
    s->HOLD(s->PRG());
    s->GET(s->PRG(), 1);
    s->RELEASE(s->PRG());
  }
  data::VerifyReport v;
  data::verify_file(platform::real_file_system(), dir.string(), data::kProgramsFile, v);
  EXPECT_EQ(v.status, data::VerifyReport::Sound) << testing::PrintToString(v.lines);
}

// Writes nonsense in place as a writer writes its changes (under the file lock, between an odd
// and an even write sequence) and puts the old bytes back before the sequence is even again, until
// `stop` is set: key pages given counts past the page, other types, links and children out of the
// file or back to themselves, another page's bytes, entries out of order; slots deleted or torn.
volatile sig_atomic_t stop = 0;
int vandalise(const std::string& folder) {
  namespace fm = data::format;
  platform::FileSystem& fs = platform::real_file_system();
  platform::OsError err;
  std::unique_ptr<platform::File> files[3];
  for (int i = 0; i < 3; ++i) {
    files[i] = fs.open(folder + (i == 0   ? "/BBSPRGMS.DAT"
                                 : i == 1 ? "/BBSPRGMS.K01"
                                          : "/BBSPRGMS.K02"),
                       platform::OpenMode::ReadWrite, err);
    if (!files[i]) return 3;
  }
  // Stored through writable mappings: the bytes change under a reader at once.
  std::unique_ptr<platform::Mapping> maps[3];
  for (int i = 0; i < 3; ++i) {
    maps[i] = files[i]->map(std::size_t(files[i]->size()), true);
    if (!maps[i] || !maps[i]->writable()) return 4;
  }
  platform::File& dat = *files[0];
  std::uint8_t* head = maps[0]->writable();
  std::atomic_ref<std::uint32_t> word(*reinterpret_cast<std::uint32_t*>(head + fm::off::write_seq));
  const std::uint32_t slot = fm::get32(head + fm::off::slot_size), slots = fm::get32(head + fm::off::slots);
  std::mt19937 rng(5);
  std::vector<std::uint8_t> was, bad, other;
  auto spin = [](int n) {  // a busy wait of some microseconds (the fence keeps the loop)
    for (int i = 0; i < n; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
  };
  while (!stop) {
    // A run of slots or of key pages, each spoilt in one way (the same for the run).
    const int which = int(rng() % 3);
    std::uint8_t* file = maps[which]->writable();
    const std::uint64_t unit = which == 0 ? slot : fm::kPageSize, first = which == 0 ? fm::kHeaderSize : unit;
    const std::uint64_t units = which == 0 ? slots : files[which]->size() / std::int64_t(unit) - 1;
    const std::uint64_t from = rng() % units, count = 1 + rng() % (units - from);
    // Now and then the data header instead (all of it but the write sequence).
    const bool header = which == 0 && rng() % 4 == 0;
    const std::uint64_t off = header ? 0 : first + from * unit;
    const std::size_t n = header ? fm::kHeaderSize : std::size_t(count * unit);
    if (!dat.lock(fm::kLockByte, 1, true, true)) return 5;
    was.assign(file + off, file + off + n);
    bad = was;
    const int how = int(rng() % (which == 0 ? 3 : 9));
    for (int i = 0; header && i < 12; ++i) bad[rng() % n] = std::uint8_t(rng());
    const std::uint8_t* elsewhere = file + first + rng() % (units - count + 1) * unit;
    if (!header) other.assign(elsewhere, elsewhere + n);
    for (std::uint64_t u = 0; u < count && !header; ++u) {
      std::uint8_t* b = bad.data() + u * unit;
      const std::uint32_t any = std::uint32_t(rng()), self = std::uint32_t(off / unit + u);
      switch (how) {
        case 0:
          std::copy_n(other.data() + u * unit, unit, b);  // another place's bytes
          break;
        case 1:
          for (int i = 0; i < 12; ++i) b[rng() % unit] = std::uint8_t(rng());
          break;
        case 2:
          b[0] ^= which == 0 ? fm::kDeleted : fm::kLeaf ^ fm::kInner;
          break;
        case 3:
          fm::put16(b + 2, std::uint16_t(any % 2 ? 0xFFFF : any % 3 ? 0 : fm::kPageSize));
          break;
        case 4:
          fm::put32(b + 4, any % 2 ? any : self);  // next leaf
          break;
        case 5:
          fm::put32(b + 8, any % 2 ? any : self);  // previous leaf
          break;
        case 6:
          fm::put32(b + 12, any % 2 ? any : self);  // first child
          break;
        case 7:
          std::reverse(b + fm::kPageHead, b + unit);  // entries (and children) backwards
          break;
        default:
          std::fill(b, b + unit, std::uint8_t(any));
      }
    }
    const std::uint32_t even = word.load();
    word.store(even + 1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    auto put = [&](const std::vector<std::uint8_t>& b) {
      const std::size_t word_at = header ? fm::off::write_seq : n, after = header ? word_at + 4 : n;
      std::memcpy(file + off, b.data(), word_at);
      std::memcpy(file + off + after, b.data() + after, n - after);
    };
    put(bad);
    spin(int(rng() % 1000));
    put(was);
    word.store(even + 2, std::memory_order_release);
    dat.unlock(fm::kLockByte, 1);
    spin(int(rng() % 1000));
  }
  return 0;
}

// Readers walking key pages and taking records in place while another process writes nonsense
// into them (and takes it back) never leave the files or stop, and give just what the locked path
// gave on the same files before.
TEST_F(UnlockedReads, PagesChangingUnderneathNeverLeadAReadAstray) {
  {
    auto s = station();
    s->SHARE(s->PRG());
    for (long i = kStable; i < 600; ++i) {  // several leaves and an inner page in each key
      make(*s, i * 2);
      s->ADD(s->PRG());
    }
  }
  data::StoreOptions unlocked;
  unlocked.sync = false;
  data::StoreOptions locked = unlocked;
  locked.unlocked_reads = false;
  constexpr int kSteps = 100000;
  // What the locked path gives for each read, alone with the files.
  struct Seen {
    int code;
    std::int64_t record;
    bool eof, bof;
    std::vector<std::uint8_t> image;
    bool operator==(const Seen&) const = default;
  };
  auto seen = [](Station& s) {
    return Seen{s.ERRORCODE(), s.POINTER(s.PRG()), s.EOF_(s.PRG()) != 0, s.BOF(s.PRG()) != 0, s.PRG().buffer};
  };
  std::vector<Read> reads;
  std::vector<Seen> want;
  {
    Station b(host, locked, dir.string());
    b.SHARE(b.PRG());
    std::mt19937 rng(11);
    for (int i = 0; i < kSteps; ++i) {
      reads.push_back(Read::draw(3 + int(rng() % 7), rng));
      reads.back().run(b);
      want.push_back(seen(b));
    }
  }
  // Told to stop with SIGTERM, which it takes only between two spoilt writes.
  const auto was_handler = signal(SIGTERM, [](int) { stop = 1; });
  const pid_t vandal = fork();
  if (vandal != 0) signal(SIGTERM, was_handler);
  if (vandal == 0) {
    int code = 1;
    try {
      code = vandalise(dir.string());
    } catch (...) {
      code = 2;
    }
    _exit(code);
  }
  Station a(host, unlocked, dir.string());
  a.SHARE(a.PRG());
  int step = 0;
  while (step < kSteps) {
    reads[std::size_t(step)].run(a);
    if (!(seen(a) == want[std::size_t(step)])) break;
    ++step;
  }
  kill(vandal, SIGTERM);
  int status = 0;
  waitpid(vandal, &status, 0);
  EXPECT_EQ(step, kSteps) << "the read of step " << step << " differs";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "vandal exit " << WEXITSTATUS(status);
  data::VerifyReport v;
  data::verify_file(platform::real_file_system(), dir.string(), data::kProgramsFile, v);
  EXPECT_EQ(v.status, data::VerifyReport::Sound) << testing::PrintToString(v.lines);
}

}  // namespace
