// Files and byte-range locks. The record-file store reaches the disk only through these interfaces,
// so a fault injector can wrap them (FileSystemWrapper forwards every call).
// Errors are reported as the program's operating-system codes (1-18 of the error table, e.g.
// 2 FILE NOT FOUND, 5 ACCESS DENIED); the errno behind them is kept for the halt report.
// Locks are open-file-description locks: they belong to one open File, so two Files in one process
// (two stations) exclude each other exactly as two processes do, and closing another descriptor of
// the same file never drops them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Maps an errno value to the error table's operating-system code (1-18).
int dos_code_from_errno(int err);

struct OsError {
  int code = 0;  // error-table code, 0 = none
  int err = 0;   // errno
};

// A read-only shared mapping of a file's first size() bytes (it may reach past the end of the file:
// only bytes inside the file may be touched). On a file system whose page cache every user of the
// file shares (see shares_page_cache), it shows every write to the file as soon as it is made.
class Mapping {
 public:
  virtual ~Mapping() = default;
  virtual const std::uint8_t* data() const = 0;
  virtual std::size_t size() const = 0;
};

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
  // Locks [off, off+len). exclusive: write lock, else read lock. wait: block until granted.
  // Returns false when not granted (conflict without wait, or an error).
  virtual bool lock(std::uint64_t off, std::uint64_t len, bool exclusive, bool wait) = 0;
  virtual void unlock(std::uint64_t off, std::uint64_t len) = 0;
  // Whether another open file holds a conflicting lock on the range (without taking it).
  virtual bool is_locked_by_other(std::uint64_t off, std::uint64_t len, bool exclusive) = 0;
  virtual bool read_only() const = 0;
  // Maps the file's first `length` bytes read-only; nullptr where that is not possible.
  virtual std::unique_ptr<Mapping> map(std::size_t length) {
    (void)length;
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
  virtual bool exists(const std::string& path) = 0;
  virtual bool remove(const std::string& path, OsError& err) = 0;
  // Atomically replaces `to` by `from`.
  virtual bool rename(const std::string& from, const std::string& to, OsError& err) = 0;
  // Makes renames and creations in the directory of `path` durable.
  virtual bool sync_dir(const std::string& path) = 0;
  // Appends text to a file, creating it (the dump file).
  virtual bool append_text(const std::string& path, const std::string& text) = 0;
  // The type of the file system that holds `path` (statfs's magic number; 0 unknown).
  virtual std::uint64_t type_of(const std::string& path) {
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

// Forwards every call; a fault injector overrides the ones it wants to fail.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}
  std::unique_ptr<File> open(const std::string& p, OpenMode m, OsError& e) override {
    return target_.open(p, m, e);
  }
  std::unique_ptr<File> create(const std::string& p, OsError& e) override { return target_.create(p, e); }
  bool exists(const std::string& p) override { return target_.exists(p); }
  bool remove(const std::string& p, OsError& e) override { return target_.remove(p, e); }
  bool rename(const std::string& f, const std::string& t, OsError& e) override {
    return target_.rename(f, t, e);
  }
  bool sync_dir(const std::string& p) override { return target_.sync_dir(p); }
  bool append_text(const std::string& p, const std::string& t) override { return target_.append_text(p, t); }
  std::uint64_t type_of(const std::string& p) override { return target_.type_of(p); }

 protected:
  FileSystem& target_;
};

}  // namespace platform
