#include "bench/support/counting_fs.h"

namespace bench {
namespace {

class CountingFile final : public platform::File {
 public:
  CountingFile(std::unique_ptr<platform::File> f, CountingFileSystem& fs) : f_(std::move(f)), fs_(fs) {}
  long read_at(void* b, std::size_t n, std::uint64_t o) override { return keep(f_->read_at(b, n, o)); }
  bool write_at(const void* b, std::size_t n, std::uint64_t o) override {
    return keep(f_->write_at(b, n, o));
  }
  std::int64_t size() override { return keep(f_->size()); }
  bool truncate(std::uint64_t s) override { return keep(f_->truncate(s)); }
  bool sync() override {
    fs_.count_sync();
    return fs_.sync_enabled() ? keep(f_->sync()) : true;
  }
  bool lock(std::uint64_t o, std::uint64_t l, bool x, bool w) override { return keep(f_->lock(o, l, x, w)); }
  void unlock(std::uint64_t o, std::uint64_t l) override { f_->unlock(o, l); }
  bool is_locked_by_other(std::uint64_t o, std::uint64_t l, bool x) override {
    return f_->is_locked_by_other(o, l, x);
  }
  bool read_only() const override { return f_->read_only(); }
  std::unique_ptr<platform::Mapping> map(std::size_t n) override { return f_->map(n); }

 private:
  template <class T>
  T keep(T r) {
    error_ = f_->last_error();
    return r;
  }
  std::unique_ptr<platform::File> f_;
  CountingFileSystem& fs_;
};

}  // namespace

std::unique_ptr<platform::File> CountingFileSystem::open(const std::string& p, platform::OpenMode m,
                                                         platform::OsError& e) {
  auto f = target_.open(p, m, e);
  return f ? std::make_unique<CountingFile>(std::move(f), *this) : nullptr;
}

std::unique_ptr<platform::File> CountingFileSystem::create(const std::string& p, platform::OsError& e) {
  auto f = target_.create(p, e);
  return f ? std::make_unique<CountingFile>(std::move(f), *this) : nullptr;
}

bool CountingFileSystem::sync_dir(const std::string& p) {
  ++syncs_;
  return sync_ ? target_.sync_dir(p) : true;
}

}  // namespace bench
