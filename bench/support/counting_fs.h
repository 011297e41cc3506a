// A file system that counts the store's syncs and can switch them off: the store's commit path
// reaches stable storage only through File::sync, File::sync_fs and FileSystem::sync_dir, so counting them
// here gives the syncs per operation, and skipping them gives the store without durability.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace bench {

class CountingFileSystem final : public platform::FileSystemWrapper {
 public:
  explicit CountingFileSystem(platform::FileSystem& target, bool sync = true)
      : FileSystemWrapper(target), sync_(sync) {}

  std::unique_ptr<platform::File> open(const std::string& p, platform::OpenMode m,
                                       platform::OsError& e) override;
  std::unique_ptr<platform::File> create(const std::string& p, platform::OsError& e) override;
  bool sync_dir(const std::string& p) override;

  void set_sync(bool on) { sync_ = on; }
  bool sync_enabled() const { return sync_; }
  // Sync calls made (whether or not passed on), file and directory syncs together.
  std::int64_t syncs() const { return syncs_; }
  void count_sync() { ++syncs_; }
  // Times a log was started again from a head (a checkpoint, a commit that started it afresh in its
  // other region, or a first open that emptied it): the writes at the start of a log file's region.
  std::int64_t log_restarts() const { return log_restarts_; }
  void count_log_restart() { ++log_restarts_; }

 private:
  bool sync_;
  std::int64_t syncs_ = 0;
  std::int64_t log_restarts_ = 0;
};

}  // namespace bench
