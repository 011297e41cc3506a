// One operation on an open record file, under the file lock, and the small helpers of the store's
// sources. Internal to data/.
#pragma once

#include <cstring>
#include <optional>
#include <string>

#include "data/station.h"

namespace data {

using namespace format;  // the store's sources speak the layout's names

inline constexpr int kWaitFirstUs = 50;   // first pause between two looks at a held record,
inline constexpr int kWaitStepMs = 50;    // doubled up to this
inline constexpr int kMarkWaitMs = 1000;  // pause between two looks at another station's whole-file mark
inline constexpr int kSharingErr = -1;    // OsError::err of a refused sharing mode

inline std::string be32(std::uint32_t v) {
  std::string s(4, '\0');
  put32be(reinterpret_cast<std::uint8_t*>(s.data()), v);
  return s;
}
inline std::uint32_t record_of(const std::string& entry) {
  return get32be(reinterpret_cast<const std::uint8_t*>(entry.data() + entry.size() - 4));
}
// The code of an operating system's failure; `otherwise` when it left none.
inline Err os_code(const platform::OsError& e, Err otherwise = Err::AccessDenied) {
  return e.code != 0 ? Err(e.code) : otherwise;
}
inline std::uint32_t clamp_record(std::int64_t n) {
  return n <= 0 ? 0u : n >= 0xFFFFFFFFll ? 0xFFFFFFFFu : std::uint32_t(n);
}

// One operation on an open file: the file lock from construction to destruction, the header
// re-read (and the log replayed) under it, buffered writes committed by commit() or dropped.
class FileOp {
 public:
  struct Slot : SlotHead {
    Bytes rec;
  };

  FileOp(Station& s, RecordFile& f, bool clear_mark = false) : s_(s), f_(f), io_(*f.io_), h(f.h_) {
    platform::File& df = io_.file(0);
    if (!df.lock(kLockByte, 1, !io_.read_only(), true, io_.flushing_hint()))
      s_.halt(io_.name(0), df.last_error());
    start();
    // Another station's whole-file mark: wait (OPEN clears it at once).
    if (h.mark != 0) {
      const std::int64_t t0 = s_.host_.clock().ticks();
      std::uint64_t seen = h.changes;
      std::int64_t since = t0;
      while (h.mark != 0 && !clear_mark) {
        const std::int64_t now = s_.host_.clock().ticks();
        if (h.changes != seen) seen = h.changes, since = now;
        if (s_.holdbreak_tenths_ > 0 && platform::Clock::tenths_of_ticks(now - since) >= s_.holdbreak_tenths_)
          break;
        df.unlock(kLockByte, 1);
        s_.host_.ctrl_break_check();
        s_.host_.clock().sleep_ms(kMarkWaitMs);
        if (!df.lock(kLockByte, 1, !io_.read_only(), true, io_.flushing_hint()))
          s_.halt(io_.name(0), df.last_error());
        start();
      }
      if (h.mark != 0 && !io_.read_only()) {
        h.mark = 0;
        commit();
      }
    }
  }
  // A read without the file lock (see PageIo::begin_optimistic): usable only when ok().
  struct Unlocked {};
  FileOp(Station& s, RecordFile& f, Unlocked) : s_(s), f_(f), io_(*f.io_), h(f.h_), unlocked_(true) {
    ok_ = io_.begin_optimistic(h);
  }
  bool ok() const { return ok_; }
  // A read without the lock stands only if no station wrote meanwhile: checked after everything
  // it took from the files is copied out (PageIo::validate), before any of it is used.
  void validate() const {
    if (unlocked_) io_.validate();
  }
  ~FileOp() {
    io_.discard();
    if (unlocked_)
      io_.end_optimistic();
    else
      io_.file(0).unlock(kLockByte, 1);
  }

  void start() {
    if (!io_.begin(h)) s_.halt(io_.name(0), Err::InvalidDataFile);
    loaded_ = 0;
  }

  KeyTree& tree(int k) {
    KeyTree& t = f_.trees_[std::size_t(k)];
    if (!(loaded_ & (1u << k))) {
      if (!t.load(h.key_changes[std::size_t(k)], h.salt)) s_.halt(io_.name(k + 1), Err::InvalidKeyFile);
      loaded_ |= 1u << k;
    }
    return t;
  }

  Slot read_slot(std::uint32_t n) {
    Slot sl;
    read_slot(n, sl);
    return sl;
  }
  // The same into sl, reusing the room of its record (a read allocates nothing once warm).
  void read_slot(std::uint32_t n, Slot& sl) {
    if (n == 0 || n > h.slots) s_.halt(io_.name(0), Err::InvalidDataFile);
    if (unlocked_) {
      // Straight from the mapping into the record's room (validated with the rest of the read).
      const std::uint8_t* p = io_.in_place(0, h.slot_offset(n), h.slot_size);
      if (!p) s_.halt(io_.name(0), Err::InvalidDataFile);
      static_cast<SlotHead&>(sl) = SlotHead::read(p);
      sl.rec.assign(p + kSlotPrefix, p + h.slot_size);
      return;
    }
    Bytes& b = f_.slot_bytes_;
    b.resize(h.slot_size);
    if (!io_.read(0, h.slot_offset(n), b.data(), b.size())) s_.halt(io_.name(0), Err::InvalidDataFile);
    static_cast<SlotHead&>(sl) = SlotHead::read(b.data());
    sl.rec.assign(b.begin() + kSlotPrefix, b.end());
  }

  void write_slot(std::uint32_t n, const Slot& sl) {
    Bytes& b = f_.slot_bytes_;  // the room of slot reads: the write buffers its own copy
    b.assign(h.slot_size, 0);
    sl.write(b.data());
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

  // The entry that NEXT (dir > 0) or PREVIOUS (dir < 0) would read from the file's position, and
  // where it lies in the key: in the file's own room, valid until the next call (nullptr: none).
  using Target = RecordFile::Target;
  const Target* target(int dir);
  // The position as if the target had just been read.
  void move_to(const Target& t) {
    auto& p = f_.pos_;
    p.whole = false;
    p.at = t.entry;
    p.next_incl = p.prev_incl = false;
    p.hint = t.cursor;
    if (p.key >= 0) p.hint_changes = h.key_changes[std::size_t(p.key)];
  }
  // EOF and BOF: whether NEXT and PREVIOUS would find nothing from the position. In a key they
  // are read off the position's place in the key: one search (none while the kept place serves).
  void update_flags() {
    const auto& p = f_.pos_;
    if (p.key < 0) {
      f_.eof_ = !target(+1);
      f_.bof_ = !target(-1);
      return;
    }
    KeyTree& t = tree(p.key);
    if (p.whole) {
      f_.eof_ = f_.bof_ = t.header().root == 0;
      return;
    }
    bool equal = false;
    const KeyTree::Cursor c = place(t, equal);
    f_.eof_ = !step(t, c, equal, +1).valid();
    f_.bof_ = !step(t, c, equal, -1).valid();
  }

  // The first entry of the position's key not less than its `at`, and whether it equals it.
  KeyTree::Cursor place(KeyTree& t, bool& equal);
  // From that place, the entry NEXT (dir > 0) or PREVIOUS (dir < 0) reads.
  KeyTree::Cursor step(KeyTree& t, KeyTree::Cursor c, bool equal, int dir);

  void commit() {
    if (unlocked_) throw ReadConflict{};  // a write needs the lock
    if (io_.read_only()) return;
    io_.commit(h);
  }
  // Writes held-status changes only: advisory, so in place without the log (PageIo::write_holds).
  void commit_holds() {
    if (unlocked_) throw ReadConflict{};
    if (io_.read_only()) return;
    io_.write_holds(h);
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
  bool unlocked_ = false, ok_ = true;
};

inline KeyTree::Cursor FileOp::place(KeyTree& t, bool& equal) {
  const auto& p = f_.pos_;
  // The kept leaf place serves while no station changed the key since.
  const bool hint_ok = p.hint.valid() && p.hint_changes == h.key_changes[std::size_t(p.key)];
  const KeyTree::Cursor c = t.seek_ge(p.at, hint_ok ? p.hint : KeyTree::Cursor{});
  equal = c.valid() && t.entry_is(c, p.at);
  return c;
}

inline KeyTree::Cursor FileOp::step(KeyTree& t, KeyTree::Cursor c, bool equal, int dir) {
  const auto& p = f_.pos_;
  if (dir > 0) return equal && !p.next_incl ? t.next(c) : c;
  if (equal && p.prev_incl) return c;
  return c.valid() ? t.prev(c) : t.last();
}

inline const FileOp::Target* FileOp::target(int dir) {
  Target& out = f_.target_;
  const auto& p = f_.pos_;
  if (p.key >= 0) {
    KeyTree& t = tree(p.key);
    KeyTree::Cursor c;
    if (p.whole) {
      c = dir > 0 ? t.first() : t.last();
    } else {
      bool equal = false;
      const KeyTree::Cursor at = place(t, equal);
      c = step(t, at, equal, dir);
    }
    if (!c.valid()) return nullptr;
    t.entry(c, out.entry);
    out.cursor = c;
    return &out;
  }
  // Record-number order over the existing slots.
  const std::uint32_t slots = h.slots;
  std::int64_t r = p.whole ? (dir > 0 ? 1 : std::int64_t(slots)) : std::int64_t(record_of(p.at));
  if (!p.whole) {
    if (dir > 0 && !p.next_incl) ++r;
    if (dir < 0 && !p.prev_incl) --r;
    if (dir < 0 && r > std::int64_t(slots)) r = slots;
    if (dir > 0 && r < 1) r = 1;
  }
  Slot sl;
  for (; r >= 1 && r <= std::int64_t(slots); r += dir) {
    read_slot(std::uint32_t(r), sl);
    if (!sl.deleted()) {
      out.entry.resize(4);
      put32be(reinterpret_cast<std::uint8_t*>(out.entry.data()), std::uint32_t(r));
      out.cursor = {};
      return &out;
    }
  }
  return nullptr;
}

}  // namespace data
