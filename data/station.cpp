// The store's operations over one station's three record files: reading in order and by record
// number, writing, holds.
#include "data/station.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "data/file_op.h"

namespace data {

RecordFile::RecordFile(Station& station, const FileDef& d, int index)
    : def(d), buffer(std::size_t(d.record_length)), station_(station), index_(index) {
  clear_record(def, buffer.data(), 0);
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

std::string Station::path_of(std::string_view name) const { return path_in(folder_, name); }

void Station::halt(const std::string& subject, Err err, platform::OsError os,
                   const std::source_location& where) {
  // What a read without the lock found wrong, the same read under the lock finds (and halts on)
  // or not: only the locked path halts.
  if (unlocked_read_) throw ReadConflict{};
  HaltReport r = make_halt_report(host_.clock(), subject, code(err), os.code, os.err == kSharingErr, where);
  if (os.err > 0) r.os_message = platform::os_error_text(os.err);
  if (options_.dump) host_.files().append_text(path_of(kDumpFile), r.text());
  // The halt window waits for a key: other stations must not wait for this one meanwhile. What
  // this operation committed to the log, the next station completes.
  for (auto& f : files_) {
    if (!f->io_ || !f->io_->attached(0)) continue;
    f->io_->discard();
    f->io_->file(0).unlock(kLockByte, 1);
  }
  host_.halt(r);
  std::abort();  // a host whose halt returns
}

RecordFile& Station::check(RecordFile& f, const char* op) {
  for (auto& p : files_)
    if (p.get() == &f) return f;
  halt(op, Err::FileNotOpen);
}

int Station::check_key(KeyRef k, const char* op) {
  if (k.file == nullptr) halt(op, Err::KeyAndFileMismatch);
  check(*k.file, op);
  if (k.key < 0 || k.key >= int(k.file->def.keys.size())) halt(op, Err::KeyAndFileMismatch);
  return k.key;
}

void Station::ensure_open(RecordFile& f, const char* op) {
  if (f.is_open()) return;
  const Err code = open_file(f, false, true);
  if (code != Err::None && code != Err::FileOpenedReadOnly) halt(op, code);
}

template <class Body>
void Station::read_op(RecordFile& f, Body&& body) {
  constexpr int kTries = 3;
  for (int i = 0; i < kTries && f.io_->mapping(); ++i) {
    auto& sv = f.saved_;
    sv.buffer = f.buffer, sv.current = f.current_, sv.image = f.current_image_, sv.pos = f.pos_;
    sv.eof = f.eof_, sv.bof = f.bof_;
    const int error = error_;
    try {
      unlocked_read_ = true;
      FileOp op(*this, f, FileOp::Unlocked{});
      if (!op.ok()) {
        unlocked_read_ = false;
        break;  // a station writes: the lock waits for it
      }
      body(op);
      op.validate();
      unlocked_read_ = false;
      return;
    } catch (const ReadConflict&) {
      unlocked_read_ = false;
      f.buffer.swap(sv.buffer), f.current_ = sv.current, f.current_image_.swap(sv.image);
      f.pos_ = sv.pos, f.eof_ = sv.eof, f.bof_ = sv.bof;
      error_ = error;
    }
  }
  FileOp op(*this, f);
  body(op);
}

bool Station::writes_refused(RecordFile& f) {
  if (!f.io_->read_only()) return false;
  set_error(Err::AccessDenied);
  return true;
}

void Station::SET(RecordFile& f) {
  set_error(Err::None);
  check(f, "ERROR IN SET");
  ensure_open(f, "ERROR IN SET");
  count_step(f, false);
  f.pos_ = {};
  f.pos_.chosen = true;
  f.pos_.key = -1;
  update_flags(f);
}

void Station::SET(KeyRef k) {
  set_error(Err::None);
  const int key = check_key(k, "ERROR IN SET");
  RecordFile& f = *k.file;
  ensure_open(f, "ERROR IN SET");
  count_step(f, false);
  f.pos_ = {};
  f.pos_.chosen = true;
  f.pos_.key = key;
  update_flags(f);
}

void Station::SET(KeyRef k, KeyRef again) { set_by_value(k, again, 0, false); }

void Station::SET(KeyRef k, KeyRef again, std::int64_t record) { set_by_value(k, again, record, true); }

void Station::set_by_value(KeyRef k, KeyRef again, std::int64_t record, bool with_record) {
  set_error(Err::None);
  const int key = check_key(k, "ERROR IN SET");
  if (check_key(again, "ERROR IN SET") != key || again.file != k.file)
    halt("ERROR IN SET", Err::KeyAndFileMismatch);
  RecordFile& f = *k.file;
  ensure_open(f, "ERROR IN SET");
  count_step(f, false);
  const std::string v = key_value(f.def, key, f.data());
  const std::string target = v + be32(clamp_record(record));
  RecordFile::Position p;
  p.chosen = true;
  p.key = key;
  p.whole = false;
  // A SET that met the disk (its walk took longer than pages in memory ever take) asks at once for
  // the records that the entries from its position name, and for the next leaf where its own ends
  // first: NEXT reads them in turn, and a cold disk serves them side by side when asked for them
  // together. A SET that found its pages in memory asks for nothing (no system call).
  constexpr int kReadSoon = 16;         // a screenful of a browse table
  constexpr std::int64_t kDiskUs = 20;  // longer than any walk of pages in memory
  platform::Clock& clock = host_.clock();
  const std::int64_t start_us = f.io_->reads_by_page() ? clock.now_us() : -1;
  read_op(f, [&](FileOp& op) {
    KeyTree& t = op.tree(key);
    const KeyTree::Cursor c = t.seek_ge(target);
    if (start_us >= 0 && clock.now_us() - start_us >= kDiskUs) {
      const std::uint32_t leaf = t.following(c, kReadSoon, f.soon_);
      for (const std::uint32_t n : f.soon_)
        if (n >= 1 && n <= op.h.slots) f.io_->read_soon(0, op.h.slot_offset(n), op.h.slot_size);
      if (leaf != 0) f.io_->read_soon(key + 1, std::uint64_t(leaf) * format::kPageSize, format::kPageSize);
    }
    const std::string e = c.valid() ? t.entry(c) : std::string();
    // Without a record number an equal value is enough for PREVIOUS to read the entry itself.
    const bool equal = c.valid() && (with_record ? e == target : e.compare(0, v.size(), v) == 0);
    if (equal) {
      p.at = e, p.next_incl = p.prev_incl = true, p.hint = c,
      p.hint_changes = op.h.key_changes[std::size_t(key)];
    } else {
      p.at = target, p.next_incl = true, p.prev_incl = false;
    }
    f.pos_ = p;
    op.update_flags();
  });
}

void Station::count_step(RecordFile& f, bool step) {
  constexpr int kScanSteps = 64;  // more than a screenful of a browse table
  if (step) {
    if (++f.steps_ == kScanSteps) f.io_->stream(true);
    return;
  }
  if (f.steps_ >= kScanSteps) f.io_->stream(false);
  f.steps_ = 0;
}

void Station::update_flags(RecordFile& f) {
  read_op(f, [](FileOp& op) { op.update_flags(); });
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
  set_error(Err::None);
  const bool hold = f.hold_request_;
  const int timeout = f.hold_timeout_;
  f.hold_request_ = false;
  if (dir != 0 && (!f.is_open() || !f.pos_.chosen)) {
    if (f.is_open()) (dir > 0 ? f.eof_ : f.bof_) = true;
    return set_error(Err::RecordNotAvailable);
  }
  if (dir == 0) ensure_open(f, op_text);
  count_step(f, dir != 0);
  // One look at the record: true when done, false when it is held elsewhere and this station
  // waits for it (the lock let go) before it looks again.
  platform::Clock& clock = host_.clock();
  std::int64_t start = 0, start_ms = 0, break_start = 0;  // the clock is read only once a wait starts
  int looks = 0;
  int pause_us = kWaitFirstUs;  // short at first: a hold between GET and PUT lasts microseconds
  std::optional<FileOp> lock;
  auto look = [&](FileOp& op) {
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
    const FileOp::Target* t = nullptr;
    std::uint32_t n = 0;
    FileOp::Slot sl;
    // The record's room is the file's, lent for this look.
    sl.rec.swap(f.slot_rec_);
    struct GiveBack {
      std::vector<std::uint8_t>&a, &b;
      ~GiveBack() { a.swap(b); }
    } give_back{f.slot_rec_, sl.rec};
    if (dir == 0) {
      if (record >= 1 && record <= std::int64_t(op.h.slots)) {
        op.read_slot(std::uint32_t(record), sl);
        if (!sl.deleted()) n = std::uint32_t(record);
      }
    } else {
      t = op.target(dir);
      if (t) n = record_of(t->entry);
    }
    if (n == 0) {
      if (op.dirty()) op.commit_holds();
      if (dir == 0) {
        f.current_ = 0;
        f.current_image_.clear();
        set_error(Err::RecordNotFound);
        return true;
      }
      (dir > 0 ? f.eof_ : f.bof_) = true;
      set_error(Err::RecordNotAvailable);
      return true;
    }
    if (dir != 0) op.read_slot(n, sl);
    if (sl.deleted()) halt(f.io_->name(p.key + 1), Err::InvalidKeyFile);  // a key entry for a deleted record
    if (hold && op.other(sl) && !f.io_->read_only()) {
      if (op.dirty()) op.commit_holds();
      const std::int64_t now = clock.ticks();
      if (looks++ == 0) start = break_start = now, start_ms = clock.now_ms();
      const std::int64_t tenths = platform::Clock::tenths_of_ticks(now - start);
      if (timeout >= 0 && (timeout == 0 ? looks >= 2 : tenths >= std::int64_t(timeout) * 10)) {
        set_error(Err::RecordAlreadyHeld);
        return true;
      }
      if (holdbreak_tenths_ > 0 && platform::Clock::tenths_of_ticks(now - break_start) >= holdbreak_tenths_) {
        // The other station's hold has lasted the stale-hold interval: taken as abandoned.
        sl.status &= std::uint8_t(~kHeld);
        op.write_slot(n, sl);
        op.commit();
        break_start = now;
        return false;
      }
      lock.reset();  // nothing stays locked while this station waits
      host_.ctrl_break_check();
      if (pause_us < kWaitStepMs * 1000) {
        clock.sleep_us(pause_us);
        pause_us *= 2;
      } else {
        // Long waits look on a fixed grid from the start of the wait.
        clock.sleep_ms(kWaitStepMs - int((clock.now_ms() - start_ms) % kWaitStepMs));
      }
      return false;
    }
    if (hold && !f.io_->read_only()) {
      sl.status |= kHeld;
      sl.pid = pid_;
      sl.nonce = nonce_;
      op.write_slot(n, sl);
      f.held_ = n;
    }
    if (op.dirty()) op.commit_holds();
    std::memcpy(f.data(), sl.rec.data(), f.buffer.size());
    f.current_ = n;
    f.current_image_.assign(f.buffer.begin(), f.buffer.end());
    if (dir != 0) {
      op.move_to(*t);
      op.update_flags();
    }
    return true;
  };
  // Without a hold to take or to let go, the look writes nothing.
  if (!hold && f.held_ == 0) return read_op(f, [&](FileOp& op) { look(op); });
  while (!look(lock.emplace(*this, f))) {
  }
}

void Station::SKIP(RecordFile& f, std::int64_t count) {
  set_error(Err::None);
  check(f, "ERROR IN SKIP");
  if (!f.is_open() || !f.pos_.chosen || count == 0) return;
  read_op(f, [&](FileOp& op) {
    auto& p = f.pos_;
    const int dir = count > 0 ? 1 : -1;
    std::int64_t moved = 0;
    for (std::int64_t i = 0; i < (count > 0 ? count : -count); ++i) {
      auto t = op.target(dir);
      if (!t) {
        // Nothing to move over at all: the position passes the record it is at, so that reading on
        // in the other direction reads that record again.
        if (moved == 0 && !p.whole) (dir < 0 ? p.next_incl : p.prev_incl) = true;
        break;
      }
      op.move_to(*t);
      ++moved;
    }
    op.update_flags();
  });
}

void Station::PUT(RecordFile& f) {
  set_error(Err::None);
  check(f, "ERROR IN PUT");
  if (!f.is_open() || f.current_ == 0) return set_error(Err::RecordNotAvailable);
  if (writes_refused(f)) return;
  FileOp op(*this, f);
  const std::uint32_t n = f.current_;
  FileOp::Slot sl;
  if (!op.writable_current(f, sl)) return set_error(Err::RecordNotAvailable);
  const std::size_t nkeys = f.def.keys.size();
  std::vector<std::string> old_keys, new_keys;
  for (std::size_t k = 0; k < nkeys; ++k) {
    old_keys.push_back(key_value(f.def, int(k), sl.rec.data()));
    new_keys.push_back(key_value(f.def, int(k), f.data()));
  }
  for (std::size_t k = 0; k < nkeys; ++k)
    if (!f.def.keys[k].duplicates && old_keys[k] != new_keys[k] && op.has_value(int(k), new_keys[k]))
      return set_error(Err::CreatesDuplicateKey);
  sl.status = 0;
  sl.pid = sl.nonce = 0;
  std::memcpy(sl.rec.data(), f.data(), f.buffer.size());
  op.write_slot(n, sl);
  for (std::size_t k = 0; k < nkeys; ++k) {
    if (old_keys[k] == new_keys[k]) continue;
    KeyTree& t = op.tree(int(k));
    if (!t.erase(old_keys[k] + be32(n))) halt("UNABLE TO DELETE KEY", Err::InvalidKeyFile);
    if (!t.insert(new_keys[k] + be32(n))) halt(f.io_->name(int(k) + 1), Err::InvalidKeyFile);
    ++op.h.key_changes[k];
  }
  op.commit();
  if (f.held_ == n) f.held_ = 0;
  f.current_image_ = f.buffer;
}

void Station::ADD(RecordFile& f) {
  set_error(Err::None);
  check(f, "ERROR IN ADD");
  ensure_open(f, "ERROR IN ADD");
  if (writes_refused(f)) return;
  FileOp op(*this, f);
  const std::size_t nkeys = f.def.keys.size();
  std::vector<std::string> keys;
  for (std::size_t k = 0; k < nkeys; ++k) keys.push_back(key_value(f.def, int(k), f.data()));
  for (std::size_t k = 0; k < nkeys; ++k)
    if (!f.def.keys[k].duplicates && op.has_value(int(k), keys[k]))
      return set_error(Err::CreatesDuplicateKey);
  std::uint32_t n;
  if (f.def.reuse && op.h.free_head != 0) {
    n = op.h.free_head;
    const FileOp::Slot fr = op.read_slot(n);
    if (!fr.deleted() || fr.next_free > op.h.slots || op.h.deleted == 0)
      halt(f.io_->name(0), Err::InvalidDataFile);
    op.h.free_head = fr.next_free;
    --op.h.deleted;
    if ((op.h.deleted == 0) != (op.h.free_head == 0)) halt(f.io_->name(0), Err::InvalidDataFile);
  } else {
    if (op.h.slots >= 0x7FFFFFFEu) halt(f.io_->name(0), Err::InvalidDataFile);
    n = ++op.h.slots;
  }
  FileOp::Slot sl;
  sl.rec = f.buffer;
  op.write_slot(n, sl);
  for (std::size_t k = 0; k < nkeys; ++k) {
    if (!op.tree(int(k)).insert(keys[k] + be32(n))) halt(f.io_->name(int(k) + 1), Err::InvalidKeyFile);
    ++op.h.key_changes[k];
  }
  op.commit();
  f.current_ = n;
  f.current_image_ = f.buffer;
}

void Station::DELETE(RecordFile& f) {
  set_error(Err::None);
  check(f, "ERROR IN DELETE");
  if (!f.is_open() || f.current_ == 0) return set_error(Err::RecordNotAvailable);
  if (writes_refused(f)) return;
  FileOp op(*this, f);
  const std::uint32_t n = f.current_;
  FileOp::Slot sl;
  if (!op.writable_current(f, sl)) return set_error(Err::RecordNotAvailable);
  for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
    if (!op.tree(int(k)).erase(key_value(f.def, int(k), sl.rec.data()) + be32(n)))
      halt("UNABLE TO DELETE KEY", Err::InvalidKeyFile);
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
  set_error(Err::None);
  check(f, "ERROR IN HOLD");
  f.hold_request_ = true;
  f.hold_timeout_ = -1;
}

void Station::HOLD(RecordFile& f, double seconds) {
  set_error(Err::None);
  check(f, "ERROR IN HOLD");
  f.hold_request_ = true;
  f.hold_timeout_ = seconds <= 0 ? 0 : int(std::min(std::lround(seconds), 86400l * 365));
}

void Station::RELEASE(RecordFile& f) {
  set_error(Err::None);
  check(f, "ERROR IN RELEASE");
  if (!f.is_open() || f.current_ == 0) return set_error(Err::RecordNotAvailable);
  if (f.io_->read_only()) {
    f.held_ = 0;
    return;
  }
  FileOp op(*this, f);
  const std::uint32_t n = f.current_;
  if (n > op.h.slots) return set_error(Err::RecordNotAvailable);
  FileOp::Slot sl = op.read_slot(n);
  if (op.other(sl)) return set_error(Err::RecordNotAvailable);
  if (op.mine(sl)) {
    sl.status &= std::uint8_t(~kHeld);
    op.write_slot(n, sl);
    op.commit_holds();
  }
  if (f.held_ == n) f.held_ = 0;
}

int Station::DUPLICATE(KeyRef k) {
  set_error(Err::None);
  const int key = check_key(k, "ERROR IN DUPLICATE");
  RecordFile& f = *k.file;
  ensure_open(f, "ERROR IN DUPLICATE");
  if (f.def.keys[std::size_t(key)].duplicates) return 0;
  const std::string v = key_value(f.def, key, f.data());
  if (f.current_ != 0 && f.current_image_.size() == f.buffer.size() &&
      key_value(f.def, key, f.current_image_.data()) == v)
    return 0;
  bool found = false;
  read_op(f, [&](FileOp& op) { found = op.has_value(key, v); });
  return found ? 1 : 0;
}

void Station::HOLDBREAK(double seconds) {
  set_error(Err::None);
  holdbreak_tenths_ = std::max(1, int(std::min(std::lround(seconds * 10), 864000l * 365)));
}

}  // namespace data
