// Files and byte-range locks. The record-file store reaches the disk only through these interfaces,
// so a fault injector can wrap them (FileSystemWrapper and FileWrapper forward every call).
// Errors are reported as the program's operating-system codes (1-18 of the error table, e.g.
// 2 FILE NOT FOUND, 5 ACCESS DENIED); the errno behind them is kept for the halt report.
// Locks are open-file-description locks: they belong to one open File, so two Files in one process
// (two stations) exclude each other exactly as two processes do, and closing another descriptor of
// the same file never drops them.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Maps an errno value to the error table's operating-system code (1-18).
int dos_code_from_errno(int err);
// The code of a full disk or an exhausted quota: the table names no such error, so it is the
// table's own "UNKNOWN DOS ERROR" rather than an access error it is not.
inline constexpr int kDiskFullCode = 14;
// A fresh name beside `path` for a file written aside before it is renamed into place: path + ".T"
// + 16 random hex digits, new at every call (so no other user can foresee it).
std::string aside_name(const std::string& path);
// Whether `name` is one that aside_name gives for `base`.
bool is_aside_name(const std::string& name, const std::string& base);

// The operating system's own text for an errno ("No space left on device"); empty for 0.
std::string os_error_text(int err);

struct OsError {
  int code = 0;  // error-table code, 0 = none
  int err = 0;   // errno
};

// A shared mapping of a file's first size() bytes (it may reach past the end of the file: only
// bytes inside the file are to be touched; a page touched past the end of a file shortened
// underneath reads as zeros, see faulted). On a file system whose page cache every user of the file
// shares (see shares_page_cache), it shows every write to the file as soon as it is made, and a
// store into a writable one is such a write: every other mapping and read sees it at once, and it
// reaches the disk with the file's other changes (a sync of the file takes it along).
class Mapping {
 public:
  // How a range of the mapping will be read, for the system's readahead: Normal reads the pages
  // around the one a read touches as well (the default), Random that page only; Soon: the range
  // will be read shortly, and the system may begin reading it in now, without waiting for it.
  enum class Advice { Normal, Random, Soon };
  virtual ~Mapping() = default;
  virtual const std::uint8_t* data() const = 0;
  virtual std::size_t size() const = 0;
  // Gives advice for the bytes [off, off + n) (clipped to the mapping). A hint only: it never
  // fails and never changes what a read sees.
  virtual void advise(Advice a, std::size_t off, std::size_t n) const { (void)a, (void)off, (void)n; }
  // The same bytes for stores; nullptr for a read-only mapping.
  virtual std::uint8_t* writable() const { return nullptr; }
  // Makes the mapping reach at least `length` bytes of the file in place: data() stays where it
  // is and nothing mapped before is let go, so addresses taken from it stay valid while the file
  // is open. false where it cannot (the room kept for it is used up, or the system refuses): the
  // mapping then stays as it was, and a new one must be made. Only while the File that made it is
  // open.
  virtual bool grow(std::size_t length) {
    (void)length;
    return false;
  }
  // Whether a page of it was touched past the end of the file (the file was shortened underneath
  // it): that page reads as zeros from then on, whatever the file holds there later, so the
  // mapping must not be read again (see mapping_faults).
  virtual bool faulted() const { return false; }
};

namespace detail {
extern std::atomic<std::uint32_t> mapping_faults;
}
// How many times in this process a mapping was touched past the end of its file. Such a touch does
// not end the process: the page touched is replaced by zeros, the access reads them (a store goes
// into them) and the mapping counts itself faulted. What was read from any mapping stands only if
// this count did not move meanwhile (one load: the readers' own checks make it).
inline std::uint32_t mapping_faults() { return detail::mapping_faults.load(std::memory_order_relaxed); }

class File {
 public:
  virtual ~File() = default;
  // Reads exactly n bytes at off unless the file ends first; returns the count read, or -1.
  // EINTR and short reads are retried inside.
  virtual long read_at(void* buf, std::size_t n, std::uint64_t off) = 0;
  // Writes all n bytes at off; returns false on failure (short writes and EINTR retried inside).
  virtual bool write_at(const void* buf, std::size_t n, std::uint64_t off) = 0;
  virtual std::int64_t size() = 0;  // -1 on failure
  virtual bool truncate(std::uint64_t size) = 0;
  virtual bool sync() = 0;  // data and metadata to stable storage; never retried
  // Everything written to any file of the file system this file lies on, to stable storage, in one
  // flush of the device (syncfs); never retried. Only where all the files that must reach the disk
  // together lie on one local file system (see shares_page_cache and FileSystem::device_of).
  virtual bool sync_fs() = 0;
  // Locks [off, off+len). exclusive: write lock, else read lock. wait: block until granted.
  // Returns false when not granted (conflict without wait, or an error). On a local file system a
  // wait first tries again for a short while before it sleeps in the kernel; `busy`, where given,
  // is a word the holder makes nonzero while it waits for the disk (and will hold the lock long):
  // seen nonzero, the wait sleeps at once, an exclusive one queued behind the others that do (one
  // at a time sleeps on the range). A hint only, read at every try and never the lock.
  virtual bool lock(std::uint64_t off, std::uint64_t len, bool exclusive, bool wait,
                    const std::uint32_t* busy = nullptr) = 0;
  virtual void unlock(std::uint64_t off, std::uint64_t len) = 0;
  // Whether another open file holds a conflicting lock on the range (without taking it).
  virtual bool is_locked_by_other(std::uint64_t off, std::uint64_t len, bool exclusive) = 0;
  virtual bool read_only() const = 0;
  // Maps the file's first `length` bytes, read-only or (`writable`, a file open for writing)
  // read-write; nullptr where that is not possible. The mapping may grow in place (Mapping::grow).
  virtual std::unique_ptr<Mapping> map(std::size_t length, bool writable = false) {
    (void)length, (void)writable;
    return nullptr;
  }
  OsError last_error() const { return error_; }

 protected:
  OsError error_;
};

enum class OpenMode { ReadWrite, ReadOnly, ReadWriteOrReadOnly };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file (ReadWriteOrReadOnly falls back to read-only when writing is refused).
  virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode, OsError& err) = 0;
  // Creates or truncates a file for reading and writing.
  virtual std::unique_ptr<File> create(const std::string& path, OsError& err) = 0;
  // Creates a file that must not exist yet (a file written aside): a name already taken, by
  // anything, fails. The real file system does it in one step; this default, for doubles, checks
  // first.
  virtual std::unique_ptr<File> create_new(const std::string& path, OsError& err) {
    if (exists(path)) {
      err = {5, EEXIST};
      return nullptr;
    }
    return create(path, err);
  }
  virtual bool exists(const std::string& path) = 0;
  // The names in a folder ("" = the working directory); empty when it cannot be read.
  virtual std::vector<std::string> list(const std::string& folder) {
    (void)folder;
    return {};
  }
  virtual bool remove(const std::string& path, OsError& err) = 0;
  // Atomically replaces `to` by `from`.
  virtual bool rename(const std::string& from, const std::string& to, OsError& err) = 0;
  // Makes renames and creations in the directory of `path` durable.
  virtual bool sync_dir(const std::string& path) = 0;
  // Appends text to a file, creating it (the dump file); a file it created stays only when some of
  // the text went in.
  virtual bool append_text(const std::string& path, const std::string& text) = 0;
  // The type of the file system that holds `path` (statfs's magic number; 0 unknown).
  virtual std::uint64_t type_of(const std::string& path) {
    (void)path;
    return 0;
  }
  // The device that holds `path` (stat's st_dev; 0 unknown): files on one device lie on one file
  // system, which File::sync_fs flushes at once.
  virtual std::uint64_t device_of(const std::string& path) {
    (void)path;
    return 0;
  }
};

// Whether a file system of this type keeps one page cache for every process that opens its files,
// so that a mapping shows another station's writes at once: the local disk file systems. Network
// file systems (NFS, SMB) and everything not known here do not qualify.
bool shares_page_cache(std::uint64_t fs_type);

// The operating system's file system.
FileSystem& real_file_system();

// The running process's id (a station's identity in held records, with a per-station nonce).
int process_id();

// Forwards every call to the file it wraps and takes over that file's last error: the base of the
// files a FileSystemWrapper hands out, which override only the calls they watch.
class FileWrapper : public File {
 public:
  explicit FileWrapper(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}

  long read_at(void* buf, std::size_t n, std::uint64_t off) override {
    return pass(inner_->read_at(buf, n, off));
  }
  bool write_at(const void* buf, std::size_t n, std::uint64_t off) override {
    return pass(inner_->write_at(buf, n, off));
  }
  std::int64_t size() override { return pass(inner_->size()); }
  bool truncate(std::uint64_t size) override { return pass(inner_->truncate(size)); }
  bool sync() override { return pass(inner_->sync()); }
  bool sync_fs() override { return pass(inner_->sync_fs()); }
  bool lock(std::uint64_t off, std::uint64_t len, bool exclusive, bool wait,
            const std::uint32_t* busy = nullptr) override {
    return pass(inner_->lock(off, len, exclusive, wait, busy));
  }
  void unlock(std::uint64_t off, std::uint64_t len) override { inner_->unlock(off, len); }
  bool is_locked_by_other(std::uint64_t off, std::uint64_t len, bool exclusive) override {
    return inner_->is_locked_by_other(off, len, exclusive);
  }
  bool read_only() const override { return inner_->read_only(); }
  std::unique_ptr<Mapping> map(std::size_t length, bool writable = false) override {
    return inner_->map(length, writable);
  }

 protected:
  // Returns the wrapped call's result with its error taken over.
  template <class T>
  T pass(T result) {
    error_ = inner_->last_error();
    return result;
  }

  std::unique_ptr<File> inner_;
};

// Forwards every call; a fault injector overrides the ones it wants to fail.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}
  std::unique_ptr<File> open(const std::string& p, OpenMode m, OsError& e) override {
    return target_.open(p, m, e);
  }
  std::unique_ptr<File> create(const std::string& p, OsError& e) override { return target_.create(p, e); }
  // create_new is not forwarded: the base's goes through this wrapper's create.
  bool exists(const std::string& p) override { return target_.exists(p); }
  std::vector<std::string> list(const std::string& f) override { return target_.list(f); }
  bool remove(const std::string& p, OsError& e) override { return target_.remove(p, e); }
  bool rename(const std::string& f, const std::string& t, OsError& e) override {
    return target_.rename(f, t, e);
  }
  bool sync_dir(const std::string& p) override { return target_.sync_dir(p); }
  bool append_text(const std::string& p, const std::string& t) override { return target_.append_text(p, t); }
  std::uint64_t type_of(const std::string& p) override { return target_.type_of(p); }
  std::uint64_t device_of(const std::string& p) override { return target_.device_of(p); }

 protected:
  FileSystem& target_;
};

}  // namespace platform
