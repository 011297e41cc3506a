// A File that forwards every call to another File and takes over its last error: the base of the
// fault injector's and the power-loss file system's files, which override only what they change.
#pragma once

#include <memory>
#include <utility>

#include "platform/file.h"

namespace fakes {

class FileWrapper : public platform::File {
 public:
  explicit FileWrapper(std::unique_ptr<platform::File> inner) : inner_(std::move(inner)) {}

  long read_at(void* buf, std::size_t n, std::uint64_t off) override {
    return pass(inner_->read_at(buf, n, off));
  }
  bool write_at(const void* buf, std::size_t n, std::uint64_t off) override {
    return pass(inner_->write_at(buf, n, off));
  }
  std::int64_t size() override { return pass(inner_->size()); }
  bool truncate(std::uint64_t size) override { return pass(inner_->truncate(size)); }
  bool sync() override { return pass(inner_->sync()); }
  bool lock(std::uint64_t off, std::uint64_t len, bool exclusive, bool wait) override {
    return pass(inner_->lock(off, len, exclusive, wait));
  }
  void unlock(std::uint64_t off, std::uint64_t len) override { inner_->unlock(off, len); }
  bool is_locked_by_other(std::uint64_t off, std::uint64_t len, bool exclusive) override {
    return inner_->is_locked_by_other(off, len, exclusive);
  }
  bool read_only() const override { return inner_->read_only(); }
  std::unique_ptr<platform::Mapping> map(std::size_t length) override { return inner_->map(length); }

 protected:
  template <class T>
  T pass(T result) {
    error_ = inner_->last_error();
    return result;
  }

  std::unique_ptr<platform::File> inner_;
};

}  // namespace fakes
