// POSIX files with open-file-description locks (F_OFD_SETLK/F_OFD_SETLKW). Every file is opened
// through open_regular, so no name in the folder leads the program to another file, and nothing
// but a regular file is read or written.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/mapping_guard.h"
#include "platform/posix_open.h"

namespace platform {

int dos_code_from_errno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
      return 5;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EINVAL:
      return 1;
    case EEXIST:
      return 5;
    case EXDEV:
      return 17;
    // A full disk or quota is no access error, and the table has no text for it.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFullCode;
    case EAGAIN:
      return 5;
    default:
      return 5;
  }
}

std::string os_error_text(int err) { return err > 0 ? std::strerror(err) : std::string(); }

std::string aside_name(const std::string& path) {
  unsigned long long r = 0;
  if (::getrandom(&r, sizeof r, 0) != sizeof r) {
    // No entropy source: the time and the process id still differ from any earlier name, and
    // the exclusive creation refuses a planted one.
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    r = (unsigned long long)(ts.tv_nsec) * 0x9E3779B97F4A7C15ull ^ (unsigned long long)(ts.tv_sec) ^
        ((unsigned long long)(::getpid()) << 40);
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, ".T%016llX", r);
  return path + buf;
}

bool is_aside_name(const std::string& name, const std::string& base) {
  // Also the earlier form, ".T<pid>-<nonce>", that stations once left behind.
  if (name.size() <= base.size() + 2 || name.compare(0, base.size(), base) != 0 ||
      name.compare(base.size(), 2, ".T") != 0)
    return false;
  int dashes = 0;
  char before = '-';
  for (std::size_t i = base.size() + 2; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '-' ? (before == '-' || ++dashes > 1) : !std::isxdigit(static_cast<unsigned char>(c)))
      return false;
    before = c;
  }
  return before != '-';
}

namespace posix {

int open_regular(const std::string& path, int flags, mode_t mode) {
  const bool truncate = flags & O_TRUNC;
  int fd;
  do fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (!S_ISREG(st.st_mode))
    err = EPERM;  // a FIFO, socket or device
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (truncate) {
    while (::ftruncate(fd, 0) != 0) {
      if (errno == EINTR) continue;
      err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
  }
  return fd;
}

std::size_t write_fully(int fd, const void* data, std::size_t n, int& err) {
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      err = w < 0 ? errno : ENOSPC;
      break;
    }
    done += std::size_t(w);
  }
  return done;
}

bool replace_file(const std::string& path, const void* data, std::size_t n) {
  const std::string aside = aside_name(path);
  const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  int err = 0;
  write_fully(fd, data, n, err);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(aside.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(aside.c_str());
    errno = err;
    return false;
  }
  return true;
}

}  // namespace posix

namespace {

OsError os_error(int err) { return OsError{dos_code_from_errno(err), err}; }

std::size_t page_size() {
  static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  return page;
}

// A shared mapping at the start of address space kept for it: the reserve (no access, no memory
// committed) is taken once, the file mapped over its start, and each growth mapped after the part
// already mapped, so the mapping never moves and never lets pages go while it lives. The guard knows
// every mapping, so that a file shortened underneath one does not end the process (mapping_guard.h).
class PosixMapping final : public Mapping {
 public:
  // Maps the first `length` bytes of the file open as fd; nullptr (errno set) where it cannot.
  static std::unique_ptr<PosixMapping> make(int fd, std::size_t length, bool writable) {
    const std::size_t len = round_up(length);
    std::size_t room = len;
    void* base = nullptr;
    if constexpr (sizeof(void*) >= 8) {
      // Generous, since address space costs nothing: several times the file, at least 1 GiB.
      room = round_up(
          std::max<std::size_t>(len <= kMostRoom / kRoomFactor ? len * kRoomFactor : len, kLeastRoom));
      base = ::mmap(nullptr, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (base == MAP_FAILED) base = nullptr, room = len;  // no reserve: a mapping that cannot grow
    }
    const int prot = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* p = ::mmap(base, len, prot, MAP_SHARED | (base ? MAP_FIXED : 0), fd, 0);
    if (p == MAP_FAILED) {
      const int err = errno;
      if (base) ::munmap(base, room);
      errno = err;
      return nullptr;
    }
    const int slot = guard::add(p, len, writable);
    if (slot < 0) {
      ::munmap(p, base ? room : len);
      errno = ENOMEM;
      return nullptr;
    }
    return std::unique_ptr<PosixMapping>(
        new PosixMapping(fd, static_cast<std::uint8_t*>(p), len, room, prot, slot));
  }
  ~PosixMapping() override {
    guard::remove(slot_);
    ::munmap(p_, room_);
  }
  const std::uint8_t* data() const override { return p_; }
  std::size_t size() const override { return mapped_; }
  void advise(Advice a, std::size_t off, std::size_t n) const override {
    if (off >= mapped_) return;
    const std::size_t from = off / page_size() * page_size();
    const std::size_t len = std::min(n, mapped_ - off) + (off - from);
    ::madvise(p_ + from, len,
              a == Advice::Random ? MADV_RANDOM
              : a == Advice::Soon ? MADV_WILLNEED
                                  : MADV_NORMAL);
  }
  std::uint8_t* writable() const override { return prot_ & PROT_WRITE ? p_ : nullptr; }
  bool grow(std::size_t length) override {
    if (length <= mapped_) return true;
    const std::size_t want = round_up(length);
    if (want > room_ || want < length) return false;
    void* p = ::mmap(p_ + mapped_, want - mapped_, prot_, MAP_SHARED | MAP_FIXED, fd_, off_t(mapped_));
    if (p == MAP_FAILED) {
      // A refused fixed mapping may have let go of the part of the reserve it was to take: what is
      // left of the reserve is given back, and the mapping grows no more.
      ::munmap(p_ + mapped_, room_ - mapped_);
      room_ = mapped_;
      return false;
    }
    mapped_ = want;
    guard::extend(slot_, mapped_);
    return true;
  }
  bool faulted() const override { return guard::faulted(slot_); }

 private:
  static constexpr std::size_t kRoomFactor = 8;
  static constexpr std::size_t kLeastRoom = std::size_t(1) << 30;
  static constexpr std::size_t kMostRoom = ~std::size_t(0) / 2;
  static std::size_t round_up(std::size_t n) {
    const std::size_t page = page_size();
    return n > ~std::size_t(0) - page ? n : (n + page - 1) / page * page;
  }
  PosixMapping(int fd, std::uint8_t* p, std::size_t mapped, std::size_t room, int prot, int slot)
      : fd_(fd), p_(p), mapped_(mapped), room_(room), prot_(prot), slot_(slot) {}
  int fd_;  // the file's: grow maps more of it, only while it is open
  std::uint8_t* p_;
  std::size_t mapped_, room_;
  int prot_;
  int slot_;  // the guard's
};

class PosixFile final : public File {
 public:
  PosixFile(int fd, bool ro) : fd_(fd), ro_(ro) {}
  ~PosixFile() override { ::close(fd_); }

  long read_at(void* buf, std::size_t n, std::uint64_t off) override {
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        error_ = os_error(errno);
        return -1;
      }
      if (r == 0) break;
      done += static_cast<std::size_t>(r);
    }
    return static_cast<long>(done);
  }

  bool write_at(const void* buf, std::size_t n, std::uint64_t off) override {
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        error_ = os_error(errno);
        return false;
      }
      if (r == 0) {
        error_ = os_error(ENOSPC);
        return false;
      }
      done += static_cast<std::size_t>(r);
    }
    return true;
  }

  std::int64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      error_ = os_error(errno);
      return -1;
    }
    return st.st_size;
  }

  bool truncate(std::uint64_t size) override {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno == EINTR) continue;
      error_ = os_error(errno);
      return false;
    }
    return true;
  }

  bool sync() override {
    if (::fdatasync(fd_) != 0) {
      error_ = os_error(errno);
      return false;
    }
    return true;
  }

  bool sync_fs() override {
    if (::syncfs(fd_) != 0) {
      error_ = os_error(errno);
      return false;
    }
    return true;
  }

  bool lock(std::uint64_t off, std::uint64_t len, bool exclusive, bool wait,
            const std::uint32_t* busy) override {
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    bool flushing = false;  // the holder said it waits for the disk
    if (wait && spins()) {
      // Another process holds the lock for microseconds at a time (an operation that does not
      // sync): sleeping for it would cost both a wake-up and two switches, so this one tries again
      // for a while before it sleeps in the kernel (long enough to outlast a few operations of
      // the stations ahead of it), unless the holder says it waits for the disk.
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kLockSpinUs);
      do {
        if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) break;
        if (busy && __atomic_load_n(busy, __ATOMIC_RELAXED) != 0) {
          flushing = true;
          break;
        }
        for (int i = 0; i < 32; ++i) pause_briefly();
      } while (std::chrono::steady_clock::now() < until);
    }
    // Writers that wait for a flush queue for a lock of their own past the range first, so that
    // only one of them at a time sleeps on the range itself: the holder's unlock, right after its
    // flush, then wakes that one alone instead of every waiter (who would find the lock taken
    // again, the holder's next operation first, and sleep again).
    struct flock room = fl;
    room.l_start = static_cast<off_t>(kWaitingRoom + off);
    const bool queued = flushing && exclusive && take(room);
    for (;;) {
      if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) {
        if (queued) release(room);
        return true;
      }
      if (errno == EINTR && wait) continue;
      error_ = os_error(errno);
      if (queued) release(room);
      return false;
    }
  }

  void unlock(std::uint64_t off, std::uint64_t len) override {
    struct flock fl {};
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    release(fl);
  }

  bool is_locked_by_other(std::uint64_t off, std::uint64_t len, bool exclusive) override {
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
  }

  bool read_only() const override { return ro_; }

  std::unique_ptr<Mapping> map(std::size_t length, bool writable) override {
    if (length == 0 || (writable && ro_)) return nullptr;
    auto m = PosixMapping::make(fd_, length, writable);
    if (!m) error_ = os_error(errno);
    return m;
  }

 private:
  static constexpr int kLockSpinUs = 400;
  static constexpr std::uint64_t kWaitingRoom = std::uint64_t(1) << 62;  // far past any file's end
  bool take(struct flock& fl) {
    for (;;) {
      if (::fcntl(fd_, F_OFD_SETLKW, &fl) == 0) return true;
      if (errno != EINTR) return false;
    }
  }
  void release(struct flock fl) {
    fl.l_type = F_UNLCK;
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
    }
  }
  // Only where the file lies on a local file system: over a network every try is a message to
  // the server.
  bool spins() {
    if (spin_ < 0) {
      struct statfs st;
      spin_ = ::fstatfs(fd_, &st) == 0 && shares_page_cache(std::uint64_t(st.f_type));
    }
    return spin_ > 0;
  }
  static void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  int spin_ = -1;  // whether a waiting lock tries again before it sleeps (-1: not known yet)
  int fd_;
  bool ro_;
};

class PosixFileSystem final : public FileSystem {
  static std::unique_ptr<File> writable(int fd, OsError& err) {
    if (fd < 0) {
      err = os_error(errno);
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd, false);
  }

 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, OsError& err) override {
    err = {};
    bool ro = mode == OpenMode::ReadOnly;
    int fd = posix::open_regular(path, ro ? O_RDONLY : O_RDWR);
    if (fd < 0 && mode == OpenMode::ReadWriteOrReadOnly && (errno == EACCES || errno == EROFS)) {
      ro = true;
      fd = posix::open_regular(path, O_RDONLY);
    }
    if (fd < 0) {
      err = os_error(errno);
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd, ro);
  }

  std::unique_ptr<File> create(const std::string& path, OsError& err) override {
    err = {};
    return writable(posix::open_regular(path, O_RDWR | O_CREAT | O_TRUNC), err);
  }

  std::unique_ptr<File> create_new(const std::string& path, OsError& err) override {
    err = {};
    return writable(posix::open_regular(path, O_RDWR | O_CREAT | O_EXCL), err);
  }

  // A name counts as taken whatever it is (a dangling symbolic link too): opening it decides.
  bool exists(const std::string& path) override {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

  std::vector<std::string> list(const std::string& folder) override {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
  }

  bool remove(const std::string& path, OsError& err) override {
    err = {};
    if (::unlink(path.c_str()) != 0) {
      err = os_error(errno);
      return false;
    }
    return true;
  }

  bool rename(const std::string& from, const std::string& to, OsError& err) override {
    err = {};
    if (::rename(from.c_str(), to.c_str()) != 0) {
      err = os_error(errno);
      return false;
    }
    return true;
  }

  bool sync_dir(const std::string& path) override {
    std::string dir = ".";
    if (auto slash = path.find_last_of('/'); slash != std::string::npos)
      dir = slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }

  bool append_text(const std::string& path, const std::string& text) override {
    // A file this call creates and then cannot write a byte into (a full disk) is removed again:
    // no empty file stays behind.
    bool created = false;
    int fd = posix::open_regular(path, O_WRONLY | O_APPEND);
    if (fd < 0 && errno == ENOENT) {
      fd = posix::open_regular(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) fd = posix::open_regular(path, O_WRONLY | O_APPEND);  // another's
    }
    if (fd < 0) return false;
    int err = 0;
    const std::size_t done = posix::write_fully(fd, text.data(), text.size(), err);
    ::close(fd);
    if (created && done == 0 && !text.empty()) ::unlink(path.c_str());
    return done == text.size();
  }

  std::uint64_t type_of(const std::string& path) override {
    struct statfs st;
    if (::statfs(path.c_str(), &st) != 0) return 0;
    return std::uint64_t(st.f_type);
  }

  std::uint64_t device_of(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 0;
    return std::uint64_t(st.st_dev);
  }
};

}  // namespace

int process_id() { return int(::getpid()); }

bool shares_page_cache(std::uint64_t fs_type) {
  switch (fs_type) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
      return true;
    default:
      return false;
  }
}

FileSystem& real_file_system() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace platform
