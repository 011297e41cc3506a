// A file system that forwards every call to another one and fails or stops chosen calls: the Nth
// call of a kind (optionally only on files whose name contains a given text) fails with an errno,
// writes part of its bytes and fails (a disk that filled up mid-write), or "crashes": it throws
// fakes::Crash, optionally after writing part of its bytes (a torn write). After a crash the file
// system is dead: every call that would change a file does nothing, so the destructors that run
// while the exception unwinds cannot touch the disk, exactly as a killed process cannot.
// Interrupted and partial system calls lie below this interface (platform::File retries them);
// tests/data/syscall_shim.h injects those under the real file layer.
// One instance per station under test; counts are per instance.
#pragma once

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace fakes {

enum class Call { Open, Create, Read, Write, Sync, Truncate, Size, Lock, Remove, Rename, SyncDir, Append };
constexpr int kCallKinds = 12;
const char* call_name(Call c);

enum class Fault {
  Fail,        // the call fails with `err`
  ShortWrite,  // a write stores its first half and fails with `err` (ENOSPC by default)
  Crash,       // throw Crash before the call has any effect
  TornCrash,   // a write stores its first `torn_bytes` bytes (half when 0), then throw Crash
};

// Thrown at a crash point; the station that was running is to be discarded, not closed.
struct Crash {
  Call call;
  long nth;
  std::string path;
};

struct FaultRule {
  Call call = Call::Write;
  long nth = 1;  // 1-based among the calls this rule matches
  Fault fault = Fault::Fail;
  int err = EIO;
  std::string path_part;  // only calls on files whose path contains this (empty: every file)
  bool sticky = false;    // fail every matching call from the nth on, not just the nth
  std::size_t torn_bytes = 0;

  static FaultRule fail(Call c, long nth, int err = EIO) { return make(c, nth, Fault::Fail, err); }
  static FaultRule short_write(long nth, int err = ENOSPC) {
    return make(Call::Write, nth, Fault::ShortWrite, err);
  }
  static FaultRule crash(Call c, long nth) { return make(c, nth, Fault::Crash, EIO); }
  static FaultRule torn(long nth, std::size_t bytes = 0) {
    FaultRule r = make(Call::Write, nth, Fault::TornCrash, EIO);
    r.torn_bytes = bytes;
    return r;
  }
  FaultRule on(std::string part) && {
    path_part = std::move(part);
    return std::move(*this);
  }
  FaultRule always() && {
    sticky = true;
    return std::move(*this);
  }

 private:
  static FaultRule make(Call c, long nth, Fault f, int err) {
    FaultRule r;
    r.call = c, r.nth = nth, r.fault = f, r.err = err;
    return r;
  }
};

class FaultFileSystem final : public platform::FileSystemWrapper {
 public:
  explicit FaultFileSystem(platform::FileSystem& target) : FileSystemWrapper(target) {}

  void add(const FaultRule& rule) { rules_.push_back({rule, 0}); }
  void clear_rules() { rules_.clear(); }
  // Starts counting afresh (the counts of calls and of faults stay).
  void reset_counts() { calls_.fill(0); }
  long calls(Call c) const { return calls_[static_cast<int>(c)]; }
  long faults() const { return faults_; }
  // Flushes of a whole file system (File::sync_fs), also counted as Call::Sync.
  long fs_flushes() const { return fs_flushes_; }
  void count_fs_flush() { ++fs_flushes_; }
  bool dead() const { return dead_; }
  // Brings a dead file system back (a restarted station on the same disk).
  void revive() { dead_ = false; }
  // Opens that may fall back to reading only do so, as on a share that refuses writing.
  void refuse_writing() { read_only_ = true; }

  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode,
                                       platform::OsError& err) override;
  std::unique_ptr<platform::File> create(const std::string& path, platform::OsError& err) override;
  bool remove(const std::string& path, platform::OsError& err) override;
  bool rename(const std::string& from, const std::string& to, platform::OsError& err) override;
  bool sync_dir(const std::string& path) override;
  bool append_text(const std::string& path, const std::string& text) override;

  // What the rules say about one call: nullptr to let it through. Counts the call; throws Crash
  // (and marks the file system dead) for Fault::Crash.
  const FaultRule* check(Call c, const std::string& path);
  void die() { dead_ = true; }

 private:
  struct Armed {
    FaultRule rule;
    long seen;
  };
  std::vector<Armed> rules_;
  std::array<long, kCallKinds> calls_{};
  long faults_ = 0;
  long fs_flushes_ = 0;
  bool dead_ = false;
  bool read_only_ = false;
};

}  // namespace fakes
