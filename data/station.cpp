// The store's operations over one station's three record files.
#include "data/station.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace data {

using namespace format;

namespace {

constexpr int kWaitStepMs = 50;       // pause between two looks at a held record
constexpr int kMarkWaitMs = 1000;     // pause between two looks at another station's whole-file mark
constexpr int kSharingErr = -1;       // OsError::err of a refused sharing mode

std::string be32(std::uint32_t v) {
  std::string s(4, '\0');
  put32be(reinterpret_cast<std::uint8_t*>(s.data()), v);
  return s;
}
std::uint32_t record_of(const std::string& entry) {
  return get32be(reinterpret_cast<const std::uint8_t*>(entry.data() + entry.size() - 4));
}
std::uint32_t clamp_record(std::int64_t n) {
  return n <= 0 ? 0u : n >= 0xFFFFFFFFll ? 0xFFFFFFFFu : std::uint32_t(n);
}

}  // namespace

std::string key_file_name(std::string_view data_name, int k) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string base(data_name.substr(0, data_name.rfind('.')));
  const int n = k + 1;
  return base + ".K" + kDigits[n / 36 % 36] + kDigits[n % 36];
}

std::string log_file_name(std::string_view data_name) {
  return std::string(data_name.substr(0, data_name.rfind('.'))) + ".WAL";
}

RecordFile::RecordFile(Station& station, const FileDef& d, int index)
    : def(d), buffer(std::size_t(d.record_length)), station_(station), index_(index) {
  clear_record(def, buffer.data(), 0);
}

// One operation on an open file: the file lock from construction to destruction, the header
// re-read (and the log replayed) under it, buffered writes committed by commit() or dropped.
class FileOp {
 public:
  struct Slot {
    std::uint8_t status = 0;
    std::uint32_t pid = 0, nonce = 0, next_free = 0;
    Bytes rec;
    bool deleted() const { return status & kDeleted; }
    bool held() const { return status & kHeld; }
  };

  FileOp(Station& s, RecordFile& f, bool clear_mark = false) : s_(s), f_(f), io_(*f.io_), h(f.h_) {
    platform::File& df = io_.file(0);
    if (!df.lock(kLockByte, 1, !io_.read_only(), true)) s_.halt(io_.name(0), df.last_error().code, df.last_error());
    start();
    // Another station's whole-file mark: wait (OPEN clears it at once).
    if (h.mark != 0) {
      const std::int64_t t0 = s_.host_.clock().ticks();
      std::uint64_t seen = h.changes;
      std::int64_t since = t0;
      while (h.mark != 0 && !clear_mark) {
        const std::int64_t now = s_.host_.clock().ticks();
        if (h.changes != seen) seen = h.changes, since = now;
        if (s_.holdbreak_tenths_ > 0 && (now - since) * 100 / 182 >= s_.holdbreak_tenths_) break;
        df.unlock(kLockByte, 1);
        s_.host_.ctrl_break_check();
        s_.host_.clock().sleep_ms(kMarkWaitMs);
        if (!df.lock(kLockByte, 1, !io_.read_only(), true)) s_.halt(io_.name(0), df.last_error().code, df.last_error());
        start();
      }
      if (h.mark != 0 && !io_.read_only()) {
        h.mark = 0;
        commit();
      }
    }
  }
  ~FileOp() {
    io_.discard();
    io_.file(0).unlock(kLockByte, 1);
  }

  void start() {
    if (!io_.begin(h)) s_.halt(io_.name(0), 36);
    loaded_ = 0;
  }

  KeyTree& tree(int k) {
    KeyTree& t = f_.trees_[std::size_t(k)];
    if (!(loaded_ & (1u << k))) {
      if (!t.load()) s_.halt(io_.name(k + 1), 38);
      loaded_ |= 1u << k;
    }
    return t;
  }

  Slot read_slot(std::uint32_t n) {
    if (n == 0 || n > h.slots) s_.halt(io_.name(0), 36);
    Bytes b(h.slot_size);
    if (!io_.read(0, h.slot_offset(n), b.data(), b.size())) s_.halt(io_.name(0), 36);
    Slot sl;
    sl.status = b[0];
    sl.pid = get32(&b[4]);
    sl.nonce = get32(&b[8]);
    sl.next_free = get32(&b[12]);
    sl.rec.assign(b.begin() + kSlotPrefix, b.end());
    return sl;
  }

  void write_slot(std::uint32_t n, const Slot& sl) {
    Bytes b(h.slot_size, 0);
    b[0] = sl.status;
    put32(&b[4], sl.pid);
    put32(&b[8], sl.nonce);
    put32(&b[12], sl.next_free);
    std::memcpy(&b[kSlotPrefix], sl.rec.data(), std::min<std::size_t>(sl.rec.size(), h.record_length));
    io_.write(0, h.slot_offset(n), b.data(), b.size());
  }

  bool mine(const Slot& sl) const { return sl.held() && sl.pid == s_.pid_ && sl.nonce == s_.nonce_; }
  bool other(const Slot& sl) const { return sl.held() && !mine(sl); }

  // Whether key k has an entry with value v.
  bool has_value(int k, const std::string& v) {
    KeyTree& t = tree(k);
    const KeyTree::Cursor c = t.seek_ge(v + be32(0));
    return c.valid() && t.entry(c).compare(0, v.size(), v) == 0;
  }

  // The current record as PUT and DELETE may write it: existing, not deleted, not held by another
  // station, and not a record whose hold of ours another station broke meanwhile (it may have
  // changed since this station read it).
  bool writable_current(RecordFile& f, Slot& sl) {
    const std::uint32_t n = f.current_;
    if (n == 0 || n > h.slots) return false;
    sl = read_slot(n);
    return !(sl.deleted() || other(sl) || (f.held_ == n && !mine(sl)));
  }

  void commit() {
    if (io_.read_only()) return;
    io_.commit(h);
  }
  bool dirty() const { return io_.dirty(); }

 private:
  Station& s_;
  RecordFile& f_;
  PageIo& io_;

 public:
  DataHeader& h;

 private:
  unsigned loaded_ = 0;
};

namespace {

// The entry that NEXT (dir > 0) or PREVIOUS (dir < 0) would read from the file's position.
struct Target {
  std::string entry;
  KeyTree::Cursor cursor;
};

}  // namespace

static std::optional<Target> find_target(RecordFile& f, FileOp& op, int dir, const std::string& at, bool whole,
                                         bool next_incl, bool prev_incl, int key, KeyTree::Cursor hint,
                                         bool hint_ok) {
  if (key >= 0) {
    KeyTree& t = op.tree(key);
    KeyTree::Cursor c;
    if (whole) {
      c = dir > 0 ? t.first() : t.last();
    } else {
      c = t.seek_ge(at, hint_ok ? hint : KeyTree::Cursor{});
      const bool equal = c.valid() && t.entry(c) == at;
      if (dir > 0) {
        if (equal && !next_incl) c = t.next(c);
      } else if (!(equal && prev_incl)) {
        c = c.valid() ? t.prev(c) : t.last();
      }
    }
    if (!c.valid()) return std::nullopt;
    return Target{t.entry(c), c};
  }
  // Record-number order over the existing slots.
  const std::uint32_t slots = op.h.slots;
  std::int64_t r = whole ? (dir > 0 ? 1 : std::int64_t(slots)) : std::int64_t(record_of(at));
  if (!whole) {
    if (dir > 0 && !next_incl) ++r;
    if (dir < 0 && !prev_incl) --r;
    if (dir < 0 && r > std::int64_t(slots)) r = slots;
    if (dir > 0 && r < 1) r = 1;
  }
  for (; r >= 1 && r <= std::int64_t(slots); r += dir) {
    if (!op.read_slot(std::uint32_t(r)).deleted()) return Target{be32(std::uint32_t(r)), {}};
  }
  (void)f;
  return std::nullopt;
}

Station::Station(StoreHost& host, StoreOptions options, std::string folder)
    : host_(host), options_(options), folder_(std::move(folder)) {
  std::random_device rd;
  seed_ = (std::uint64_t(rd()) << 32) ^ rd();
  pid_ = std::uint32_t(platform::process_id());
  nonce_ = std::uint32_t(seed_ >> 13) | 1;
  files_[0] = std::make_unique<RecordFile>(*this, kPhoneFile, 0);
  files_[1] = std::make_unique<RecordFile>(*this, kUsersFile, 1);
  files_[2] = std::make_unique<RecordFile>(*this, kProgramsFile, 2);
}

Station::~Station() = default;

std::string Station::path_of(std::string_view name) const {
  if (folder_.empty()) return std::string(name);
  return folder_ + "/" + std::string(name);
}

void Station::halt(const std::string& subject, int code, platform::OsError os, const std::source_location& where) {
  HaltReport r = make_halt_report(host_.clock(), subject, code, os.code, os.err == kSharingErr, where);
  host_.files().append_text(path_of(kDumpFile), r.text());
  host_.halt(r);
  std::abort();  // a host whose halt returns
}

RecordFile& Station::check(RecordFile& f, const char* op) {
  for (auto& p : files_)
    if (p.get() == &f) return f;
  halt(op, 37);
}

int Station::check_key(KeyRef k, const char* op) {
  if (k.file == nullptr) halt(op, 56);
  check(*k.file, op);
  if (k.key < 0 || k.key >= int(k.file->def.keys.size())) halt(op, 56);
  return k.key;
}

void Station::ensure_open(RecordFile& f, const char* op) {
  if (f.is_open()) return;
  const int code = open_file(f, false, true);
  if (code != 0 && code != 67) halt(op, code);
}

bool Station::writes_refused(RecordFile& f) {
  if (!f.io_->read_only()) return false;
  set_error(5);
  return true;
}

int Station::open_file(RecordFile& f, bool exclusive, bool check_keys) {
  platform::FileSystem& fs = host_.files();
  const std::string path = path_of(f.def.file_name);
  platform::OsError err;
  auto df = fs.open(path, platform::OpenMode::ReadWriteOrReadOnly, err);
  if (!df) return err.code ? err.code : 2;
  const bool ro = df->read_only();
  auto io = std::make_unique<PageIo>(failer(), options_, seed_++);
  platform::File& d = *df;
  io->attach(0, std::move(df), path);
  io->set_read_only(ro);

  const std::string lpath = path_of(log_file_name(f.def.file_name));
  std::unique_ptr<platform::File> lf;
  if (fs.exists(lpath)) lf = fs.open(lpath, ro ? platform::OpenMode::ReadOnly : platform::OpenMode::ReadWrite, err);
  else if (!ro) lf = fs.create(lpath, err);
  if (!lf && !ro) return err.code ? err.code : 5;
  if (lf) io->attach_log(std::move(lf), lpath);

  // The key files that exist take part in the log's replay even when they are not checked.
  std::vector<KeyTree> trees;
  std::vector<int> key_codes(f.def.keys.size(), 0);
  std::vector<std::int64_t> key_sizes(f.def.keys.size(), 0);
  for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
    const std::string kpath = path_of(key_file_name(f.def.file_name, int(k)));
    trees.emplace_back(*io, failer(), int(k) + 1, kpath);
    if (!fs.exists(kpath)) {
      key_codes[k] = 46;
      continue;
    }
    auto kf = fs.open(kpath, ro ? platform::OpenMode::ReadOnly : platform::OpenMode::ReadWrite, err);
    if (!kf) {
      key_codes[k] = err.code ? err.code : 5;
      continue;
    }
    io->attach(int(k) + 1, std::move(kf), kpath);
  }

  if (!d.lock(kLockByte, 1, !ro, true)) return d.last_error().code ? d.last_error().code : 5;
  struct Unlock {
    platform::File& d;
    ~Unlock() { d.unlock(kLockByte, 1); }
  } unlock{d};
  // Sharing modes as locks on the sharers byte: every sharing station keeps a read lock there, a
  // station that opened the file alone a write lock. The first opener replays the whole log.
  bool first = false;
  if (!ro) {
    first = d.lock(kSharersByte, 1, true, false);
    if (exclusive && !first) return 5;
    if (!exclusive && !first && !d.lock(kSharersByte, 1, false, false)) return 5;
    if (!exclusive && first && !d.lock(kSharersByte, 1, false, false)) return 5;
  } else if (!d.lock(kSharersByte, 1, false, false)) {
    return 5;
  }
  DataHeader h;
  if (!io->begin(h, first)) return 36;
  const std::int64_t size = d.size();
  if (size < 0) return d.last_error().code;
  if (std::uint64_t(size) < h.file_size()) return 36;
  if (!matches(h, f.def)) return 27;

  if (check_keys) {
    for (std::size_t k = 0; k < f.def.keys.size(); ++k)
      if (key_codes[k] != 0) return key_codes[k];
    const DataHeader want = new_header(f.def, 0, 0);
    for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
      KeyTree& t = trees[k];
      if (!t.load()) return 38;
      const KeyHeader& kh = t.header();
      const std::int64_t ksize = io->file(int(k) + 1).size();
      if (kh.key_number != k + 1 || kh.entry_length != std::uint32_t(f.def.keys[k].length + 4) ||
          std::memcmp(kh.definition.data(), want.definition.data() + kDefinitionBytes * k, kDefinitionBytes) != 0 ||
          ksize < std::int64_t(kh.pages) * kPageSize)
        return 38;
      // Key files of an earlier file of the same name (a CREATE cut short) are rebuilt.
      if (kh.file_id != h.file_id) return 46;
    }
  }
  f.io_ = std::move(io);
  f.trees_ = std::move(trees);
  f.h_ = h;
  f.state_ = exclusive ? OpenState::Exclusive : OpenState::Shared;
  f.open_name_ = path;
  f.current_ = 0;
  f.current_keys_.clear();
  f.pos_ = {};
  f.eof_ = f.bof_ = true;
  f.held_ = 0;
  if (exclusive && h.mark != 0) FileOp clear(*this, f, true);
  if (h.slots > h.deleted) f.eof_ = f.bof_ = false;
  return ro ? 67 : 0;
}

void Station::close_files(RecordFile& f) {
  f.io_.reset();
  f.trees_.clear();
  f.state_ = OpenState::Closed;
  f.current_ = 0;
  f.current_keys_.clear();
  f.pos_ = {};
  f.eof_ = f.bof_ = true;
  f.held_ = 0;
  f.hold_request_ = false;
}

void Station::SHARE(RecordFile& f) {
  set_error(0);
  check(f, "ERROR IN SHARE");
  if (f.is_open()) return set_error(51);
  set_error(open_file(f, false, true));
}

void Station::OPEN(RecordFile& f) {
  set_error(0);
  check(f, "ERROR IN OPEN");
  if (f.is_open()) return set_error(51);
  set_error(open_file(f, true, true));
}

void Station::CLOSE(RecordFile& f) {
  set_error(0);
  check(f, "ERROR IN CLOSE");
  if (!f.is_open()) return set_error(37);
  if (f.held_ != 0 && !f.io_->read_only() && f.held_ <= f.h_.slots + 1) {
    FileOp op(*this, f);
    if (f.held_ <= op.h.slots) {
      FileOp::Slot sl = op.read_slot(f.held_);
      if (op.mine(sl)) {
        sl.status &= std::uint8_t(~kHeld);
        op.write_slot(f.held_, sl);
        op.commit();
      }
    }
  }
  close_files(f);
}

std::string Station::NAME(RecordFile& f) {
  check(f, "ERROR IN NAME");
  return f.is_open() ? f.open_name_ : std::string(f.def.file_name);
}

void Station::CREATE(RecordFile& f) {
  set_error(0);
  check(f, "ERROR IN CREATE");
  if (!f.def.create) return set_error(54);
  if (f.is_open()) CLOSE(f), set_error(0);
  platform::FileSystem& fs = host_.files();
  const std::string path = path_of(f.def.file_name);
  platform::OsError err;
  // Replacing a file that another station has open would leave it working on a file that no longer
  // has a name.
  if (fs.exists(path)) {
    if (auto old = fs.open(path, platform::OpenMode::ReadWriteOrReadOnly, err);
        old && (old->is_locked_by_other(kSharersByte, 1, true) || old->is_locked_by_other(kLockByte, 1, true)))
      return set_error(5);
  }
  std::mt19937_64 rng(seed_++);
  const std::uint64_t file_id = rng();
  const std::uint32_t salt = std::uint32_t(rng()) | 1;
  const DataHeader h = new_header(f.def, file_id, salt);

  struct Part {
    std::string final_name, temp;
    Bytes image;
  };
  std::vector<Part> parts;
  for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
    KeyHeader kh;
    kh.key_number = std::uint32_t(k + 1);
    kh.entry_length = std::uint32_t(f.def.keys[k].length + 4);
    kh.file_id = file_id;
    std::memcpy(kh.definition.data(), h.definition.data() + kDefinitionBytes * k, kDefinitionBytes);
    const std::string kp = path_of(key_file_name(f.def.file_name, int(k)));
    parts.push_back({kp, kp + ".TMP", build_key_file_image(kh, {})});
  }
  Bytes log(kLogHeader, 0);
  std::memcpy(log.data(), kLogMagic, 8);
  put32(&log[8], salt);
  const std::string lp = path_of(log_file_name(f.def.file_name));
  parts.push_back({lp, lp + ".TMP", log});
  Bytes hb(kHeaderSize);
  h.write(hb.data());
  parts.push_back({path, path + ".TMP", hb});  // the data file last: it names the others' identity

  auto cleanup = [&] {
    platform::OsError e;
    for (const Part& p : parts) fs.remove(p.temp, e);
  };
  for (const Part& p : parts) {
    auto tf = fs.create(p.temp, err);
    if (!tf) return cleanup(), set_error(err.code ? err.code : 5);
    if (!tf->write_at(p.image.data(), p.image.size(), 0) || (options_.sync && !tf->sync())) {
      const int code = tf->last_error().code ? tf->last_error().code : 5;
      tf.reset();
      return cleanup(), set_error(code);
    }
  }
  for (const Part& p : parts) {
    if (!fs.rename(p.temp, p.final_name, err)) return cleanup(), set_error(err.code ? err.code : 5);
  }
  if (options_.sync && !fs.sync_dir(path)) halt(path, 5);
}

void Station::BUILD(RecordFile& f) {
  set_error(0);
  check(f, "ERROR IN BUILD");
  if (f.state_ == OpenState::Shared) halt(NAME(f), 63);
  if (!f.is_open()) {
    const int code = open_file(f, true, false);
    if (code != 0) {
      close_files(f);
      halt("ERROR IN BUILD", code);
    }
  }
  if (f.io_->read_only()) halt(NAME(f), 5);
  platform::FileSystem& fs = host_.files();
  FileOp op(*this, f);
  const std::size_t nkeys = f.def.keys.size();
  std::vector<std::vector<std::string>> entries(nkeys);
  for (std::uint32_t n = 1; n <= op.h.slots; ++n) {
    const FileOp::Slot sl = op.read_slot(n);
    if (sl.deleted()) continue;
    for (std::size_t k = 0; k < nkeys; ++k) entries[k].push_back(key_value(f.def, int(k), sl.rec.data()) + be32(n));
  }
  std::vector<std::string> temps;
  for (std::size_t k = 0; k < nkeys; ++k) {
    auto& e = entries[k];
    std::sort(e.begin(), e.end());
    const std::size_t len = std::size_t(f.def.keys[k].length);
    if (!f.def.keys[k].duplicates)
      for (std::size_t i = 1; i < e.size(); ++i)
        if (e[i - 1].compare(0, len, e[i], 0, len) == 0) halt(NAME(f), 40);
    KeyHeader kh;
    kh.key_number = std::uint32_t(k + 1);
    kh.entry_length = std::uint32_t(len + 4);
    kh.file_id = op.h.file_id;
    std::memcpy(kh.definition.data(), op.h.definition.data() + kDefinitionBytes * k, kDefinitionBytes);
    const Bytes image = build_key_file_image(kh, e);
    const std::string kp = path_of(key_file_name(f.def.file_name, int(k)));
    platform::OsError err;
    auto tf = fs.create(kp + ".TMP", err);
    if (!tf) halt(kp, err.code, err);
    if (!tf->write_at(image.data(), image.size(), 0)) halt(kp, tf->last_error().code, tf->last_error());
    if (options_.sync && !tf->sync()) halt(kp, tf->last_error().code, tf->last_error());
    temps.push_back(kp);
  }
  // Nothing in the log may reach the new key files: the header takes a new salt before they get
  // their names.
  for (std::size_t k = 0; k < nkeys; ++k) ++op.h.key_changes[k];
  f.io_->checkpoint(op.h);
  for (std::size_t k = 0; k < nkeys; ++k) {
    platform::OsError err;
    if (!fs.rename(temps[k] + ".TMP", temps[k], err)) halt(temps[k], err.code, err);
    auto kf = fs.open(temps[k], platform::OpenMode::ReadWrite, err);
    if (!kf) halt(temps[k], err.code, err);
    f.io_->attach(int(k) + 1, std::move(kf), temps[k]);
  }
  if (options_.sync && !fs.sync_dir(NAME(f))) halt(NAME(f), 5);
  f.io_->drop_cache();
  f.pos_ = {};
}

void Station::SET(RecordFile& f) {
  set_error(0);
  check(f, "ERROR IN SET");
  ensure_open(f, "ERROR IN SET");
  f.pos_ = {};
  f.pos_.chosen = true;
  f.pos_.key = -1;
  update_flags(f);
}

void Station::SET(KeyRef k) {
  set_error(0);
  const int key = check_key(k, "ERROR IN SET");
  RecordFile& f = *k.file;
  ensure_open(f, "ERROR IN SET");
  f.pos_ = {};
  f.pos_.chosen = true;
  f.pos_.key = key;
  update_flags(f);
}

void Station::SET(KeyRef k, KeyRef again) { SET(k, again, -1); }

void Station::SET(KeyRef k, KeyRef again, std::int64_t record) {
  set_error(0);
  const int key = check_key(k, "ERROR IN SET");
  if (check_key(again, "ERROR IN SET") != key || again.file != k.file) halt("ERROR IN SET", 56);
  RecordFile& f = *k.file;
  ensure_open(f, "ERROR IN SET");
  const std::string v = key_value(f.def, key, f.data());
  const std::string target = v + be32(record < 0 ? 0 : clamp_record(record));
  RecordFile::Position p;
  p.chosen = true;
  p.key = key;
  p.whole = false;
  {
    FileOp op(*this, f);
    KeyTree& t = op.tree(key);
    const KeyTree::Cursor c = t.seek_ge(target);
    const std::string e = c.valid() ? t.entry(c) : std::string();
    // Without a record number an equal value is enough for PREVIOUS to read the entry itself.
    const bool equal = c.valid() && (record < 0 ? e.compare(0, v.size(), v) == 0 : e == target);
    if (equal) {
      p.at = e, p.next_incl = p.prev_incl = true, p.hint = c, p.hint_changes = op.h.key_changes[std::size_t(key)];
    } else {
      p.at = target, p.next_incl = true, p.prev_incl = false;
    }
  }
  f.pos_ = p;
  update_flags(f);
}

void Station::update_flags(RecordFile& f) {
  FileOp op(*this, f);
  const auto& p = f.pos_;
  const bool hint_ok = p.key >= 0 && p.hint.valid() && p.hint_changes == op.h.key_changes[std::size_t(p.key)];
  f.eof_ = !find_target(f, op, +1, p.at, p.whole, p.next_incl, p.prev_incl, p.key, p.hint, hint_ok);
  f.bof_ = !find_target(f, op, -1, p.at, p.whole, p.next_incl, p.prev_incl, p.key, p.hint, hint_ok);
}

void Station::NEXT(RecordFile& f) {
  check(f, "ERROR IN NEXT");
  read_step(f, +1, 0, "ERROR IN NEXT");
}

void Station::PREVIOUS(RecordFile& f) {
  check(f, "ERROR IN PREVIOUS");
  read_step(f, -1, 0, "ERROR IN PREVIOUS");
}

void Station::GET(RecordFile& f, std::int64_t record) {
  check(f, "ERROR FROM GET");
  read_step(f, 0, record, "ERROR FROM GET");
}

void Station::read_step(RecordFile& f, int dir, std::int64_t record, const char* op_text) {
  set_error(0);
  const bool hold = f.hold_request_;
  const int timeout = f.hold_timeout_;
  f.hold_request_ = false;
  if (dir != 0 && (!f.is_open() || !f.pos_.chosen)) {
    if (f.is_open()) f.eof_ = f.bof_ = true;
    return set_error(33);
  }
  if (dir == 0) ensure_open(f, op_text);
  platform::Clock& clock = host_.clock();
  const std::int64_t start = clock.ticks();
  std::int64_t break_start = start;
  int looks = 0;
  for (;;) {
    FileOp op(*this, f);
    // The record held before is released first.
    if (f.held_ != 0) {
      if (f.held_ <= op.h.slots && !f.io_->read_only()) {
        FileOp::Slot sl = op.read_slot(f.held_);
        if (op.mine(sl)) {
          sl.status &= std::uint8_t(~kHeld);
          op.write_slot(f.held_, sl);
        }
      }
      f.held_ = 0;
    }
    const auto& p = f.pos_;
    const bool hint_ok = p.key >= 0 && p.hint.valid() && p.hint_changes == op.h.key_changes[std::size_t(p.key)];
    std::optional<Target> t;
    std::uint32_t n = 0;
    if (dir == 0) {
      if (record >= 1 && record <= std::int64_t(op.h.slots) && !op.read_slot(std::uint32_t(record)).deleted())
        n = std::uint32_t(record);
    } else {
      t = find_target(f, op, dir, p.at, p.whole, p.next_incl, p.prev_incl, p.key, p.hint, hint_ok);
      if (t) n = record_of(t->entry);
    }
    if (n == 0) {
      if (op.dirty()) op.commit();
      if (dir == 0) {
        f.current_ = 0;
        f.current_keys_.clear();
        return set_error(35);
      }
      (dir > 0 ? f.eof_ : f.bof_) = true;
      return set_error(33);
    }
    FileOp::Slot sl = op.read_slot(n);
    if (sl.deleted()) halt(f.io_->name(p.key + 1), 38);  // a key entry for a deleted record
    if (hold && op.other(sl) && !f.io_->read_only()) {
      if (op.dirty()) op.commit();
      ++looks;
      const std::int64_t now = clock.ticks();
      const std::int64_t tenths = (now - start) * 100 / 182;
      if (timeout >= 0 && (timeout == 0 ? looks >= 2 : tenths >= std::int64_t(timeout) * 10)) return set_error(43);
      if (holdbreak_tenths_ > 0 && (now - break_start) * 100 / 182 >= holdbreak_tenths_) {
        // The other station's hold has lasted the stale-hold interval: taken as abandoned.
        sl.status &= std::uint8_t(~kHeld);
        op.write_slot(n, sl);
        op.commit();
        break_start = now;
        continue;
      }
      host_.ctrl_break_check();
      clock.sleep_ms(kWaitStepMs);
      continue;
    }
    if (hold && !f.io_->read_only()) {
      sl.status |= kHeld;
      sl.pid = pid_;
      sl.nonce = nonce_;
      op.write_slot(n, sl);
      f.held_ = n;
    }
    if (op.dirty()) op.commit();
    std::memcpy(f.data(), sl.rec.data(), f.buffer.size());
    f.current_ = n;
    f.current_keys_.clear();
    for (std::size_t k = 0; k < f.def.keys.size(); ++k) f.current_keys_.push_back(key_value(f.def, int(k), f.data()));
    if (dir != 0) {
      auto& q = f.pos_;
      q.whole = false;
      q.at = t->entry;
      q.next_incl = q.prev_incl = false;
      q.hint = t->cursor;
      if (q.key >= 0) q.hint_changes = op.h.key_changes[std::size_t(q.key)];
      f.eof_ = !find_target(f, op, +1, q.at, false, false, false, q.key, q.hint, q.key >= 0);
      f.bof_ = !find_target(f, op, -1, q.at, false, false, false, q.key, q.hint, q.key >= 0);
    }
    return;
  }
}

void Station::SKIP(RecordFile& f, std::int64_t count) {
  set_error(0);
  check(f, "ERROR IN SKIP");
  if (!f.is_open() || !f.pos_.chosen || count == 0) return;
  FileOp op(*this, f);
  auto& p = f.pos_;
  const int dir = count > 0 ? 1 : -1;
  std::int64_t moved = 0;
  for (std::int64_t i = 0; i < (count > 0 ? count : -count); ++i) {
    const bool hint_ok = p.key >= 0 && p.hint.valid() && p.hint_changes == op.h.key_changes[std::size_t(p.key)];
    auto t = find_target(f, op, dir, p.at, p.whole, p.next_incl, p.prev_incl, p.key, p.hint, hint_ok);
    if (!t) {
      // Nothing to move over at all: the position passes the record it is at, so that reading on
      // in the other direction reads that record again.
      if (moved == 0 && !p.whole) (dir < 0 ? p.next_incl : p.prev_incl) = true;
      break;
    }
    p.whole = false;
    p.at = t->entry;
    p.next_incl = p.prev_incl = false;
    p.hint = t->cursor;
    if (p.key >= 0) p.hint_changes = op.h.key_changes[std::size_t(p.key)];
    ++moved;
  }
  const bool hint_ok = p.key >= 0 && p.hint.valid() && p.hint_changes == op.h.key_changes[std::size_t(p.key)];
  f.eof_ = !find_target(f, op, +1, p.at, p.whole, p.next_incl, p.prev_incl, p.key, p.hint, hint_ok);
  f.bof_ = !find_target(f, op, -1, p.at, p.whole, p.next_incl, p.prev_incl, p.key, p.hint, hint_ok);
}

void Station::PUT(RecordFile& f) {
  set_error(0);
  check(f, "ERROR IN PUT");
  if (!f.is_open() || f.current_ == 0) return set_error(33);
  if (writes_refused(f)) return;
  FileOp op(*this, f);
  const std::uint32_t n = f.current_;
  FileOp::Slot sl;
  if (!op.writable_current(f, sl)) return set_error(33);
  const std::size_t nkeys = f.def.keys.size();
  std::vector<std::string> old_keys, new_keys;
  for (std::size_t k = 0; k < nkeys; ++k) {
    old_keys.push_back(key_value(f.def, int(k), sl.rec.data()));
    new_keys.push_back(key_value(f.def, int(k), f.data()));
  }
  for (std::size_t k = 0; k < nkeys; ++k)
    if (!f.def.keys[k].duplicates && old_keys[k] != new_keys[k] && op.has_value(int(k), new_keys[k])) return set_error(40);
  sl.status = 0;
  sl.pid = sl.nonce = 0;
  std::memcpy(sl.rec.data(), f.data(), f.buffer.size());
  op.write_slot(n, sl);
  for (std::size_t k = 0; k < nkeys; ++k) {
    if (old_keys[k] == new_keys[k]) continue;
    KeyTree& t = op.tree(int(k));
    if (!t.erase(old_keys[k] + be32(n))) halt("UNABLE TO DELETE KEY", 38, {});
    if (!t.insert(new_keys[k] + be32(n))) halt(f.io_->name(int(k) + 1), 38);
    ++op.h.key_changes[k];
  }
  op.commit();
  if (f.held_ == n) f.held_ = 0;
  f.current_keys_ = new_keys;
}

void Station::ADD(RecordFile& f) {
  set_error(0);
  check(f, "ERROR IN ADD");
  ensure_open(f, "ERROR IN ADD");
  if (writes_refused(f)) return;
  FileOp op(*this, f);
  const std::size_t nkeys = f.def.keys.size();
  std::vector<std::string> keys;
  for (std::size_t k = 0; k < nkeys; ++k) keys.push_back(key_value(f.def, int(k), f.data()));
  for (std::size_t k = 0; k < nkeys; ++k)
    if (!f.def.keys[k].duplicates && op.has_value(int(k), keys[k])) return set_error(40);
  std::uint32_t n;
  if (f.def.reuse && op.h.free_head != 0) {
    n = op.h.free_head;
    const FileOp::Slot fr = op.read_slot(n);
    if (!fr.deleted() || fr.next_free > op.h.slots || op.h.deleted == 0) halt(f.io_->name(0), 36);
    op.h.free_head = fr.next_free;
    --op.h.deleted;
    if ((op.h.deleted == 0) != (op.h.free_head == 0)) halt(f.io_->name(0), 36);
  } else {
    if (op.h.slots >= 0x7FFFFFFEu) halt(f.io_->name(0), 36);
    n = ++op.h.slots;
  }
  FileOp::Slot sl;
  sl.rec = f.buffer;
  op.write_slot(n, sl);
  for (std::size_t k = 0; k < nkeys; ++k) {
    if (!op.tree(int(k)).insert(keys[k] + be32(n))) halt(f.io_->name(int(k) + 1), 38);
    ++op.h.key_changes[k];
  }
  op.commit();
  f.current_ = n;
  f.current_keys_ = keys;
}

void Station::DELETE(RecordFile& f) {
  set_error(0);
  check(f, "ERROR IN DELETE");
  if (!f.is_open() || f.current_ == 0) return set_error(33);
  if (writes_refused(f)) return;
  FileOp op(*this, f);
  const std::uint32_t n = f.current_;
  FileOp::Slot sl;
  if (!op.writable_current(f, sl)) return set_error(33);
  for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
    if (!op.tree(int(k)).erase(key_value(f.def, int(k), sl.rec.data()) + be32(n))) halt("UNABLE TO DELETE KEY", 38);
    ++op.h.key_changes[k];
  }
  sl.status = kDeleted;
  sl.pid = sl.nonce = 0;
  sl.next_free = op.h.free_head;
  op.write_slot(n, sl);
  op.h.free_head = n;
  ++op.h.deleted;
  op.commit();
  if (f.held_ == n) f.held_ = 0;
}

void Station::HOLD(RecordFile& f) {
  set_error(0);
  check(f, "ERROR IN HOLD");
  f.hold_request_ = true;
  f.hold_timeout_ = -1;
}

void Station::HOLD(RecordFile& f, double seconds) {
  set_error(0);
  check(f, "ERROR IN HOLD");
  f.hold_request_ = true;
  f.hold_timeout_ = seconds <= 0 ? 0 : int(std::min(std::lround(seconds), 86400l * 365));
}

void Station::RELEASE(RecordFile& f) {
  set_error(0);
  check(f, "ERROR IN RELEASE");
  if (!f.is_open() || f.current_ == 0) return set_error(33);
  if (f.io_->read_only()) {
    f.held_ = 0;
    return;
  }
  FileOp op(*this, f);
  const std::uint32_t n = f.current_;
  if (n > op.h.slots) return set_error(33);
  FileOp::Slot sl = op.read_slot(n);
  if (op.other(sl)) return set_error(33);
  if (op.mine(sl)) {
    sl.status &= std::uint8_t(~kHeld);
    op.write_slot(n, sl);
    op.commit();
  }
  if (f.held_ == n) f.held_ = 0;
}

int Station::DUPLICATE(KeyRef k) {
  set_error(0);
  const int key = check_key(k, "ERROR IN DUPLICATE");
  RecordFile& f = *k.file;
  ensure_open(f, "ERROR IN DUPLICATE");
  if (f.def.keys[std::size_t(key)].duplicates) return 0;
  const std::string v = key_value(f.def, key, f.data());
  if (f.current_ != 0 && std::size_t(key) < f.current_keys_.size() && f.current_keys_[std::size_t(key)] == v) return 0;
  FileOp op(*this, f);
  return op.has_value(key, v) ? 1 : 0;
}

void Station::HOLDBREAK(double seconds) {
  set_error(0);
  holdbreak_tenths_ = std::max(1, int(std::min(std::lround(seconds * 10), 864000l * 365)));
}

}  // namespace data
