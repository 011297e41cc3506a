/*
 * Keeps two views side by side: the target, where forwarded calls take effect at once, and
 * in-memory nodes holding a file's synced bytes and the changes queued since. Handles and name
 * maps share the nodes, so a handle keeps recording to its file after a rename. Syncs fold queued
 * changes into the durable side; a power loss instead picks survivors, rewrites the target from
 * them and makes the result the new durable state. A handle remembers the epoch it was opened in,
 * which tells it that a power loss came since.
 */
#include "tests/fakes/crash_fs.h"

#include <algorithm>
#include <set>
#include <utility>

namespace fakes {

namespace {

// Replays the first `count` bytes of a write; a truncation ignores `count`. A write past the end
// grows the image with zeros first, so 4 bytes at offset 8 on an empty image give 12 bytes, the
// first 8 of them zero.
void apply(std::vector<std::uint8_t>& image, const CrashFileSystem::Change& c, std::size_t count) {
  if (c.truncate) {
    image.resize(c.off);
    return;
  }
  if (image.size() < c.off + count) image.resize(c.off + count);
  std::copy_n(c.bytes.begin(), count, image.begin() + static_cast<std::ptrdiff_t>(c.off));
}

void apply(std::vector<std::uint8_t>& image, const CrashFileSystem::Change& c) {
  apply(image, c, c.bytes.size());
}

}  // namespace

class CrashFile final : public platform::FileWrapper {
 public:
  CrashFile(std::unique_ptr<platform::File> inner, CrashFileSystem& fs,
            std::shared_ptr<CrashFileSystem::Node> node)
      : platform::FileWrapper(std::move(inner)), fs_(fs), node_(std::move(node)), epoch_(fs.epoch_) {}

  bool write_at(const void* buf, std::size_t n, std::uint64_t off) override {
    // A stale handle reports success but touches neither target nor node, so code still running on
    // it cannot alter the state power_loss left.
    if (stale()) return true;
    if (!pass(inner_->write_at(buf, n, off))) return false;
    const auto* p = static_cast<const std::uint8_t*>(buf);
    node_->pending.push_back({false, off, std::vector<std::uint8_t>(p, p + n)});
    return true;
  }

  bool truncate(std::uint64_t size) override {
    if (stale()) return true;
    if (!pass(inner_->truncate(size))) return false;
    node_->pending.push_back({true, size, {}});
    return true;
  }

  bool sync() override {
    if (stale()) return true;
    if (!pass(inner_->sync())) return false;
    // Replayed in call order, since a later write may overlap an earlier one. The file's name is
    // not covered: a pending creation stays in dir_pending_ until sync_dir or sync_all.
    for (const auto& c : node_->pending) apply(node_->durable, c);
    node_->pending.clear();
    return true;
  }

  bool sync_fs() override {
    if (stale()) return true;
    if (!pass(inner_->sync_fs())) return false;
    fs_.sync_all();
    return true;
  }

 private:
  bool stale() const { return epoch_ != fs_.epoch_; }

  CrashFileSystem& fs_;
  std::shared_ptr<CrashFileSystem::Node> node_;
  long epoch_;
};

// Returns null when the target has no such file or cannot open it. Callers must ask before they
// change the target, because the first look at a file reads its contents from there.
std::shared_ptr<CrashFileSystem::Node> CrashFileSystem::node_for(const std::string& path) {
  if (auto it = names_.find(path); it != names_.end()) return it->second;
  if (!target_.exists(path)) return nullptr;
  // A file that was there before we looked: take what it holds as durable.
  platform::OsError err;
  auto f = target_.open(path, platform::OpenMode::ReadOnly, err);
  if (!f) return nullptr;
  auto n = std::make_shared<Node>();
  std::int64_t size = f->size();
  n->durable.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  if (!n->durable.empty()) f->read_at(n->durable.data(), n->durable.size(), 0);
  names_[path] = n;
  durable_[path] = n;
  return n;
}

std::unique_ptr<platform::File> CrashFileSystem::open(const std::string& path, platform::OpenMode mode,
                                                      platform::OsError& err) {
  auto node = node_for(path);
  auto f = target_.open(path, mode, err);
  if (!f) return nullptr;
  if (!node) node = node_for(path);
  return std::make_unique<CrashFile>(std::move(f), *this, std::move(node));
}

std::unique_ptr<platform::File> CrashFileSystem::create(const std::string& path, platform::OsError& err) {
  auto node = node_for(path);
  auto f = target_.create(path, err);
  if (!f) return nullptr;
  if (node) {
    // An existing file keeps its node and name, so only the truncation is pending; losing it
    // brings the old bytes back.
    node->pending.push_back({true, 0, {}});
  } else {
    node = std::make_shared<Node>();
    names_[path] = node;
    dir_pending_.push_back({DirChange::Add, path, {}, node});
  }
  return std::make_unique<CrashFile>(std::move(f), *this, std::move(node));
}

bool CrashFileSystem::remove(const std::string& path, platform::OsError& err) {
  // Called for its side effect: a file not seen before enters durable_ here, so that a lost
  // removal can restore it.
  node_for(path);
  if (!target_.remove(path, err)) return false;
  names_.erase(path);
  dir_pending_.push_back({DirChange::Remove, path, {}, nullptr});
  return true;
}

bool CrashFileSystem::rename(const std::string& from, const std::string& to, platform::OsError& err) {
  auto node = node_for(from);
  node_for(to);
  if (!target_.rename(from, to, err)) return false;
  names_.erase(from);
  if (node) names_[to] = node;
  dir_pending_.push_back({DirChange::Rename, from, to, node});
  return true;
}

bool CrashFileSystem::sync_dir(const std::string& path) {
  if (!target_.sync_dir(path)) return false;
  durable_ = names_;
  dir_pending_.clear();
  return true;
}

void CrashFileSystem::sync_all() {
  // Every file of the file system, and its directories, as one file system flush leaves them.
  for (auto* names : {&names_, &durable_})
    for (auto& [name, node] : *names) {
      // A removed file may be reachable only through durable_, hence both maps; a node in both has
      // nothing pending on the second visit.
      for (const auto& c : node->pending) apply(node->durable, c);
      node->pending.clear();
    }
  durable_ = names_;
  dir_pending_.clear();
}

long CrashFileSystem::unsynced() const {
  std::set<const Node*> seen;
  long n = 0;
  for (const auto& [name, node] : names_)
    if (seen.insert(node.get()).second) n += static_cast<long>(node->pending.size());
  return n + static_cast<long>(dir_pending_.size());
}

std::vector<std::uint8_t> CrashFileSystem::crash_image(const Node& n, std::mt19937_64& rng, Loss loss,
                                                       Outcome& out) {
  std::vector<std::uint8_t> image = n.durable;
  for (const Change& c : n.pending) {
    // 0 drops the change, 1 keeps it, 2 tears it. The draws are independent, so a later write can
    // survive an earlier one that was lost.
    int choice = loss == Loss::DropAll ? 0 : loss == Loss::KeepAll ? 1 : static_cast<int>(rng() % 3);
    // A truncation or a write of under two bytes has no shorter prefix to leave, so it is redrawn
    // as dropped or kept.
    if (choice == 2 && (c.truncate || c.bytes.size() < 2)) choice = static_cast<int>(rng() % 2);
    if (choice == 0) {
      ++out.dropped;
    } else if (choice == 1) {
      ++out.kept;
      apply(image, c);
    } else {
      ++out.torn;
      apply(image, c, 1 + rng() % (c.bytes.size() - 1));
    }
  }
  return image;
}

CrashFileSystem::Outcome CrashFileSystem::power_loss(std::uint64_t seed, Loss loss) {
  std::mt19937_64 rng(seed);
  Outcome out;
  // Directory changes survive as a prefix. With a durable `a` and pending "create t, rename t to
  // a", keep 0 leaves the old `a`, keep 1 the old `a` and `t`, keep 2 only the new file as `a`.
  std::size_t keep = loss == Loss::DropAll   ? 0
                     : loss == Loss::KeepAll ? dir_pending_.size()
                                             : static_cast<std::size_t>(rng() % (dir_pending_.size() + 1));
  out.dir_changes_lost = static_cast<long>(dir_pending_.size() - keep);
  auto after = durable_;
  for (std::size_t i = 0; i < keep; ++i) {
    const DirChange& d = dir_pending_[i];
    if (d.kind == DirChange::Add) {
      after[d.name] = d.node;
    } else if (d.kind == DirChange::Remove) {
      after.erase(d.name);
    } else {
      auto it = after.find(d.name);
      if (it != after.end()) {
        auto node = it->second;
        after.erase(it);
        after[d.to] = node;
      }
    }
  }

  std::map<const Node*, std::vector<std::uint8_t>> images;
  // Walked in name order, so the draws do not depend on where nodes lie in memory.
  for (const auto& [name, node] : after)
    if (!images.count(node.get())) images[node.get()] = crash_image(*node, rng, loss, out);

  platform::OsError err;
  for (const auto* names : {&names_, &durable_})
    for (const auto& [name, node] : *names)
      if (!after.count(name) && target_.exists(name)) target_.remove(name, err);
  for (const auto& [name, node] : after) {
    auto f = target_.create(name, err);
    const auto& image = images[node.get()];
    if (f && !image.empty()) f->write_at(image.data(), image.size(), 0);
    if (f) f->sync();
  }
  target_.sync_dir(after.empty() ? std::string(".") : after.begin()->first);

  for (const auto& [name, node] : after) {
    node->durable = images[node.get()];
    node->pending.clear();
  }
  names_ = after;
  durable_ = after;
  dir_pending_.clear();
  ++epoch_;
  return out;
}

}  // namespace fakes
