// Buffered writes, the write-ahead log and its replay, the clean-page cache.
#include "data/pager.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace data {

using namespace format;

namespace {

// Keeps the header's flushing word set for as long as this station waits for the disk, so that the
// stations waiting for the lock sleep instead of trying again (a hint: see File::lock).
class Flushing {
 public:
  explicit Flushing(std::uint32_t* at) : at_(at) { set(1); }
  ~Flushing() { set(0); }
  Flushing(const Flushing&) = delete;
  Flushing& operator=(const Flushing&) = delete;

 private:
  void set(std::uint32_t v) {
    if (at_) __atomic_store_n(at_, v, __ATOMIC_RELEASE);
  }
  std::uint32_t* at_;
};

}  // namespace

PageIo::PageIo(Failer& failer, const StoreOptions& opt, std::uint64_t seed)
    : failer_(failer), opt_(opt), rng_(seed) {}

void PageIo::attach(int index, std::unique_ptr<platform::File> f, std::string name) {
  ++epoch_;
  if (int(files_.size()) <= index)
    files_.resize(std::size_t(index) + 1), names_.resize(std::size_t(index) + 1);
  files_[std::size_t(index)] = std::move(f);
  names_[std::size_t(index)] = std::move(name);
  if (mapping_) {
    // A file attached anew (BUILD's key files) is mapped anew.
    maps_.resize(files_.size());
    known_.resize(files_.size());
    maps_[std::size_t(index)].reset();
    known_[std::size_t(index)] = 0;
    reach_.clear();
  }
  if (index == 0) word_map_.reset(), word_map_tried_ = false;
}

void PageIo::attach_log(std::unique_ptr<platform::File> f, std::string name) {
  log_ = std::move(f);
  log_name_ = std::move(name);
}

void PageIo::detach_all() {
  ++epoch_;
  files_.clear();
  names_.clear();
  log_.reset();
  clear_dirty();
  overlay_.clear();
  lru_.clear();
  cache_.clear();
  maps_.clear();
  retired_.clear();
  reach_.clear();
  known_.clear();
  mapping_ = optimistic_ = fs_flush_ = false;
  word_at_ = nullptr;
  word_map_.reset();
  word_map_tried_ = false;
  seen_changes_ = ~0ull;
  log_salt_ = 0;
  header_seen_ok_ = false;
  read_only_ = false;
}

bool PageIo::read_header(DataHeader& h) {
  if (optimistic_ && header_seen_ok_) {
    // Without the lock the image in place is compared with the one last checked, not copied: the
    // same while no station wrote, it is the header read from that copy before.
    const std::uint8_t* p = mapped(0, 0, kHeaderSize);
    if (p && std::memcmp(p, header_seen_, kHeaderSize) == 0) {
      check_word();
      if (!seen_read_ok_) {
        if (!seen_read_.read(header_seen_, false)) return false;
        seen_read_ok_ = true;
      }
      h = seen_read_;
      return true;
    }
  }
  std::uint8_t hb[kHeaderSize];
  if (!read(0, 0, hb, sizeof hb)) return false;
  // An image unchanged since its checksum was last checked needs no new one.
  const bool seen = header_seen_ok_ && std::memcmp(hb, header_seen_, sizeof hb) == 0;
  header_seen_ok_ = false;
  if (!h.read(hb, !seen)) return false;
  keep_seen(hb);
  return true;
}

void PageIo::keep_seen(const std::uint8_t* hb) {
  std::memcpy(header_seen_, hb, kHeaderSize);
  header_seen_ok_ = true;
  seen_read_ok_ = false;
}

bool PageIo::read(int index, std::uint64_t off, std::uint8_t* buf, std::size_t n) {
  if (const Dirty* d = find_dirty(index, off); d && d->n == n) {
    std::memcpy(buf, dirty_bytes_.data() + d->at, n);
    return true;
  }
  if (auto it = overlay_.find({index, off}); it != overlay_.end() && it->second.size() == n) {
    std::memcpy(buf, it->second.data(), n);
    return true;
  }
  if (optimistic_) {
    const std::uint8_t* p = mapped(index, off, n);
    if (!p) return false;
    std::memcpy(buf, p, n);
    check_word();
    return true;
  }
  // A long run (BUILD reads the data file 64 KiB at a time) gains nothing from the mapping and
  // would take every page it touched into the station's own resident set: it is read.
  constexpr std::size_t kMappedReadMost = 16 * 1024;
  if (mapping_ && n <= kMappedReadMost) {
    // Under the lock the mapping shows what a read would give (one page cache), without the system
    // call: where every station writes its changes in place each operation, each one finds its
    // cached pages stale and reads them again. Where the mapping is not to be had, the read.
    const std::uint8_t* p = nullptr;
    try {
      p = mapped(index, off, n);
    } catch (const ReadConflict&) {
    }
    if (p) {
      std::memcpy(buf, p, n);
      if (!faults_moved()) return true;
      // Perhaps zeros past the end of a file shortened underneath: the file's read tells.
      drop_faulted_now();
    }
  }
  platform::File& f = *files_[std::size_t(index)];
  const long r = f.read_at(buf, n, off);
  if (r < 0) failer_.fail(names_[std::size_t(index)], f.last_error());
  return std::size_t(r) == n;
}

bool PageIo::read_page(int index, std::uint32_t page, Bytes& out) {
  const Key k{index, std::uint64_t(page) * kPageSize};
  out.resize(kPageSize);
  // Without the lock the mapping is the cache: nothing to look up or keep.
  if (optimistic_) return read(index, k.second, out.data(), kPageSize);
  const bool dirty = find_dirty(index, k.second) != nullptr;
  if (!dirty && !overlay_.count(k)) {
    if (auto it = cache_.find(k); it != cache_.end()) {
      lru_.splice(lru_.begin(), lru_, it->second);
      out = it->second->second;
      return true;
    }
  }
  if (!read(index, k.second, out.data(), kPageSize)) return false;
  if (!dirty) cache_put(index, k.second, out.data(), out.size());
  return true;
}

void PageIo::cache_put(int index, std::uint64_t off, const std::uint8_t* p, std::size_t n) {
  if (opt_.cache_pages == 0) return;
  const Key k{index, off};
  if (auto it = cache_.find(k); it != cache_.end()) {
    it->second->second.assign(p, p + n);
    lru_.splice(lru_.begin(), lru_, it->second);
    return;
  }
  if (lru_.size() >= opt_.cache_pages) {
    // The least recently used page gives its room (and its place in the index) to this one.
    auto node = cache_.extract(lru_.back().first);
    lru_.splice(lru_.begin(), lru_, std::prev(lru_.end()));
    lru_.front().first = k;
    lru_.front().second.assign(p, p + n);
    if (node.empty()) {
      cache_[k] = lru_.begin();
      return;
    }
    node.key() = k;
    node.mapped() = lru_.begin();
    cache_.insert(std::move(node));
    return;
  }
  lru_.emplace_front(k, Bytes(p, p + n));
  cache_[k] = lru_.begin();
}

void PageIo::write(int index, std::uint64_t off, const std::uint8_t* buf, std::size_t n) {
  ++epoch_;
  Dirty* d = find_dirty(index, off);
  if (d && d->n == n) {
    std::memcpy(dirty_bytes_.data() + d->at, buf, n);
    return;
  }
  const std::size_t at = dirty_bytes_.size();
  if (d)
    d->at = at, d->n = n;  // the old bytes stay unused until the commit
  else
    dirty_.push_back({index, off, at, n});
  dirty_bytes_.insert(dirty_bytes_.end(), buf, buf + n);
}

void PageIo::raw_write(int index, std::uint64_t off, const std::uint8_t* p, std::size_t n) {
  platform::File& f = *files_[std::size_t(index)];
  if (!f.write_at(p, n, off)) failer_.fail(names_[std::size_t(index)], f.last_error());
}

bool PageIo::read_log_record(std::uint64_t pos, std::uint32_t salt, std::uint64_t& seq,
                             std::vector<Entry>& entries, std::uint64_t& next) {
  LogRecord rec;
  switch (format::read_log_record(*log_, pos, salt, rec)) {
    case LogRead::Failed:
      failer_.fail(log_name_, log_->last_error());
    case LogRead::None:
      return false;
    case LogRead::Record:
      break;
  }
  entries.clear();
  for (const LogEntry& e : rec.entries)
    entries.push_back(
        {e.file, e.off, Bytes(rec.body.begin() + long(e.at), rec.body.begin() + long(e.at + e.length))});
  seq = rec.seq;
  next = rec.next;
  return true;
}

void PageIo::apply(std::vector<Entry>& entries, std::uint64_t seq) {
  ++epoch_;
  if (!read_only_ && !alone_) make_odd();
  for (Entry& e : entries) {
    if (!attached(e.file)) continue;  // a key file that is missing is rebuilt from the data file
    if (e.file > 0 && seq <= built(e.file)) continue;  // of the key file a BUILD replaced
    if (read_only_ && e.file > 0 && e.bytes.size() < kPageSize &&
        e.off % kPageSize + e.bytes.size() <= kPageSize) {
      // The bytes of a key page that changed: laid over the page as this station sees it (a page
      // past the file's end is new, and was zeros).
      const std::uint64_t at = e.off - e.off % kPageSize;
      Bytes page(kPageSize, 0);
      if (!read(e.file, at, page.data(), page.size())) std::fill(page.begin(), page.end(), 0);
      std::copy(e.bytes.begin(), e.bytes.end(), page.begin() + std::ptrdiff_t(e.off - at));
      overlay_[{e.file, at}] = std::move(page);
    } else if (read_only_)
      overlay_[{e.file, e.off}] = std::move(e.bytes);
    else
      raw_write(e.file, e.off, e.bytes.data(), e.bytes.size());
  }
  lru_.clear();
  cache_.clear();
}

std::uint64_t PageIo::built(int index) {
  if (built_.empty()) {
    built_.assign(files_.size(), 0);
    std::uint8_t b[8];
    for (std::size_t i = 1; i < files_.size(); ++i)
      if (files_[i] && files_[i]->read_at(b, sizeof b, koff::built) == long(sizeof b)) built_[i] = get64(b);
  }
  return built_[std::size_t(index)];
}

void PageIo::reset_log(std::uint32_t salt, bool keep_size) {
  std::uint8_t head[kLogHeader];
  write_log_header(head, salt);
  if (!log_->write_at(head, sizeof head, 0) || (!keep_size && !log_->truncate(kLogHeader)))
    failer_.fail(log_name_, log_->last_error());
  log_salt_ = salt;
  log_region_ = 0;
}

std::uint64_t PageIo::walk_log(std::uint32_t salt, std::uint64_t from, std::uint64_t first_seq,
                               std::uint64_t& last) {
  std::vector<Entry> entries;
  std::uint64_t seq = 0, next = 0, pos = from, records = 0;
  last = first_seq == 0 ? 0 : first_seq - 1;
  while (read_log_record(pos, salt, seq, entries, next) &&
         ((records == 0 && first_seq == 0) || seq == last + 1)) {
    ++records;
    last = seq, pos = next;
  }
  return records;
}

bool PageIo::replay_next_region(int region, std::uint64_t file_id, std::uint64_t last) {
  const int other = 1 - region;
  LogRegion g;
  if (!read_log_region(*log_, other, g) || g.file_id != file_id || g.first_seq != last + 1) return false;
  std::uint32_t salt = 0;
  if (read_log_salt(*log_, salt, region) && salt == g.salt) return false;
  if (!replay_log(g.salt, log_region_start(other) + kLogHeader, last + 1, 0)) return false;
  log_salt_ = g.salt;
  log_region_ = other;
  return true;
}

bool PageIo::replay_regions() {
  // Each region's records from its head on are whole in place up to the one before its first: the
  // commit that started it flushed the files (or a checkpoint did). While a commit starts the log
  // afresh in one region the other is left as it is, and what it holds may not be durable in place
  // until that commit's flush: the older region is replayed first, then the newer where it
  // continues it. A newer region that does not continue the older began after a checkpoint, which
  // made everything in the older durable: it alone is replayed (the older's images would roll back
  // what came after them).
  LogRegion g[2];
  const bool have[2] = {read_log_region(*log_, 0, g[0]), read_log_region(*log_, 1, g[1])};
  int first = have[0] ? 0 : have[1] ? 1 : -1;
  if (first < 0) return false;
  const int other = 1 - first;
  if (have[other] && g[other].file_id == g[first].file_id) {
    const int older = g[0].first_seq <= g[1].first_seq ? 0 : 1, newer = 1 - older;
    std::uint64_t last = 0;
    walk_log(g[older].salt, log_region_start(older) + kLogHeader, 0, last);
    if (g[newer].first_seq != last + 1) {
      if (!replay_log(g[newer].salt, log_region_start(newer) + kLogHeader, 0, 0)) return false;
      log_salt_ = g[newer].salt, log_region_ = newer;
      return true;
    }
    first = older;
  }
  std::uint64_t last = 0;
  if (!replay_log(g[first].salt, log_region_start(first) + kLogHeader, 0, 0, &last)) return false;
  log_salt_ = g[first].salt, log_region_ = first;
  if (have[1 - first]) replay_next_region(first, g[first].file_id, last);
  return true;
}

bool PageIo::replay_log(std::uint32_t salt, std::uint64_t from, std::uint64_t first_seq,
                        std::uint64_t must_reach, std::uint64_t* last_applied) {
  // Walk the whole chain first: a log damaged before the record the header names as applied must
  // not roll the files back to an older record's images. Then apply it a record at a time, so
  // that memory does not grow with the log.
  std::vector<Entry> entries;
  std::uint64_t seq = 0, next = 0, pos = from, last = 0;
  const std::uint64_t records = walk_log(salt, from, first_seq, last);
  if (records == 0 || last < must_reach) return false;
  if (last_applied) *last_applied = last;
  // Per slot the replay writes: its image in place before the replay where that is held (empty
  // otherwise, or once a record after must_reach wrote it).
  std::unordered_map<std::uint64_t, Bytes> held;
  Bytes in_place;
  pos = from;
  for (std::uint64_t i = 0; i < records; ++i) {
    if (!read_log_record(pos, salt, seq, entries, next)) failer_.fail(log_name_, Err::InvalidDataFile, {});
    for (const Entry& e : entries) {
      if (e.file != 0 || e.off < kHeaderSize || e.bytes.size() <= kSlotPrefix) continue;
      auto [it, first] = held.try_emplace(e.off);
      if (first) {
        in_place.resize(e.bytes.size());
        if (read(0, e.off, in_place.data(), in_place.size())) {
          const SlotHead sh = SlotHead::read(in_place.data());
          if (sh.held() && !sh.deleted()) it->second = in_place;
        }
      }
      if (seq > must_reach) it->second.clear();
    }
    apply(entries, seq);
    pos = next;
  }
  std::vector<Entry> keep;
  for (auto& [off, was] : held) {
    Bytes now(was.size());
    if (was.empty() || !read(0, off, now.data(), now.size())) continue;
    SlotHead sh = SlotHead::read(now.data());
    if (sh.deleted() || !std::equal(now.begin() + kSlotPrefix, now.end(), was.begin() + kSlotPrefix))
      continue;
    const SlotHead holder = SlotHead::read(was.data());
    sh.status |= kHeld;
    sh.pid = holder.pid;
    sh.nonce = holder.nonce;
    sh.write(now.data());
    keep.push_back({0, off, std::move(now)});
  }
  if (!keep.empty()) apply(keep, ~0ull);
  replayed_records_ += records;
  return true;
}

bool PageIo::begin(DataHeader& h, bool whole_log) {
  ++epoch_;
  // A read-only station sees the unapplied tail afresh each time: what it replayed before may have
  // been applied and overwritten since.
  overlay_.clear();
  built_.clear();
  optimistic_ = false;
  drop_faulted();
  word_ = 0;
  alone_ = whole_log;
  if (!read_header(h)) {
    // A header torn while it was written in place: every complete log record holds a header
    // image, and the log's heads name the salts. Only the first opener, alone with the files,
    // brings it back.
    if (!whole_log || read_only_ || !log_ || !replay_regions()) return false;
    if (!read_header(h)) return false;
  }
  const std::uint32_t found = h.write_seq;
  word_ = std::max(word_, found);
  bool replayed = false;
  if (log_) {
    // The log's head changes only together with the header's salt: checked once per salt, and
    // again after a station stopped amid a commit (which may have started the log afresh).
    bool ours = log_salt_ != 0 && log_salt_ == h.salt && !(h.write_seq & 1);
    std::uint32_t salt = 0;
    if (!ours) {
      const int region = find_log_region(*log_, h.salt);
      ours = region >= 0;
      if (ours) log_salt_ = h.salt, log_region_ = region;
    }
    if (!ours) {
      // A log started afresh by a commit (see commit) whose header did not follow: its first record
      // is the one after the header's, committed, and everything before it is durable in place.
      // The header can also be one from before the commit that started the other region, which
      // a later one has overwritten since: that region's first record follows it.
      LogRegion g;
      const int region = log_started_afresh(*log_, h.file_id, h.applied_seq, h.salt, &g);
      std::uint64_t last = 0;
      const bool head = read_log_salt(*log_, salt, 0) || read_log_salt(*log_, salt, 1);
      if (region >= 0 &&
          replay_log(g.salt, log_region_start(region) + kLogHeader, h.applied_seq + 1, 0, &last)) {
        replayed = true;
        log_salt_ = g.salt, log_region_ = region;
        replay_next_region(region, h.file_id, last);
        if (whole_log && !read_only_) sync_files();
        if (!read_header(h)) return false;
      } else if (!read_only_) {
        // A fresh file, a checkpoint interrupted after the header took its new salt, or a log
        // started afresh whose record did not reach the disk: whatever the log holds was synced
        // in place before. Where the header still names records of a log whose head was started
        // afresh, it is given a new salt and an empty log of its own, so that later records do
        // not follow a gap.
        if (head && h.log_end != kLogHeader)
          checkpoint(h);
        else
          reset_log(h.salt);
      }
    } else {
      std::vector<Entry> entries;
      std::uint64_t seq = 0, next = 0;
      std::uint64_t last = h.applied_seq;
      if (whole_log) {
        // After a clean close or a checkpoint only what came after it can be missing in place.
        replayed =
            h.durable_end >= kLogHeader
                ? replay_log(h.salt, h.durable_end, h.durable_seq + 1, h.applied_seq, &last)
                : replay_log(h.salt, log_region_start(log_region_) + kLogHeader, 0, h.applied_seq, &last);
        // Records the header needs that the log no longer holds whole: damage, or a log of an
        // earlier version whose start was being written afresh when the power failed, after
        // everything in place was synced. The log gets a new salt and is emptied, so that later
        // records do not follow a gap.
        if (!replayed && !read_only_ && h.durable_end >= kLogHeader && h.durable_seq < h.applied_seq)
          checkpoint(h);
        // A commit that started the log afresh in the other region, and whose header did not
        // reach the disk in place.
        else if (replay_next_region(log_region_, h.file_id, last))
          replayed = true;
        // What the replay wrote again is made durable before anything else: older images half
        // kept by a later power loss, next to a header whose record did not reach the log, could
        // not be replayed away.
        if (replayed && !read_only_) sync_files();
      } else if (h.write_seq & 1) {
        // A station may have been killed between its log record and the header naming it.
        std::uint64_t pos = h.log_end, want = h.applied_seq + 1;
        while (read_log_record(pos, h.salt, seq, entries, next) && seq == want) {
          apply(entries, seq);
          pos = next, ++want, replayed = true;
          ++replayed_records_;
        }
        // Or killed after it started the log afresh in the other region.
        if (replay_next_region(log_region_, h.file_id, want - 1)) replayed = true;
      }
      if (replayed && !read_header(h)) return false;
    }
  }
  if (!read_only_ && ((h.write_seq & 1) || replayed)) {
    // A station stopped amid its writes, or this one completed them: done now, and the sequence
    // moves past every value a reader can have seen.
    // Alone with the files (whole_log), it brings back the value the last header names.
    word_ = whole_log ? h.write_seq : std::max({word_, found, h.write_seq}) | 1;
    seq_even(h);
  }
  alone_ = false;
  follow(h);
  return true;
}

void PageIo::follow(const DataHeader& h) {
  if (h.changes != seen_changes_ || h.salt != seen_salt_) {
    lru_.clear();
    cache_.clear();
  }
  seen_changes_ = h.changes;
  seen_salt_ = h.salt;
}

void PageIo::commit(DataHeader& h, bool sync) { commit(h, sync ? Sync::Log : Sync::None); }

void PageIo::commit_flushed(DataHeader& h) { commit(h, fs_flush_ ? Sync::Files : Sync::Log); }

void PageIo::commit(DataHeader& h, Sync how) {
  ++epoch_;
  if (read_only_) failer_.fail(names_[0], Err::AccessDenied, {code(Err::AccessDenied), 0});
  ++h.changes;
  ++h.applied_seq;
  wrote_ = true;
  // Odd from before the log record (a committed record may then be waiting) to the last write in
  // place; the header images carry the odd value.
  seq_odd(h);
  // A key page is logged as the bytes that differ from its clean image in the cache (the page as
  // it stands in place): replayed in order from a durable point, the differences rebuild it. Slots
  // and the header are logged whole (a torn header is rebuilt from the log's header images alone).
  spans_.clear();
  // In file and offset order, as they are logged and written in place.
  std::sort(dirty_.begin(), dirty_.end(), [](const Dirty& x, const Dirty& y) {
    return x.file != y.file ? x.file < y.file : x.off < y.off;
  });
  std::size_t body = log_entry_bytes(kHeaderSize), entries = 1;
  for (const Dirty& w : dirty_) {
    std::size_t a = 0, e = w.n;
    if (w.file > 0) {
      if (auto it = cache_.find({w.file, w.off}); it != cache_.end() && it->second->second.size() == w.n) {
        const std::uint8_t *c = it->second->second.data(), *d = dirty_bytes_.data() + w.at;
        constexpr std::size_t kBlock = 32;  // compared a block at a time, then to the byte
        while (a + kBlock <= e && std::memcmp(c + a, d + a, kBlock) == 0) a += kBlock;
        while (a < e && c[a] == d[a]) ++a;
        while (e >= a + kBlock && std::memcmp(c + e - kBlock, d + e - kBlock, kBlock) == 0) e -= kBlock;
        while (e > a && c[e - 1] == d[e - 1]) --e;
      }
    }
    spans_.push_back({a, e});
    if (a < e) body += log_entry_bytes(e - a), ++entries;
  }
  // The commit that would take the log's region past its size starts the log afresh instead, in
  // the other region, where one flush of the file system reaches every file: the log's head with a
  // new salt and this record go in one write at that region's start, and the flush that makes the
  // record durable also makes everything in place durable up to the last commit (its header
  // included). The region left holds the records since the last time the log was started afresh,
  // up to the last commit, and nothing writes there until the log is started afresh again, one
  // region later, after this flush: whatever a power loss keeps of the writes in place before
  // then, that region and this record bring them back. A record too long for a region is appended
  // where the log stands and a checkpoint follows it.
  const std::uint64_t rec_bytes = log_record_bytes(body);
  const bool known = log_ && log_salt_ == h.salt;
  const std::uint64_t start = log_region_start(log_region_);
  bool fold = false, full = log_ && h.log_end + rec_bytes >= opt_.checkpoint_bytes;
  if (fs_flush_ && known && h.log_end >= start + kLogHeader) {
    const std::uint64_t used = h.log_end - start;
    full = used + rec_bytes >= opt_.checkpoint_bytes || used + rec_bytes > kLogRegion;
    fold = full && used <= kLogRegion && kLogHeader + rec_bytes <= kLogRegion;
  }
  const int to = fold ? 1 - log_region_ : log_region_;
  const std::uint64_t pos = fold ? log_region_start(to) + kLogHeader : h.log_end;
  if (fold) {
    h.salt = fresh_salt(h.salt, to);
    h.durable_seq = h.applied_seq - 1;
    h.durable_end = pos;
  }
  h.log_end = pos + rec_bytes;
  if (how == Sync::Files && dirty_.empty()) {
    // The flush makes everything in place before this record durable, and the record changes
    // nothing in place but this header: wherever the header is on the disk, so is all of it.
    h.durable_seq = h.applied_seq;
    h.durable_end = h.log_end;
  }
  std::uint8_t hb[kHeaderSize];
  h.write(hb);

  LogRecordWriter writer(h.salt, h.applied_seq, std::uint32_t(entries), body, std::move(log_room_));
  std::size_t i = 0;
  for (const Dirty& w : dirty_) {
    const auto [a, e] = spans_[i++];
    if (a < e) writer.add(w.file, w.off + a, dirty_bytes_.data() + w.at + a, e - a);
  }
  writer.add(0, 0, hb, sizeof hb);
  const Bytes& rec = writer.finish();

  if (log_) {
    bool written;
    if (fold) {
      Bytes fresh(kLogHeader + rec.size());
      write_log_header(fresh.data(), h.salt, to, h.applied_seq);
      std::memcpy(fresh.data() + kLogHeader, rec.data(), rec.size());
      written = log_->write_at(fresh.data(), fresh.size(), log_region_start(to));
      log_salt_ = h.salt, log_region_ = to;
    } else {
      written = log_->write_at(rec.data(), rec.size(), pos);
    }
    if (!written) failer_.fail(log_name_, log_->last_error());
    if (fold || how == Sync::Files) {
      sync_files();  // the one flush: this record and everything in place before it
    } else if (opt_.sync && how == Sync::Log) {
      Flushing flushing(flushing_slot());
      if (!log_->sync()) failer_.fail(log_name_, log_->last_error());
    }
  }
  log_room_ = std::move(writer).take();
  // Committed: now in place, the header last, so a header that names this record means all of it
  // reached the files.
  for (const Dirty& w : dirty_) {
    const std::uint8_t* b = dirty_bytes_.data() + w.at;
    raw_write(w.file, w.off, b, w.n);
    if (w.file > 0) cache_put(w.file, w.off, b, w.n);
  }
  raw_write(0, 0, hb, sizeof hb);
  keep_seen(hb);
  seq_even(h);
  clear_dirty();
  seen_changes_ = h.changes;
  seen_salt_ = h.salt;
  if (full && !fold) checkpoint(h);
}

void PageIo::write_holds(DataHeader& h) {
  for (const Dirty& w : dirty_)
    if (read_only_ || w.file != 0 || w.off < kHeaderSize) return commit(h);
  ++epoch_;
  // No station's cached state changes with held status: the counters stay as they are.
  seq_odd(h);
  for (const Dirty& w : dirty_) raw_write(w.file, w.off, dirty_bytes_.data() + w.at, w.n);
  seq_even(h);
  clear_dirty();
  held_unsynced_ = true;
}

void PageIo::sync_files() {
  if (!opt_.sync) return;
  Flushing flushing(flushing_slot());
  if (fs_flush_) {
    if (!files_[0]->sync_fs()) failer_.fail(names_[0], files_[0]->last_error());
  } else {
    for (std::size_t i = 0; i < files_.size(); ++i)
      if (files_[i] && !files_[i]->sync()) failer_.fail(names_[i], files_[i]->last_error());
  }
  held_unsynced_ = false;
}

void PageIo::checkpoint(DataHeader& h) {
  log_header_record(h);
  ++epoch_;
  sync_files();
  // The header takes a new salt first: from then on nothing in the log belongs to the file.
  h.salt = log_ ? fresh_salt(h.salt, 1) : random32() | 1;
  h.log_end = kLogHeader;
  h.durable_seq = h.applied_seq;
  h.durable_end = kLogHeader;
  write_header_in_place(h);
  if (opt_.sync) {
    Flushing flushing(flushing_slot());
    if (!files_[0]->sync()) failer_.fail(names_[0], files_[0]->last_error());
  }
  if (log_) {
    // The log keeps its size: later records overwrite the old ones, which carry the old salt, so
    // that a commit's sync does not also have to commit a longer file.
    // Not synced here: the next commit's sync of the log takes the head with it, and a head lost
    // with the old salt only makes the next station empty a log that holds nothing needed.
    reset_log(h.salt, true);
  }
  seen_salt_ = h.salt;
}

bool PageIo::log_short_of(const DataHeader& h) const {
  const std::int64_t size = log_ ? log_->size() : -1;
  return size >= 0 && h.log_end > std::uint64_t(size);
}

void PageIo::log_header_record(DataHeader& h, bool always) {
  if (read_only_) return;
  const bool empty = log_ && h.log_end == kLogHeader;
  if (always || empty) commit(h, empty && !fs_flush_);
}

std::uint32_t PageIo::fresh_salt(std::uint32_t old, int region) {
  std::uint32_t other = 0;
  if (!read_log_salt(*log_, other, region)) other = 0;
  std::uint32_t salt;
  do salt = random32() | 1;
  while (salt == old || salt == other);
  return salt;
}

void PageIo::write_header_in_place(DataHeader& h) {
  seq_odd(h);
  std::uint8_t hb[kHeaderSize];
  h.write(hb);
  raw_write(0, 0, hb, sizeof hb);
  keep_seen(hb);
  seq_even(h);
}

void PageIo::mark_durable(DataHeader& h) {
  if (read_only_) return;
  // A station that committed nothing leaves the durable point as it is; held status it wrote in
  // place is synced, so that a power cut after a clean close cannot bring back a hold let go.
  if (!wrote_ || (h.durable_seq == h.applied_seq && h.durable_end == h.log_end)) {
    if (held_unsynced_) sync_files();
    return;
  }
  ++epoch_;
  sync_files();
  // Not synced itself: lost in a power cut, the next first opener only replays more than it needs.
  h.durable_seq = h.applied_seq;
  h.durable_end = h.log_end;
  write_header_in_place(h);
}

void PageIo::write_word() {
  std::uint8_t w[4];
  put32(w, word_);
  std::memcpy(header_seen_ + off::write_seq, w, sizeof w);
  seen_read_ok_ = false;
  if (std::uint32_t* at = word_slot()) {
    // The store is the write: the page is the one the file's reads, writes and every station's
    // mapping go through. Made odd, it is seen before any write in place that follows; made
    // even, after every write before it.
    std::atomic_ref<std::uint32_t> word(*at);
    if (word_ & 1) {
      word.store(word_, std::memory_order_seq_cst);
      std::atomic_thread_fence(std::memory_order_seq_cst);
    } else {
      word.store(word_, std::memory_order_release);
    }
    if (!faults_moved()) return;
    // The data file was shortened underneath: the store went into a page of zeros, not the file.
    drop_faulted_now();
  }
  raw_write(0, off::write_seq, w, sizeof w);
}

std::uint32_t* PageIo::word_slot() {
  if (!word_map_ && !word_map_tried_ && mapping_ && !read_only_ && attached(0) &&
      std::endian::native == std::endian::little) {
    word_map_tried_ = true;
    // Only a page the file fills is stored into (a data file never shrinks while it is open; one
    // that something else shortens is written with the file's write call, see write_word).
    if (files_[0]->size() >= kHeaderSize) word_map_ = files_[0]->map(kHeaderSize, true);
    if (word_map_ && !word_map_->writable()) word_map_.reset();
  }
  return word_map_ ? reinterpret_cast<std::uint32_t*>(word_map_->writable() + off::write_seq) : nullptr;
}

std::uint32_t* PageIo::flushing_slot() {
  return word_slot() ? reinterpret_cast<std::uint32_t*>(word_map_->writable() + off::flushing) : nullptr;
}

const std::uint32_t* PageIo::flushing_hint() {
  if (const std::uint32_t* at = flushing_slot()) return at;
  if (!mapping_ || maps_.empty() || !maps_[0] || maps_[0]->size() < std::size_t(kHeaderSize)) return nullptr;
  return reinterpret_cast<const std::uint32_t*>(maps_[0]->data() + off::flushing);
}

void PageIo::make_odd() {
  if (!(word_ & 1)) {
    ++word_;
    write_word();
  }
}

void PageIo::seq_odd(DataHeader& h) {
  make_odd();
  h.write_seq = word_;
}

void PageIo::seq_even(DataHeader& h) {
  if (word_ & 1) {
    ++word_;
    write_word();
  }
  h.write_seq = word_;
}

}  // namespace data

namespace data {

void PageIo::enable_mapping() {
  word_map_.reset();
  word_map_tried_ = false;
  maps_.clear();
  reach_.clear();
  maps_.resize(files_.size());
  known_.assign(files_.size(), 0);
  mapping_ = true;
  advise();  // nothing mapped yet: how the files will be read, known before the first read
}

const std::uint8_t* PageIo::mapped(int index, std::uint64_t off, std::size_t n) {
  const std::size_t i = std::size_t(index);
  const std::uint64_t end = off + n;
  if (i < reach_.size() && end <= reach_[i].end) return reach_[i].at + off;
  if (i >= maps_.size() || !files_[i]) throw ReadConflict{};
  if (end > known_[i]) {
    // The files only grow: their size is looked up again only past what was seen.
    const std::int64_t size = files_[i]->size();
    if (size < 0) throw ReadConflict{};
    known_[i] = std::uint64_t(size);
    if (end > known_[i]) return nullptr;  // the file ends first, as a read would find
  }
  if (!maps_[i] || maps_[i]->size() < end) {
    // Room to grow into: the mapping reaches past the end of the file, which is never touched.
    // It grows in place, so that addresses in it stay valid and no page it holds is let go while
    // the file is open; made anew only where that cannot be done.
    const std::uint64_t want = std::max<std::uint64_t>(known_[i] + known_[i] / 2, 1u << 20);
    if (!maps_[i] || !maps_[i]->grow(std::size_t(want))) {
      if (i < reach_.size()) reach_[i] = {};  // the old mapping's
      if (optimistic_ && maps_[i]) retired_.push_back(std::move(maps_[i]));
      maps_[i] = files_[i]->map(std::size_t(want));
      if (!maps_[i]) {
        mapping_ = false;  // not to be had: the locked path from now on
        throw ReadConflict{};
      }
      if (i == 0) word_at_ = maps_[0]->data() + off::write_seq;
    }
    advise();
  }
  reach_.resize(maps_.size());
  reach_[i] = {maps_[i]->data(), std::min<std::uint64_t>(known_[i], maps_[i]->size())};
  return maps_[i]->data() + off;
}

void PageIo::advise() {
  // The record file as a whole: its key pages and records are read in no order of the files.
  std::uint64_t total = 0;
  for (const auto& f : files_)
    if (f) total += std::uint64_t(std::max<std::int64_t>(f->size(), 0));
  small_ = total <= opt_.read_around_bytes;
  const auto a = small_ || streaming_ ? platform::Mapping::Advice::Normal : platform::Mapping::Advice::Random;
  for (const auto& m : maps_)
    if (m) m->advise(a, 0, m->size());
}

void PageIo::stream(bool on) {
  if (streaming_ == on) return;
  streaming_ = on;
  if (!small_) advise();
}

std::uint32_t PageIo::load_word() const {
  return __atomic_load_n(reinterpret_cast<const std::uint32_t*>(word_at_), __ATOMIC_ACQUIRE);
}

void PageIo::check_word() const {
  std::atomic_thread_fence(std::memory_order_acquire);
  if (__atomic_load_n(reinterpret_cast<const std::uint32_t*>(word_at_), __ATOMIC_RELAXED) != seen_word_)
    throw ReadConflict{};
}

void PageIo::drop_faulted_now() {
  faults_seen_ = platform::mapping_faults();
  for (std::size_t i = 0; i < maps_.size(); ++i) {
    if (!maps_[i] || !maps_[i]->faulted()) continue;
    maps_[i].reset();
    known_[i] = 0;
    if (i < reach_.size()) reach_[i] = {};
    if (i == 0) word_at_ = nullptr;
  }
  if (word_map_ && word_map_->faulted()) word_map_.reset(), word_map_tried_ = false;
}

bool PageIo::begin_optimistic(DataHeader& h) {
  ++epoch_;
  overlay_.clear();
  end_optimistic();
  drop_faulted();
  if (!mapping_ || !dirty_.empty()) return false;
  try {
    if (!maps_[0] && !mapped(0, 0, kHeaderSize)) return false;
    seen_word_ = load_word();
    if (seen_word_ & 1) return false;  // a station is writing (or stopped amid its writes)
    optimistic_ = true;
    if (!read_header(h) || h.mark != 0 || h.write_seq != seen_word_) {
      optimistic_ = false;
      return false;
    }
  } catch (const ReadConflict&) {
    optimistic_ = false;
    return false;
  }
  follow(h);
  return true;
}

}  // namespace data
