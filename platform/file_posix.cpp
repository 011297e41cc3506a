// POSIX files with open-file-description locks (F_OFD_SETLK/F_OFD_SETLKW).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file.h"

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
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 5;
    case EAGAIN:
      return 5;
    default:
      return 5;
  }
}

namespace {

OsError os_error(int err) { return OsError{dos_code_from_errno(err), err}; }

class PosixMapping final : public Mapping {
 public:
  PosixMapping(void* p, std::size_t n) : p_(p), n_(n) {}
  ~PosixMapping() override { ::munmap(p_, n_); }
  const std::uint8_t* data() const override { return static_cast<const std::uint8_t*>(p_); }
  std::size_t size() const override { return n_; }

 private:
  void* p_;
  std::size_t n_;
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

  bool lock(std::uint64_t off, std::uint64_t len, bool exclusive, bool wait) override {
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    for (;;) {
      if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
      if (errno == EINTR && wait) continue;
      error_ = os_error(errno);
      return false;
    }
  }

  void unlock(std::uint64_t off, std::uint64_t len) override {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
    }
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

  std::unique_ptr<Mapping> map(std::size_t length) override {
    if (length == 0) return nullptr;
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
      error_ = os_error(errno);
      return nullptr;
    }
    ::madvise(p, length, MADV_RANDOM);  // pages are looked up, not streamed
    return std::make_unique<PosixMapping>(p, length);
  }

 private:
  int fd_;
  bool ro_;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, OsError& err) override {
    err = {};
    bool ro = mode == OpenMode::ReadOnly;
    int fd = ::open(path.c_str(), (ro ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0 && mode == OpenMode::ReadWriteOrReadOnly &&
        (errno == EACCES || errno == EROFS || errno == EPERM)) {
      ro = true;
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
      err = os_error(errno);
      return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
      ::close(fd);
      err = os_error(EISDIR);
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd, ro);
  }

  std::unique_ptr<File> create(const std::string& path, OsError& err) override {
    err = {};
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      err = os_error(errno);
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd, false);
  }

  bool exists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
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
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t r = ::write(fd, text.data() + done, text.size() - done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      done += static_cast<std::size_t>(r);
    }
    ::close(fd);
    return done == text.size();
  }

  std::uint64_t type_of(const std::string& path) override {
    struct statfs st;
    if (::statfs(path.c_str(), &st) != 0) return 0;
    return std::uint64_t(st.f_type);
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
