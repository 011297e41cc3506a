// The offline checker.
#include "data/verify.h"

#include <array>
#include <map>
#include <set>
#include <unordered_set>

#include "data/format.h"
#include "data/key_tree.h"
#include "data/station.h"

namespace data {

using namespace format;

namespace {

struct Checker {
  platform::FileSystem& fs;
  const FileDef& def;
  VerifyReport& out;
  std::string name;
  bool ok = true;

  void bad(const std::string& what) {
    ok = false;
    out.note(VerifyReport::Damaged, name + ": " + what);
  }
};

struct TreeWalk {
  Checker& c;
  platform::File& kf;
  const KeyHeader& kh;
  int len;
  std::set<std::uint32_t> seen;
  struct Leaf {
    std::uint32_t page, next, prev;
  };
  std::vector<Leaf> leaves;
  std::vector<std::string> entries;
  bool ok = true;

  bool page(std::uint32_t p, Bytes& b) {
    b.assign(kPageSize, 0);
    if (p == 0 || p >= kh.pages || kf.read_at(b.data(), kPageSize, std::uint64_t(p) * kPageSize) != kPageSize)
      return false;
    return true;
  }

  // Walks the subtree at page p at depth d; every entry must lie in [lo, hi).
  void walk(std::uint32_t p, std::uint32_t d, const std::string* lo, const std::string* hi) {
    if (!ok) return;
    if (!seen.insert(p).second)
      return fail("page " + std::to_string(p) + " reached twice (a cycle or shared page)");
    Bytes b;
    KeyTree::Node n;
    if (!page(p, b) || !KeyTree::parse(b, len, kh.pages, n))
      return fail("page " + std::to_string(p) + " is not a tree page");
    if ((n.type == kLeaf) != (d == kh.height))
      return fail("page " + std::to_string(p) + " at the wrong depth");
    for (const std::string& k : n.keys)
      if ((lo && k < *lo) || (hi && !(k < *hi)))
        return fail("page " + std::to_string(p) + " holds an entry out of its range");
    if (n.type == kLeaf) {
      // Only an empty key's root may be an empty leaf.
      if (n.keys.empty() && (p != kh.root || kh.entries != 0)) return fail("empty leaf " + std::to_string(p));
      leaves.push_back({p, n.next, n.prev});
      entries.insert(entries.end(), n.keys.begin(), n.keys.end());
      return;
    }
    for (std::size_t i = 0; i < n.kids.size(); ++i)
      walk(n.kids[i], d + 1, i == 0 ? lo : &n.keys[i - 1], i == n.keys.size() ? hi : &n.keys[i]);
  }
  void fail(const std::string& what) {
    ok = false;
    c.bad(what);
  }
};

// What the first opener replays from the durable point up to the record the header counts as
// applied must already stand in place: every station writes a record's bytes in place before the
// header that counts it. Bytes there that differ were changed since, and the program would see
// the log's, not the ones checked here. Written outside the log, and not compared: held status
// (a slot's prefix), the write sequence, the flushing word, the durable point, another program's
// mark and the checksum over them.
void check_log_in_place(Checker& c, const std::string& folder, platform::File& log, platform::File& df,
                        const DataHeader& h) {
  if (h.durable_end < kLogHeader || h.durable_seq >= h.applied_seq) return;
  std::vector<LogRecord> records;
  std::uint64_t pos = h.durable_end;
  for (std::uint64_t want = h.durable_seq + 1; want <= h.applied_seq; ++want) {
    LogRecord rec;
    // A chain that breaks before it is replayed by no one: the files stand as they are.
    if (read_log_record(log, pos, h.salt, rec) != LogRead::Record || rec.seq != want) return;
    pos = rec.next;
    records.push_back(std::move(rec));
  }
  std::vector<std::unique_ptr<platform::File>> keys;
  std::vector<std::uint64_t> built(c.def.keys.size() + 1, 0);  // records of a key file a BUILD replaced
  for (std::size_t k = 0; k < c.def.keys.size(); ++k) {
    platform::OsError err;
    keys.push_back(c.fs.open(path_in(folder, key_file_name(c.def.file_name, int(k))),
                             platform::OpenMode::ReadOnly, err));
    std::uint8_t b[8];
    if (keys.back() && keys.back()->read_at(b, sizeof b, koff::built) == long(sizeof b))
      built[k + 1] = get64(b);
  }
  std::array<bool, kHeaderSize> unlogged{};
  for (auto [at, n] : {std::pair{off::write_seq, 4},
                       {off::flushing, 4},
                       {off::durable_seq, 8},
                       {off::durable_end, 8},
                       {off::mark, 4},
                       {off::checksum, 4}})
    std::fill_n(unlogged.begin() + at, n, true);

  // Latest first: the bytes a later record wrote are compared with it alone.
  std::vector<std::map<std::uint64_t, std::uint64_t>> covered(c.def.keys.size() + 1);  // begin -> end
  Bytes here;
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    for (auto e = r->entries.rbegin(); e != r->entries.rend(); ++e) {
      if (e->file < 0 || std::size_t(e->file) > keys.size()) continue;
      platform::File* f = e->file == 0 ? &df : keys[std::size_t(e->file) - 1].get();
      if (!f || (e->file > 0 && r->seq <= built[std::size_t(e->file)])) continue;
      const std::uint8_t* logged = r->body.data() + e->at;
      here.resize(e->length);
      const bool read = f->read_at(here.data(), here.size(), e->off) == long(here.size());
      auto& done = covered[std::size_t(e->file)];
      const std::uint64_t begin = e->off, end = e->off + e->length;
      for (std::uint64_t i = begin; i < end; ++i) {
        auto next = done.upper_bound(i);
        if (next != done.begin() && std::prev(next)->second > i) {
          i = std::prev(next)->second - 1;  // written again later: skip to the end of that
          continue;
        }
        if (e->file == 0 && (i < kHeaderSize ? unlogged[i] : (i - kHeaderSize) % h.slot_size < kSlotPrefix))
          continue;
        if (!read || here[i - begin] != logged[i - begin]) {
          const std::string file = e->file == 0 ? "" : key_file_name(c.def.file_name, e->file - 1) + ": ";
          return c.bad(file + "bytes at offset " + std::to_string(i) + " differ from log record " +
                       std::to_string(r->seq) + ", which the header counts as applied");
        }
      }
      // The range joins what is covered (merged with its neighbours).
      std::uint64_t b = begin, x = end;
      for (auto it = done.lower_bound(b); it != done.end() && it->first <= x; it = done.erase(it))
        x = std::max(x, it->second);
      if (auto it = done.lower_bound(b); it != done.begin() && std::prev(it)->second >= b) {
        b = std::prev(it)->first;
        x = std::max(x, std::prev(it)->second);
        done.erase(std::prev(it));
      }
      done[b] = x;
    }
  }
}

void check_key_file(Checker& c, const std::string& folder, int k, const DataHeader& h,
                    const std::vector<Bytes>& records, const std::vector<bool>& live) {
  const std::string kname = key_file_name(c.def.file_name, k);
  const std::string path = path_in(folder, kname);
  platform::OsError err;
  auto kf = c.fs.open(path, platform::OpenMode::ReadOnly, err);
  if (!kf)
    return c.out.note(VerifyReport::Unreadable, kname + ": cannot be read: " + numbered_error(err.code));
  Bytes hb(kPageSize, 0);
  KeyHeader kh;
  const long got = kf->read_at(hb.data(), kPageSize, 0);
  if (got < 0) return c.out.note(VerifyReport::Unreadable, kname + ": cannot be read (a read failed)");
  if (got != kPageSize || !kh.read(hb.data())) return c.bad(kname + " header is damaged");
  switch (key_file_fault(kh, kf->size(), c.def, h, k)) {
    case KeyFileFault::None:
      break;
    case KeyFileFault::Short:
      return c.bad(kname + " is shorter than its page count");
    case KeyFileFault::OtherKey:
      return c.bad(kname + " has another key's definition");
    case KeyFileFault::OtherFile:
      return c.bad(kname + " belongs to another data file");
    case KeyFileFault::Unkept:
      return c.bad(kname + " was made by a BUILD whose data file header was lost: BUILD again");
    case KeyFileFault::Replaced:
      return c.bad(kname + " was replaced by a later BUILD: BUILD again");
    case KeyFileFault::Entries:
      if (!entry_count_current(kh, h, k))
        return c.bad(kname + ": entry count of a later change than the data file's");
      return c.bad(kname + ": entry count " + std::to_string(kh.entries) + " for " +
                   std::to_string(h.slots - h.deleted) + " records");
  }
  TreeWalk w{c, *kf, kh, int(kh.entry_length), {}, {}, {}};
  if (kh.root != 0) w.walk(kh.root, 1, nullptr, nullptr);
  if (!w.ok) return;
  // Leaf links in both directions follow the tree's order.
  for (std::size_t i = 0; i < w.leaves.size(); ++i) {
    const TreeWalk::Leaf& l = w.leaves[i];
    if (l.next != (i + 1 < w.leaves.size() ? w.leaves[i + 1].page : 0) ||
        l.prev != (i > 0 ? w.leaves[i - 1].page : 0))
      return c.bad(kname + ": leaf links of page " + std::to_string(l.page) + " are wrong");
  }
  // The free-page chain: free pages only, no cycle, nothing the tree uses, and no page lost.
  std::uint32_t free_pages = 0;
  for (std::uint32_t p = kh.free_head; p != 0;) {
    Bytes b;
    std::uint32_t next = 0;
    if (!w.page(p, b) || !KeyTree::free_link(b, next) || w.seen.count(p))
      return c.bad(kname + ": free chain reaches page " + std::to_string(p));
    w.seen.insert(p);
    ++free_pages;
    p = next;
    if (free_pages > kh.pages) return c.bad(kname + ": free chain loops");
  }
  if (w.seen.size() + 1 != kh.pages)
    return c.bad(kname + ": " + std::to_string(kh.pages - 1 - w.seen.size()) + " pages lost");
  if (entry_count_current(kh, h, k) && w.entries.size() != kh.entries)
    return c.bad(kname + ": entry count " + std::to_string(kh.entries) + " but " +
                 std::to_string(w.entries.size()) + " entries");
  const std::size_t vlen = std::size_t(c.def.keys[std::size_t(k)].length);
  std::size_t live_count = 0;
  for (bool l : live) live_count += l;
  for (std::size_t i = 0; i < w.entries.size(); ++i) {
    const std::string& e = w.entries[i];
    if (i > 0 && !(w.entries[i - 1] < e)) return c.bad(kname + ": entries out of order");
    if (i > 0 && !c.def.keys[std::size_t(k)].duplicates && w.entries[i - 1].compare(0, vlen, e, 0, vlen) == 0)
      return c.bad(kname + ": a duplicate value in a unique key");
    const std::uint32_t r = get32be(reinterpret_cast<const std::uint8_t*>(e.data() + vlen));
    if (r == 0 || r > h.slots || !live[r])
      return c.bad(kname + ": entry for record " + std::to_string(r) + " that does not exist");
    if (e.compare(0, vlen, key_value(c.def, k, records[r].data())) != 0)
      return c.bad(kname + ": entry for record " + std::to_string(r) + " does not match the record");
  }
  if (w.entries.size() != live_count)
    return c.bad(kname + ": " + std::to_string(w.entries.size()) + " entries for " +
                 std::to_string(live_count) + " records");
  c.out.lines.push_back(kname + ": " + std::to_string(w.entries.size()) + " entries, height " +
                        std::to_string(kh.height) + ", " + std::to_string(kh.pages) + " pages, " +
                        std::to_string(free_pages) + " free");
}

}  // namespace

void verify_file(platform::FileSystem& fs, const std::string& folder, const FileDef& def, VerifyReport& out) {
  Checker c{fs, def, out, std::string(def.file_name)};
  const std::string path = path_in(folder, c.name);
  platform::OsError err;
  auto df = fs.open(path, platform::OpenMode::ReadOnly, err);
  if (!df)
    return out.note(VerifyReport::Unreadable, c.name + ": cannot be read: " + numbered_error(err.code));
  // The program opens the creation lock and the log too: one that is no regular file, or that
  // cannot be opened, refuses the folder there, so it is no sound folder here.
  for (const std::string& other : {lock_file_name(def.file_name), log_file_name(def.file_name)}) {
    const std::string opath = path_in(folder, other);
    if (fs.exists(opath) && !fs.open(opath, platform::OpenMode::ReadOnly, err))
      out.note(VerifyReport::Unreadable, other + ": cannot be read: " + numbered_error(err.code));
  }
  std::uint8_t hb[kHeaderSize];
  DataHeader h;
  const long got = df->read_at(hb, sizeof hb, 0);
  if (got < 0) return out.note(VerifyReport::Unreadable, c.name + ": cannot be read (a read failed)");
  if (got != kHeaderSize || !h.read(hb)) return c.bad("header is damaged or not of this program");
  if (!matches(h, def)) return c.bad("made under another record definition");
  const std::int64_t size = df->size();
  if (size < 0) return out.note(VerifyReport::Unreadable, c.name + ": cannot be read (its size)");
  if (std::uint64_t(size) < h.file_size())
    return c.bad("shorter than its " + std::to_string(h.slots) + " slots");

  // The log: nothing committed may wait to be replayed.
  const std::string lpath = path_in(folder, log_file_name(def.file_name));
  if (auto lf = fs.open(lpath, platform::OpenMode::ReadOnly, err)) {
    LogRecord rec;
    // At the header's log offset, or first in a region of the log started afresh whose header did
    // not follow.
    if ((find_log_region(*lf, h.salt) >= 0 &&
         read_log_record(*lf, h.log_end, h.salt, rec) == LogRead::Record && rec.seq == h.applied_seq + 1) ||
        log_started_afresh(*lf, h.file_id, h.applied_seq, h.salt) >= 0)
      c.bad("the log holds a committed record not yet applied");
    if (c.ok) check_log_in_place(c, folder, *lf, *df, h);
  }
  // Slots past the count are legitimate only while a committed log record waits to be applied.
  if (c.ok && std::uint64_t(size) > h.file_size())
    return c.bad("longer than its " + std::to_string(h.slots) + " slots (the header's count is wrong)");

  std::vector<Bytes> records(std::size_t(h.slots) + 1);
  std::vector<bool> live(std::size_t(h.slots) + 1, false), deleted(std::size_t(h.slots) + 1, false);
  std::vector<std::uint32_t> next_free(std::size_t(h.slots) + 1, 0);
  std::uint32_t ndeleted = 0, nheld = 0;
  Bytes slot(h.slot_size);
  for (std::uint32_t n = 1; n <= h.slots; ++n) {
    if (df->read_at(slot.data(), slot.size(), h.slot_offset(n)) != long(slot.size()))
      return c.bad("slot " + std::to_string(n) + " cannot be read");
    const SlotHead sh = SlotHead::read(slot.data());
    if (!sh.known_status()) c.bad("slot " + std::to_string(n) + " has an unknown status");
    deleted[n] = sh.deleted();
    live[n] = !deleted[n];
    ndeleted += deleted[n];
    nheld += sh.held() && !deleted[n];
    next_free[n] = sh.next_free;
    records[n].assign(slot.begin() + kSlotPrefix, slot.end());
  }
  if (ndeleted != h.deleted)
    c.bad("header counts " + std::to_string(h.deleted) + " deleted, slots show " + std::to_string(ndeleted));
  std::uint32_t chain = 0;
  std::vector<bool> on_chain(std::size_t(h.slots) + 1, false);
  for (std::uint32_t n = h.free_head; n != 0; n = next_free[n]) {
    if (n > h.slots || !deleted[n] || on_chain[n]) {
      c.bad("free chain reaches slot " + std::to_string(n) +
            (n <= h.slots && on_chain[n] ? " twice" : " that is not free"));
      break;
    }
    on_chain[n] = true;
    ++chain;
  }
  if (c.ok && chain != ndeleted)
    c.bad("free chain holds " + std::to_string(chain) + " of " + std::to_string(ndeleted) + " deleted slots");
  out.lines.push_back(c.name + ": " + std::to_string(h.slots - ndeleted) + " records, " +
                      std::to_string(ndeleted) + " deleted, " + std::to_string(nheld) + " held");
  for (std::size_t k = 0; k < def.keys.size(); ++k) check_key_file(c, folder, int(k), h, records, live);
}

VerifyReport verify_folder(platform::FileSystem& fs, const std::string& folder) {
  VerifyReport r;
  for (const FileDef* d : {&kPhoneFile, &kUsersFile, &kProgramsFile}) verify_file(fs, folder, *d, r);
  r.lines.push_back(r.status == VerifyReport::Sound     ? "sound"
                    : r.status == VerifyReport::Damaged ? "damaged"
                                                        : "unreadable");
  return r;
}

}  // namespace data
