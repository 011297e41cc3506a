// An in-memory file system for fuzzing the store: no disk, so tens of thousands of runs a second.
// One station: every lock is granted at once. Files live as long as the file system.
#pragma once

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace fuzz {

// Keeps a map from path to a shared byte vector and serves the file interface from it. Opening or
// creating a path gives a MemFile that holds the same vector as the map, so a change through one
// handle shows at once in the others and in the map entry. Failed opens, removes and renames set
// err, while refused writes set the handle's own error_. Syncs and locks keep no state and report
// success.
class MemFileSystem final : public platform::FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;
  std::map<std::string, std::shared_ptr<Bytes>> files;

  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode,
                                       platform::OsError& err) override {
    err = {};
    auto it = files.find(path);
    if (it == files.end()) {
      err = {2, ENOENT};
      return nullptr;
    }
    return std::make_unique<MemFile>(it->second, mode == platform::OpenMode::ReadOnly);
  }
  std::unique_ptr<platform::File> create(const std::string& path, platform::OsError& err) override {
    err = {};
    auto& b = files[path];
    // Indexing the map gives a new path a null pointer, so the bytes are made here.
    if (!b) b = std::make_shared<Bytes>();
    // Emptied in place rather than replaced: handles already open on this path see the file become
    // empty too.
    b->clear();
    return std::make_unique<MemFile>(b, false);
  }
  bool exists(const std::string& path) override { return files.count(path) != 0; }
  bool remove(const std::string& path, platform::OsError& err) override {
    err = {};
    // This drops only the map's share of the bytes; a handle still open goes on reading and
    // writing them.
    if (files.erase(path)) return true;
    err = {2, ENOENT};
    return false;
  }
  bool rename(const std::string& from, const std::string& to, platform::OsError& err) override {
    err = {};
    auto it = files.find(from);
    if (it == files.end()) return err = {2, ENOENT}, false;
    // The pointer is copied first because erase invalidates the iterator. Storing it after the
    // erase also lets a file be renamed to its own name.
    auto b = it->second;
    files.erase(it);
    files[to] = b;
    return true;
  }
  bool sync_dir(const std::string&) override { return true; }
  bool append_text(const std::string& path, const std::string& text) override {
    auto& b = files[path];
    if (!b) b = std::make_shared<Bytes>();
    b->insert(b->end(), text.begin(), text.end());
    return true;
  }

 private:
  class MemFile final : public platform::File {
   public:
    MemFile(std::shared_ptr<Bytes> b, bool ro) : b_(std::move(b)), ro_(ro) {}
    long read_at(void* buf, std::size_t n, std::uint64_t off) override {
      // Besides reporting the end of the file, this keeps the subtraction below from wrapping
      // round.
      if (off >= b_->size()) return 0;
      // A read across the end is cut short: 8 bytes asked at offset 6 of a 10-byte file give 4.
      std::size_t k = std::min<std::size_t>(n, b_->size() - off);
      std::copy_n(b_->begin() + std::ptrdiff_t(off), k, static_cast<std::uint8_t*>(buf));
      return long(k);
    }
    bool write_at(const void* buf, std::size_t n, std::uint64_t off) override {
      if (ro_) return error_ = {5, EBADF}, false;
      if (off + n > (64u << 20)) return error_ = {5, ENOSPC}, false;  // keep a run's memory bounded
      // Grows the file but never shrinks it; a gap is filled with zeros. Writing 4 bytes at offset
      // 20 of a 10-byte file makes it 24 long, with bytes 10 to 19 zero.
      if (b_->size() < off + n) b_->resize(off + n);
      std::copy_n(static_cast<const std::uint8_t*>(buf), n, b_->begin() + std::ptrdiff_t(off));
      return true;
    }
    std::int64_t size() override { return std::int64_t(b_->size()); }
    bool truncate(std::uint64_t size) override {
      if (ro_) return error_ = {5, EBADF}, false;
      if (size > (64u << 20)) return error_ = {5, ENOSPC}, false;
      b_->resize(size);
      return true;
    }
    bool sync() override { return true; }
    bool sync_fs() override { return true; }
    bool lock(std::uint64_t, std::uint64_t, bool, bool, const std::uint32_t* = nullptr) override {
      return true;
    }
    void unlock(std::uint64_t, std::uint64_t) override {}
    bool is_locked_by_other(std::uint64_t, std::uint64_t, bool) override { return false; }
    bool read_only() const override { return ro_; }

   private:
    std::shared_ptr<Bytes> b_;
    bool ro_;
  };
};

}  // namespace fuzz
