#include "bench/support/counting_fs.h"

namespace bench {
namespace {

class CountingFile final : public platform::FileWrapper {
 public:
  CountingFile(std::unique_ptr<platform::File> f, CountingFileSystem& fs)
      : FileWrapper(std::move(f)), fs_(fs) {}
  bool sync() override {
    fs_.count_sync();
    return fs_.sync_enabled() ? pass(inner_->sync()) : true;
  }

 private:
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
