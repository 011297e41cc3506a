// The offline repair.
#include "data/repair.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <random>

#include "data/file_op.h"
#include "data/format.h"
#include "data/pager.h"
#include "data/station.h"
#include "data/verify.h"
#include "platform/values.h"

namespace data {

using namespace format;

namespace {

RecordFile& file_of(Station& s, const FileDef& def) {
  return &def == &kPhoneFile ? s.PHN() : &def == &kUsersFile ? s.BBS() : s.PRG();
}

// "3-7, 9, 12": record numbers as ranges.
std::string ranges(const std::vector<std::uint32_t>& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size();) {
    std::size_t j = i;
    while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(v[i]);
    if (j > i) out += "-" + std::to_string(v[j]);
    i = j + 1;
  }
  return out;
}

// Whether a record image could have been written by the store: every DECIMAL with digits 0-9 and
// a sign half-byte of 0 or 8.
bool record_is_plausible(const FileDef& def, const std::uint8_t* rec) {
  for (const Field& f : def.fields) {
    if (f.type != FieldType::Decimal) continue;
    const std::uint8_t* p = rec + f.offset;
    if ((p[0] >> 4) != 0 && (p[0] >> 4) != 8) return false;
    for (int h = 1; h < 2 * f.width; ++h)
      if (((h & 1) ? (p[h / 2] & 0x0F) : (p[h / 2] >> 4)) > 9) return false;
  }
  return true;
}

// What a raw read of a data file finds: the slots to keep, those lost, and whether the file is
// intact (its header, counts and free chain right, every slot sound, no duplicate unique key).
struct Scan {
  bool header_ok = false, other_definition = false, intact = false;
  std::uint32_t slots = 0;
  Bytes image;                             // the whole file as read
  std::vector<std::uint8_t> live;          // per slot (1-based): 1 a record to keep
  std::vector<std::uint32_t> lost;         // slots that could not be read
  std::uint32_t cut_from = 0, cut_to = 0;  // slots the header counts past the end of the file
  std::vector<std::string> dropped;        // records dropped for a duplicate unique key
  const std::uint8_t* record(std::uint32_t n) const {
    return image.data() + kHeaderSize + std::size_t(n - 1) * slot_size + kSlotPrefix;
  }
  std::size_t slot_size = 0;
};

// What the key files on disk say each record's key value is, as far as their leaf pages can be
// read: which of two records with one unique value the damage did not touch.
std::map<std::uint32_t, std::string> old_entries(platform::FileSystem& fs, const std::string& path, int k) {
  std::map<std::uint32_t, std::string> out;
  platform::OsError err;
  auto f = fs.open(path, platform::OpenMode::ReadOnly, err);
  if (!f) return out;
  const std::int64_t size = f->size();
  Bytes page(kPageSize);
  KeyHeader kh;
  if (size < kPageSize || f->read_at(page.data(), kPageSize, 0) != kPageSize || !kh.read(page.data()) ||
      kh.key_number != std::uint32_t(k + 1))
    return out;
  const std::uint32_t pages = std::uint32_t(size / kPageSize);
  for (std::uint32_t p = 1; p < pages; ++p) {
    KeyTree::Node n;
    if (f->read_at(page.data(), kPageSize, std::uint64_t(p) * kPageSize) != kPageSize ||
        !KeyTree::parse(page, int(kh.entry_length), pages, n) || n.type != kLeaf)
      continue;
    for (const std::string& e : n.keys) out[record_of(e)] = e.substr(0, e.size() - 4);
  }
  return out;
}

Scan scan(platform::File& file, const FileDef& def,
          const std::vector<std::map<std::uint32_t, std::string>>& old) {
  Scan sc;
  sc.slot_size = std::size_t(def.record_length + kSlotPrefix);
  const std::int64_t size = file.size();
  if (size > 0) {
    sc.image.resize(std::size_t(size));
    const long got = file.read_at(sc.image.data(), sc.image.size(), 0);
    sc.image.resize(got < 0 ? 0 : std::size_t(got));
  }
  DataHeader h;
  sc.header_ok = sc.image.size() >= std::size_t(kHeaderSize) && h.read(sc.image.data());
  if (sc.header_ok && !matches(h, def)) {
    sc.other_definition = true;
    return sc;
  }
  const std::uint32_t whole = sc.image.size() <= std::size_t(kHeaderSize)
                                  ? 0
                                  : std::uint32_t((sc.image.size() - kHeaderSize) / sc.slot_size);
  // A sound header counts the slots; without one every whole slot after the header counts, and a
  // cut-off last slot is lost.
  sc.slots = sc.header_ok ? h.slots : whole + (sc.image.size() > kHeaderSize + whole * sc.slot_size ? 1 : 0);
  // Slots the header counts beyond the end of the file are lost; the new file ends before them.
  if (sc.header_ok && sc.slots > whole) {
    sc.cut_from = whole + 1, sc.cut_to = sc.slots;
    sc.slots = whole;
  }
  sc.live.assign(std::size_t(sc.slots) + 1, 0);
  std::vector<std::uint8_t> free(std::size_t(sc.slots) + 1, 0);
  std::vector<std::uint32_t> next_free(std::size_t(sc.slots) + 1, 0);
  std::uint32_t deleted = 0;
  for (std::uint32_t n = 1; n <= sc.slots; ++n) {
    if (n > whole) {
      sc.lost.push_back(n);
      continue;
    }
    const std::uint8_t* sl = sc.image.data() + kHeaderSize + std::size_t(n - 1) * sc.slot_size;
    const SlotHead sh = SlotHead::read(sl);
    const bool sound_prefix = sh.known_status() && sh.reserved == 0;
    if (sound_prefix && sh.status == kDeleted) {
      free[n] = 1, ++deleted;
      next_free[n] = sh.next_free;
    } else if (sound_prefix && !sh.deleted() && sh.next_free == 0 &&
               record_is_plausible(def, sl + kSlotPrefix)) {
      sc.live[n] = 1;
    } else {
      sc.lost.push_back(n);
    }
  }
  // Duplicate values of a unique key: the record that the old key file names with that value
  // stays, else the one in the lowest slot.
  for (std::size_t k = 0; k < def.keys.size(); ++k) {
    if (def.keys[k].duplicates) continue;
    std::map<std::string, std::vector<std::uint32_t>> holders;
    for (std::uint32_t n = 1; n <= sc.slots; ++n)
      if (sc.live[n]) holders[key_value(def, int(k), sc.record(n))].push_back(n);
    for (auto& [value, slots] : holders) {
      if (slots.size() < 2) continue;
      std::uint32_t keep = slots[0];
      for (std::uint32_t n : slots) {
        auto it = old[k].find(n);
        if (it != old[k].end() && it->second == value) {
          keep = n;
          break;
        }
      }
      for (std::uint32_t n : slots) {
        if (n == keep) continue;
        sc.live[n] = 0;
        std::string text(reinterpret_cast<const char*>(sc.record(n)) +
                             def.fields[std::size_t(def.keys[k].components[0])].offset,
                         std::size_t(def.keys[k].length));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        for (char& c : text)
          if (std::uint8_t(c) < 0x20 || std::uint8_t(c) >= 0x7F) c = '?';
        sc.dropped.push_back("record " + std::to_string(n) + " dropped: its " +
                             std::string(def.keys[k].name) + " \"" + text + "\" is that of record " +
                             std::to_string(keep));
      }
    }
  }
  if (!sc.header_ok || !sc.lost.empty() || sc.cut_from != 0 || !sc.dropped.empty() || deleted != h.deleted ||
      sc.image.size() < h.file_size())
    return sc;
  // The free chain: every deleted slot once, nothing else.
  std::uint32_t chain = 0;
  std::vector<std::uint8_t> on(std::size_t(sc.slots) + 1, 0);
  for (std::uint32_t n = h.free_head; n != 0; n = next_free[n]) {
    if (n > sc.slots || !free[n] || on[n]) return sc;
    on[n] = 1, ++chain;
  }
  sc.intact = chain == deleted;
  return sc;
}

struct FileRepair {
  StoreHost& host;
  const std::string& folder;
  const FileDef& def;
  RepairReport& out;
  std::string name = std::string(def.file_name);

  std::string path(std::string_view n) const { return path_in(folder, n); }
  void say(RepairReport::Status s, const std::string& what) { out.note(s, name + ": " + what); }
  bool sound() {
    VerifyReport v;
    verify_file(host.files(), folder, def, v);
    return v.status == VerifyReport::Sound;
  }
  // BUILD, with the file opened alone by it; false when it halted.
  bool build() {
    try {
      Station s(host, {.dump = false}, folder);
      s.BUILD(file_of(s, def));
      s.CLOSE(file_of(s, def));
      return true;
    } catch (const StoreHalted& h) {
      say(RepairReport::Sound, "rebuilding the keys stopped: " + h.report.line());
      return false;
    }
  }

  // A name beside the data file that no earlier repair left.
  std::string damaged_name() {
    std::string n = path(name) + ".damaged";
    for (int i = 2; host.files().exists(n); ++i) n = path(name) + ".damaged." + std::to_string(i);
    return n;
  }

  // Writes a file that must not exist yet.
  bool write_file(const std::string& p, const Bytes& bytes) {
    platform::OsError err;
    auto f = host.files().create_new(p, err);
    return f && f->write_at(bytes.data(), bytes.size(), 0) && f->sync();
  }

  // Writes the records that passed into a new data file in place of the damaged one.
  bool salvage(const Scan& sc) {
    std::random_device rd;
    std::mt19937_64 rng((std::uint64_t(rd()) << 32) ^ rd());
    DataHeader h = new_header(def, rng(), std::uint32_t(rng()) | 1);
    h.slots = sc.slots;
    Bytes image(std::size_t(kHeaderSize) + std::size_t(sc.slots) * sc.slot_size, 0);
    std::uint32_t prev = 0;
    auto slot = [&](std::uint32_t n) {
      return image.data() + kHeaderSize + std::size_t(n - 1) * sc.slot_size;
    };
    for (std::uint32_t n = 1; n <= sc.slots; ++n) {
      std::uint8_t* sl = slot(n);
      if (sc.live[n]) {
        std::copy_n(sc.record(n), def.record_length, sl + kSlotPrefix);
        continue;
      }
      // Every other slot is free, chained from the lowest; a lost one keeps no bytes.
      SlotHead{.status = kDeleted}.write(sl);
      if (!std::binary_search(sc.lost.begin(), sc.lost.end(), n))
        std::copy_n(sc.record(n), def.record_length, sl + kSlotPrefix);
      if (prev == 0)
        h.free_head = n;
      else
        SlotHead{.status = kDeleted, .next_free = n}.write(slot(prev));
      prev = n;
      ++h.deleted;
    }
    h.write(image.data());
    const std::string dat = path(name), kept = damaged_name(), temp = platform::aside_name(dat);
    platform::OsError err;
    if (!write_file(kept, sc.image) || !write_file(temp, image) || !host.files().rename(temp, dat, err) ||
        !host.files().sync_dir(dat)) {
      host.files().remove(temp, err);
      say(RepairReport::NotRun, "the new data file could not be written");
      return false;
    }
    std::uint32_t kept_records = 0;
    for (std::uint32_t n = 1; n <= sc.slots; ++n) kept_records += sc.live[n];
    say(RepairReport::Sound, std::to_string(kept_records) +
                                 " records written into a new data file; the damaged one kept as " +
                                 kept.substr(kept.rfind('/') + 1));
    std::string lost = ranges(sc.lost);
    const std::size_t count = sc.lost.size() + (sc.cut_from ? sc.cut_to - sc.cut_from + 1 : 0);
    if (sc.cut_from != 0) {
      lost += (lost.empty() ? "" : ", ") + std::to_string(sc.cut_from);
      if (sc.cut_to > sc.cut_from) lost += "-" + std::to_string(sc.cut_to);
      lost += " (past the end of the file)";
    }
    if (count > 0)
      say(RepairReport::Lost, std::string(count == 1 ? "slot " : "slots ") + lost + " could not be read");
    for (const std::string& d : sc.dropped) say(RepairReport::Lost, d);
    return true;
  }

  void run() {
    platform::FileSystem& fs = host.files();
    Err code = Err::None;
    {
      Station s(host, {.dump = false}, folder);
      RecordFile& f = file_of(s, def);
      s.OPEN(f);  // the first opener: what the log holds is recovered
      code = s.error_code();
      if (code == Err::FileNotFound) {
        s.CREATE(f);
        if (s.error_code() != Err::None)
          return say(RepairReport::NotRun,
                     "missing, and cannot be created: " + numbered_error(s.ERRORCODE()));
        return say(RepairReport::Sound, "missing; created empty");
      }
      if (f.is_open()) {
        if (const std::uint64_t n = f.replayed_records())
          say(RepairReport::Sound, "completed from its log: " + std::to_string(n) +
                                       (n == 1 ? " log record" : " log records") + " replayed");
        s.CLOSE(f);
      }
    }
    if (code == Err::AccessDenied)
      return say(
          RepairReport::NotRun,
          "cannot be opened alone (another station has it open, or the system refuses it); not changed");
    // The rest works on the raw file, kept from other stations by the sharers byte.
    platform::OsError err;
    auto raw = fs.open(path(name), platform::OpenMode::ReadWrite, err);
    if (!raw) return say(RepairReport::NotRun, "cannot be opened for writing: " + numbered_error(err.code));
    if (!raw->lock(kSharersByte, 1, true, false))
      return say(RepairReport::NotRun, "open at another station; not changed");
    std::vector<std::map<std::uint32_t, std::string>> old;
    for (std::size_t k = 0; k < def.keys.size(); ++k)
      old.push_back(def.keys[k].duplicates
                        ? std::map<std::uint32_t, std::string>()
                        : old_entries(fs, path(key_file_name(def.file_name, int(k))), int(k)));
    Scan sc = scan(*raw, def, old);
    if (sc.other_definition) {
      Scan none;
      none.slot_size = sc.slot_size;
      none.image = sc.image;
      none.live.assign(1, 0);
      if (salvage(none))
        say(RepairReport::Lost, "it was made under another record definition: no record taken from it");
      raw.reset();
      build();
      return;
    }
    if (sc.intact) {
      raw.reset();
      if (code == Err::None && sound()) return say(RepairReport::Sound, "sound");
      if (build() && sound()) return say(RepairReport::Sound, "key files rebuilt from the data file");
      raw = fs.open(path(name), platform::OpenMode::ReadWrite, err);
      if (!raw || !raw->lock(kSharersByte, 1, true, false))
        return say(RepairReport::NotRun, "open at another station");
      sc = scan(*raw, def, old);
    }
    if (!salvage(sc)) return;
    raw.reset();
    if (build()) say(RepairReport::Sound, "key files rebuilt");
  }
};

}  // namespace

RepairReport repair_folder(StoreHost& host, const std::string& folder) {
  RepairReport out;
  platform::FileSystem& fs = host.files();
  if (!folder.empty() && !fs.exists(folder)) {
    out.note(RepairReport::NotRun, folder + ": no such folder; nothing changed");
    return out;
  }
  const FileDef* defs[] = {&kPhoneFile, &kUsersFile, &kProgramsFile};
  // Nothing changes while another station has any of the files open.
  for (const FileDef* d : defs) {
    const std::string p = path_in(folder, d->file_name);
    platform::OsError err;
    auto f = fs.open(p, platform::OpenMode::ReadWriteOrReadOnly, err);
    if (!f && err.err == ENOTDIR) {
      out.note(RepairReport::NotRun, folder + ": not a folder; nothing changed");
      return out;
    }
    if (f && f->is_locked_by_other(kSharersByte, 1, true))
      out.note(RepairReport::NotRun, std::string(d->file_name) + ": open at another station");
  }
  if (out.status == RepairReport::NotRun) {
    out.lines.push_back("nothing changed: end the other stations first");
    return out;
  }
  for (const FileDef* d : defs) {
    FileRepair r{host, folder, *d, out};
    try {
      r.run();
    } catch (const StoreHalted& h) {  // the store met trouble it cannot work around
      r.say(RepairReport::NotRun, "stopped: " + h.report.line());
    }
  }
  VerifyReport v = verify_folder(fs, folder);
  if (v.status != VerifyReport::Sound) {
    for (const std::string& l : v.lines) out.lines.push_back("check: " + l);
    out.note(v.status == VerifyReport::Unreadable ? RepairReport::NotRun : RepairReport::Lost,
             "the folder is still damaged");
    return out;
  }
  out.lines.push_back(out.status == RepairReport::Sound ? "sound; nothing lost"
                                                        : "sound; records lost as listed above");
  return out;
}

}  // namespace data
