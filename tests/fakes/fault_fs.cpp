/*
 * Decides for a call whether it goes through to the target, fails with an errno or stops the
 * station by throwing Crash. The file system and the handles it gives out share one rule list, one
 * set of counters and the dead flag. Calls that change or sync files test that flag before
 * check(), so after a crash they neither count nor reach the target, while opens, reads, sizes and
 * locks still go through.
 */
#include "tests/fakes/fault_fs.h"

#include <utility>

namespace fakes {

const char* call_name(Call c) {
  // Indexed by the value of Call: the order must match the enum, and a new kind needs a name here
  // and a larger kCallKinds.
  static constexpr const char* kNames[kCallKinds] = {"open",   "create",   "read",     "write",
                                                     "sync",   "truncate", "size",     "lock",
                                                     "remove", "rename",   "sync_dir", "append"};
  return kNames[static_cast<int>(c)];
}

namespace {

platform::OsError os_error(int err) { return {platform::dos_code_from_errno(err), err}; }

class FaultFile final : public platform::FileWrapper {
 public:
  FaultFile(std::unique_ptr<platform::File> inner, FaultFileSystem& fs, std::string path)
      : platform::FileWrapper(std::move(inner)), fs_(fs), path_(std::move(path)) {}

  long read_at(void* buf, std::size_t n, std::uint64_t off) override {
    if (const FaultRule* r = fs_.check(Call::Read, path_)) return fail(*r), -1;
    return pass(inner_->read_at(buf, n, off));
  }

  bool write_at(const void* buf, std::size_t n, std::uint64_t off) override {
    if (fs_.dead()) return true;
    if (const FaultRule* r = fs_.check(Call::Write, path_)) {
      if (r->fault == Fault::ShortWrite || r->fault == Fault::TornCrash) {
        // torn_bytes is capped at n, and 0 means half: 512 bytes store 256, a single byte stores
        // none.
        std::size_t part = r->torn_bytes ? std::min(r->torn_bytes, n) : n / 2;
        if (part) inner_->write_at(buf, part, off);
        if (r->fault == Fault::TornCrash) {
          // Marked dead before the throw, so destructors run by the unwinding already find it
          // dead.
          fs_.die();
          throw Crash{Call::Write, r->nth, path_};
        }
      }
      return fail(*r), false;
    }
    return pass(inner_->write_at(buf, n, off));
  }

  std::int64_t size() override {
    if (const FaultRule* r = fs_.check(Call::Size, path_)) return fail(*r), -1;
    return pass(inner_->size());
  }

  bool truncate(std::uint64_t size) override {
    if (fs_.dead()) return true;
    if (const FaultRule* r = fs_.check(Call::Truncate, path_)) return fail(*r), false;
    return pass(inner_->truncate(size));
  }

  bool sync() override {
    if (fs_.dead()) return true;
    if (const FaultRule* r = fs_.check(Call::Sync, path_)) return fail(*r), false;
    return pass(inner_->sync());
  }

  bool sync_fs() override {
    if (fs_.dead()) return true;
    // Sync rules and counts cover both kinds of sync. A flush stopped by a rule is not added to
    // fs_flushes_.
    if (const FaultRule* r = fs_.check(Call::Sync, path_)) return fail(*r), false;
    fs_.count_fs_flush();
    return pass(inner_->sync_fs());
  }

  bool lock(std::uint64_t off, std::uint64_t len, bool exclusive, bool wait,
            const std::uint32_t* busy = nullptr) override {
    if (const FaultRule* r = fs_.check(Call::Lock, path_)) return fail(*r), false;
    return pass(inner_->lock(off, len, exclusive, wait, busy));
  }

 private:
  void fail(const FaultRule& r) { error_ = os_error(r.err); }

  FaultFileSystem& fs_;
  std::string path_;
};

}  // namespace

const FaultRule* FaultFileSystem::check(Call c, const std::string& path) {
  ++calls_[static_cast<int>(c)];
  if (dead_) return nullptr;
  for (Armed& a : rules_) {
    if (a.rule.call != c) continue;
    if (!a.rule.path_part.empty() && path.find(a.rule.path_part) == std::string::npos) continue;
    // A rule counts its own matches, and a call that fires one rule is not seen by the rules after
    // it. With write rules for nth 2 and then 3, the second write fires the first rule and leaves
    // the other at 1, so that one fires on the fourth write. reset_counts() does not restart these
    // counts.
    ++a.seen;
    if (a.seen == a.rule.nth || (a.rule.sticky && a.seen > a.rule.nth)) {
      ++faults_;
      // A TornCrash on a write is returned instead, because write_at must store the partial bytes
      // before it throws.
      if (a.rule.fault == Fault::Crash || (a.rule.fault == Fault::TornCrash && c != Call::Write)) {
        dead_ = true;
        throw Crash{c, a.seen, path};
      }
      return &a.rule;
    }
  }
  return nullptr;
}

std::unique_ptr<platform::File> FaultFileSystem::open(const std::string& path, platform::OpenMode mode,
                                                      platform::OsError& err) {
  if (const FaultRule* r = check(Call::Open, path)) {
    err = os_error(r->err);
    return nullptr;
  }
  if (read_only_ && mode == platform::OpenMode::ReadWriteOrReadOnly) mode = platform::OpenMode::ReadOnly;
  auto f = target_.open(path, mode, err);
  if (!f) return nullptr;
  return std::make_unique<FaultFile>(std::move(f), *this, path);
}

std::unique_ptr<platform::File> FaultFileSystem::create(const std::string& path, platform::OsError& err) {
  if (dead_) {
    // Success cannot be pretended here as in remove(), since the caller expects a file object.
    err = os_error(EIO);
    return nullptr;
  }
  if (const FaultRule* r = check(Call::Create, path)) {
    err = os_error(r->err);
    return nullptr;
  }
  auto f = target_.create(path, err);
  if (!f) return nullptr;
  return std::make_unique<FaultFile>(std::move(f), *this, path);
}

bool FaultFileSystem::remove(const std::string& path, platform::OsError& err) {
  if (dead_) return true;
  if (const FaultRule* r = check(Call::Remove, path)) return err = os_error(r->err), false;
  return target_.remove(path, err);
}

bool FaultFileSystem::rename(const std::string& from, const std::string& to, platform::OsError& err) {
  if (dead_) return true;
  // Rules are matched against the new name, so path_part selects a rename by its destination.
  if (const FaultRule* r = check(Call::Rename, to)) return err = os_error(r->err), false;
  return target_.rename(from, to, err);
}

bool FaultFileSystem::sync_dir(const std::string& path) {
  if (dead_) return true;
  // With no err parameter, a rule that fails the call shows only as false and its errno is not
  // passed on.
  if (check(Call::SyncDir, path)) return false;
  return target_.sync_dir(path);
}

bool FaultFileSystem::append_text(const std::string& path, const std::string& text) {
  if (dead_) return true;
  if (check(Call::Append, path)) return false;
  return target_.append_text(path, text);
}

}  // namespace fakes
