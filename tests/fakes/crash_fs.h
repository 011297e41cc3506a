// A file system that remembers what is durable: per file, the image as of its last sync and the
// writes and truncations since; per directory, the names as of the last sync_dir and the creations,
// removals and renames since. Every call is forwarded, so until a power loss the disk shows all
// writes (as the page cache does). power_loss() then puts on the disk a state the disk could hold
// after the power failed at this moment: each unsynced write dropped, kept or torn (a prefix that
// may end inside a sector), each unsynced truncation kept or not, and a prefix of the unsynced
// directory changes kept; all of it chosen from a seed, so a failing case can be replayed.
// Files opened before the power loss are stale afterwards: their writes are dropped.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/file.h"

namespace fakes {

class CrashFileSystem final : public platform::FileSystemWrapper {
 public:
  explicit CrashFileSystem(platform::FileSystem& target) : FileSystemWrapper(target) {}

  enum class Loss {
    Seeded,   // every unsynced change dropped, kept or torn as the seed says
    DropAll,  // only what was synced survives
    KeepAll,  // everything written survives (a process crash without power loss)
  };

  struct Outcome {
    long dropped = 0, kept = 0, torn = 0;  // unsynced writes and truncations
    long dir_changes_lost = 0;
  };

  // Rewrites the disk as it could be after a power loss now. REQUIRES: every file the stations had
  // open is no longer used (the stations are gone).
  Outcome power_loss(std::uint64_t seed, Loss loss = Loss::Seeded);

  // Unsynced writes and truncations, over every file (what a power loss now could lose).
  long unsynced() const;

  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode,
                                       platform::OsError& err) override;
  std::unique_ptr<platform::File> create(const std::string& path, platform::OsError& err) override;
  bool remove(const std::string& path, platform::OsError& err) override;
  bool rename(const std::string& from, const std::string& to, platform::OsError& err) override;
  bool sync_dir(const std::string& path) override;
  // What File::sync_fs makes durable: every write and truncation of every file, and the
  // directory's changes.
  void sync_all();

  // One file's contents as the disk keeps them: `durable` as of the last sync, then `pending`.
  struct Change {
    bool truncate;
    std::uint64_t off;  // write offset, or the new size of a truncation
    std::vector<std::uint8_t> bytes;
  };
  struct Node {
    std::vector<std::uint8_t> durable;
    std::vector<Change> pending;
  };

 private:
  struct DirChange {
    enum { Add, Remove, Rename } kind;
    std::string name, to;
    std::shared_ptr<Node> node;
  };
  std::shared_ptr<Node> node_for(const std::string& path);
  std::vector<std::uint8_t> crash_image(const Node& n, std::mt19937_64& rng, Loss loss, Outcome& out);

  std::map<std::string, std::shared_ptr<Node>> names_;    // as the directory is now
  std::map<std::string, std::shared_ptr<Node>> durable_;  // as of the last sync_dir
  std::vector<DirChange> dir_pending_;
  long epoch_ = 0;  // bumped by power_loss; files of an older epoch are stale

  friend class CrashFile;
};

}  // namespace fakes
