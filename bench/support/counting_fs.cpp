/*
 * Wraps each file opened or created so that its syncs, and the writes that begin a log region, add
 * to counters kept in the file system object. Every wrapper holds a reference to that object,
 * which must therefore outlive the files.
 */
#include "bench/support/counting_fs.h"

#include "data/station.h"

namespace bench {
namespace {

class CountingFile final : public platform::FileWrapper {
 public:
  CountingFile(std::unique_ptr<platform::File> f, CountingFileSystem& fs, bool log)
      : FileWrapper(std::move(f)), fs_(fs), log_(log) {}
  bool sync() override {
    // Counted before the switch is read, so the count is the same with syncing off; the switch is
    // read at each call, so set_sync also affects files already open.
    fs_.count_sync();
    return fs_.sync_enabled() ? pass(inner_->sync()) : true;
  }
  bool sync_fs() override {
    fs_.count_sync();
    return fs_.sync_enabled() ? pass(inner_->sync_fs()) : true;
  }
  bool write_at(const void* buf, std::size_t n, std::uint64_t off) override {
    // Only an exact start offset counts; log_ keeps writes at offset 0 of other files out.
    if (log_ && (off == 0 || off == data::format::kLogRegion)) fs_.count_log_restart();
    return FileWrapper::write_at(buf, n, off);
  }

 private:
  CountingFileSystem& fs_;
  bool log_;
};

// A log file's name as the store derives it from its data file's.
bool is_log(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // Deriving a log name from a log's own name gives it back unchanged.
  return name == data::log_file_name(name);
}

}  // namespace

std::unique_ptr<platform::File> CountingFileSystem::open(const std::string& p, platform::OpenMode m,
                                                         platform::OsError& e) {
  auto f = target_.open(p, m, e);
  return f ? std::make_unique<CountingFile>(std::move(f), *this, is_log(p)) : nullptr;
}

std::unique_ptr<platform::File> CountingFileSystem::create(const std::string& p, platform::OsError& e) {
  auto f = target_.create(p, e);
  return f ? std::make_unique<CountingFile>(std::move(f), *this, is_log(p)) : nullptr;
}

bool CountingFileSystem::sync_dir(const std::string& p) {
  ++syncs_;
  // A skipped sync reports success, so the caller carries on.
  return sync_ ? target_.sync_dir(p) : true;
}

}  // namespace bench
