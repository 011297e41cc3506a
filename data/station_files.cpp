// Opening, closing, creating and rebuilding a station's record files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "data/file_op.h"
#include "data/station.h"

namespace data {

std::string key_file_name(std::string_view data_name, int k) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string base(data_name.substr(0, data_name.rfind('.')));
  const int n = k + 1;
  return base + ".K" + kDigits[n / 36 % 36] + kDigits[n % 36];
}

std::string path_in(const std::string& folder, std::string_view name) {
  return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

std::string log_file_name(std::string_view data_name) {
  return std::string(data_name.substr(0, data_name.rfind('.'))) + ".WAL";
}

std::string lock_file_name(std::string_view data_name) {
  return std::string(data_name.substr(0, data_name.rfind('.'))) + ".LCK";
}

// Byte 0 of the lock file: CREATE holds it exclusively around its whole write-and-rename, SHARE and
// OPEN hold it shared while they open the data file, the log and the key files, so that they see
// one creation whole. A shared lock is taken only where the lock file exists (a folder whose files
// no station of this kind created, or one that cannot be written, has none); nullptr then.
std::unique_ptr<platform::File> Station::creation_lock(RecordFile& f, bool exclusive,
                                                       platform::OsError& err) {
  platform::FileSystem& fs = host_.files();
  const std::string path = path_of(lock_file_name(f.def.file_name));
  std::unique_ptr<platform::File> lf;
  if (exclusive) {
    lf = fs.open(path, platform::OpenMode::ReadWrite, err);
    if (!lf && err.code == code(Err::FileNotFound)) lf = fs.create(path, err);
  } else if (fs.exists(path)) {
    lf = fs.open(path, platform::OpenMode::ReadWriteOrReadOnly, err);
  }
  if (lf && !lf->lock(0, 1, exclusive, true)) {
    err = lf->last_error();
    lf.reset();
  }
  return lf;
}

Err Station::open_file(RecordFile& f, bool exclusive, bool check_keys) {
  platform::FileSystem& fs = host_.files();
  const std::string path = path_of(f.def.file_name);
  platform::OsError err;
  f.found_missing_ = false;
  platform::OsError lock_err;
  auto creating = creation_lock(f, false, lock_err);
  if (!creating && lock_err.code != 0) return os_code(lock_err);  // a lock file that is no file
  auto df = fs.open(path, platform::OpenMode::ReadWriteOrReadOnly, err);
  if (!df) {
    f.found_missing_ = err.code == code(Err::FileNotFound) || err.code == 0;
    return os_code(err, Err::FileNotFound);
  }
  const bool ro = df->read_only();
  auto io = std::make_unique<PageIo>(failer(), options_, seed_++);
  platform::File& d = *df;
  io->attach(0, std::move(df), path);
  io->set_read_only(ro);

  const std::string lpath = path_of(log_file_name(f.def.file_name));
  std::unique_ptr<platform::File> lf;
  if (fs.exists(lpath))
    lf = fs.open(lpath, ro ? platform::OpenMode::ReadOnly : platform::OpenMode::ReadWrite, err);
  else if (!ro)
    lf = fs.create(lpath, err);
  if (!lf && !ro) return os_code(err);
  const std::uint64_t lf_device = lf ? fs.device_of(lpath) : 0;
  if (lf) io->attach_log(std::move(lf), lpath);

  // The key files that exist take part in the log's replay even when they are not checked.
  std::vector<KeyTree> trees;
  std::vector<Err> key_codes(f.def.keys.size(), Err::None);
  std::vector<std::int64_t> key_sizes(f.def.keys.size(), 0);
  for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
    const std::string kpath = path_of(key_file_name(f.def.file_name, int(k)));
    trees.emplace_back(*io, failer(), int(k) + 1, kpath);
    if (!fs.exists(kpath)) {
      key_codes[k] = Err::KeyFileMustBeRebuilt;
      continue;
    }
    auto kf = fs.open(kpath, ro ? platform::OpenMode::ReadOnly : platform::OpenMode::ReadWrite, err);
    if (!kf) {
      key_codes[k] = os_code(err);
      continue;
    }
    io->attach(int(k) + 1, std::move(kf), kpath);
  }
  // One flush of the file system makes every file durable where all of them lie on one local disk.
  const bool local = platform::shares_page_cache(fs.type_of(path));
  if (local && lf_device != 0) {
    bool one = fs.device_of(path) == lf_device;
    for (std::size_t k = 0; one && k < f.def.keys.size(); ++k)
      if (io->attached(int(k) + 1))
        one = fs.device_of(path_of(key_file_name(f.def.file_name, int(k)))) == lf_device;
    if (one) io->enable_fs_flush();
  }

  if (!d.lock(kLockByte, 1, !ro, true)) return os_code(d.last_error());
  struct Unlock {
    platform::File& d;
    ~Unlock() { d.unlock(kLockByte, 1); }
  } unlock{d};
  // Sharing modes as locks on the sharers byte: every sharing station keeps a read lock there, a
  // station that opened the file alone a write lock. The first opener replays the whole log.
  bool first = false;
  if (!ro) {
    first = d.lock(kSharersByte, 1, true, false);
    if (exclusive && !first) return Err::AccessDenied;
    if (!exclusive && !first && !d.lock(kSharersByte, 1, false, false)) return Err::AccessDenied;
    if (!exclusive && first && !d.lock(kSharersByte, 1, false, false)) return Err::AccessDenied;
  } else if (!d.lock(kSharersByte, 1, false, false)) {
    return Err::AccessDenied;
  }
  // The files of one creation are open: a later one no longer reaches them. Alone on the file and
  // with no creation running, what was written aside for it is abandoned.
  if (first && creating) remove_abandoned(f);
  creating.reset();
  DataHeader h;
  if (!io->begin(h, first)) return Err::InvalidDataFile;
  const std::int64_t size = d.size();
  if (size < 0) return Err(d.last_error().code);
  // The slot count must account for the file's length exactly: a count smaller than the slots
  // the file holds would let the next ADD overwrite a live record.
  if (std::uint64_t(size) != h.file_size()) return Err::InvalidDataFile;
  if (!matches(h, f.def)) return Err::DataFileMismatch;

  if (check_keys) {
    for (std::size_t k = 0; k < f.def.keys.size(); ++k)
      if (key_codes[k] != Err::None) return key_codes[k];
    for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
      KeyTree& t = trees[k];
      if (!t.load()) return Err::InvalidKeyFile;
      switch (key_file_fault(t.header(), io->file(int(k) + 1).size(), f.def, h, int(k))) {
        case KeyFileFault::None:
          break;
        case KeyFileFault::Short:
        case KeyFileFault::OtherKey:
        case KeyFileFault::Entries:
          return Err::InvalidKeyFile;
        case KeyFileFault::OtherFile:  // of an earlier file of the same name (a CREATE cut short)
        case KeyFileFault::Unkept:     // of a BUILD cut short by a power loss
        case KeyFileFault::Replaced:   // one a BUILD replaced, whose new name a power loss did not keep
          return Err::KeyFileMustBeRebuilt;
      }
    }
  }
  // A log end past the log's end (damage, or a tail a power loss took in a run without syncs): the
  // next record would go behind a gap as far away as the header says. The first opener, with
  // everything committed in place, starts the log afresh.
  if (first && io->log_short_of(h)) io->checkpoint(h);
  // Reads without the lock only where every station shares this file system's page cache.
  if (options_.unlocked_reads && local) io->enable_mapping();
  f.io_ = std::move(io);
  f.trees_ = std::move(trees);
  f.h_ = h;
  f.state_ = exclusive ? OpenState::Exclusive : OpenState::Shared;
  f.open_name_ = path;
  f.current_ = 0;
  f.current_image_.clear();
  f.pos_ = {};
  f.steps_ = 0;
  f.eof_ = f.bof_ = true;
  f.held_ = 0;
  if (exclusive && h.mark != 0) FileOp clear(*this, f, true);
  if (h.slots > h.deleted) f.eof_ = f.bof_ = false;
  return ro ? Err::FileOpenedReadOnly : Err::None;
}

void Station::close_files(RecordFile& f) {
  f.io_.reset();
  f.trees_.clear();
  f.state_ = OpenState::Closed;
  f.current_ = 0;
  f.current_image_.clear();
  f.pos_ = {};
  f.steps_ = 0;
  f.eof_ = f.bof_ = true;
  f.held_ = 0;
  f.hold_request_ = false;
}

void Station::SHARE(RecordFile& f) {
  set_error(Err::None);
  check(f, "ERROR IN SHARE");
  if (f.is_open()) return set_error(Err::FileAlreadyOpen);
  set_error(open_file(f, false, true));
  // Like every operation but OPEN, SHARE waits while another station marks the whole file (its
  // HOLDBREAK bounds the wait).
  if ((error_code() == Err::None || error_code() == Err::FileOpenedReadOnly) && f.h_.mark != 0)
    FileOp wait(*this, f);
}

void Station::OPEN(RecordFile& f) {
  set_error(Err::None);
  check(f, "ERROR IN OPEN");
  if (f.is_open()) return set_error(Err::FileAlreadyOpen);
  set_error(open_file(f, true, true));
}

void Station::CLOSE(RecordFile& f) {
  set_error(Err::None);
  check(f, "ERROR IN CLOSE");
  if (!f.is_open()) return set_error(Err::FileNotOpen);
  if (!f.io_->read_only()) {
    FileOp op(*this, f);
    if (f.held_ != 0 && f.held_ <= op.h.slots) {
      FileOp::Slot sl = op.read_slot(f.held_);
      if (op.mine(sl)) {
        sl.status &= std::uint8_t(~kHeld);
        op.write_slot(f.held_, sl);
        op.commit_holds();
      }
    }
    // The last station to close leaves the files synced in place and says so, so that the next
    // first opener has nothing to replay; when it wrote, with the key files' entry counts exact.
    if (f.io_->file(0).lock(kSharersByte, 1, true, false)) {
      if (f.io_->wrote()) {
        for (std::size_t k = 0; k < f.def.keys.size(); ++k)
          op.tree(int(k)).set_count(op.h.slots - op.h.deleted, op.h.key_changes[k]);
        if (op.dirty()) op.commit();
      }
      f.io_->mark_durable(op.h);
    }
  }
  close_files(f);
}

std::string Station::NAME(RecordFile& f) {
  check(f, "ERROR IN NAME");
  return f.is_open() ? f.open_name_ : std::string(f.def.file_name);
}

// Every file of f that CREATE and BUILD write aside is named by platform::aside_name beside its
// final name. Such a file is abandoned when its writer was killed; it is removed only by a station
// that no one else can be writing one: it holds the creation lock (no CREATE runs elsewhere) or,
// while it holds the creation lock shared, it is the file's only opener (no BUILD runs elsewhere).
void Station::remove_abandoned(RecordFile& f) {
  platform::FileSystem& fs = host_.files();
  std::vector<std::string> bases = {std::string(f.def.file_name), log_file_name(f.def.file_name)};
  for (std::size_t k = 0; k < f.def.keys.size(); ++k) bases.push_back(key_file_name(f.def.file_name, int(k)));
  for (const std::string& name : fs.list(folder_)) {
    for (const std::string& base : bases) {
      if (!platform::is_aside_name(name, base)) continue;
      platform::OsError e;
      fs.remove(path_of(name), e);
      break;
    }
  }
}

void Station::CREATE(RecordFile& f) {
  set_error(Err::None);
  check(f, "ERROR IN CREATE");
  if (!f.def.create) return set_error(Err::NoCreateAttribute);
  if (f.is_open()) CLOSE(f), set_error(Err::None);
  platform::FileSystem& fs = host_.files();
  const std::string path = path_of(f.def.file_name);
  platform::OsError err;
  const bool found_missing = std::exchange(f.found_missing_, false);
  // Stations creating one file at once take turns. A station whose SHARE or OPEN found no data file
  // and that finds one once its turn comes leaves it alone and succeeds: another station created it
  // meanwhile (a data file takes its name after the rest of its creation, so it stands complete)
  // and may already work on it.
  const auto creating = creation_lock(f, true, err);
  if (!creating) return set_error(os_code(err));
  if (found_missing && fs.exists(path)) return;
  // Replacing a file that another station has open would leave it working on a file that no longer
  // has a name.
  if (fs.exists(path)) {
    if (auto old = fs.open(path, platform::OpenMode::ReadWriteOrReadOnly, err);
        old && old->is_locked_by_other(kSharersByte, 1, true))
      return set_error(Err::AccessDenied);
  }
  remove_abandoned(f);
  std::mt19937_64 rng(seed_++);
  const std::uint64_t file_id = rng();
  const std::uint32_t salt = std::uint32_t(rng()) | 1;
  const DataHeader h = new_header(f.def, file_id, salt);

  struct Part {
    std::string final_name, temp;
    Bytes image;
  };
  std::vector<Part> parts;
  // Fresh names of this station's own, created exclusively: no station writes into another's
  // half-made files, and a name planted beforehand is never written through.
  for (std::size_t k = 0; k < f.def.keys.size(); ++k) {
    const KeyHeader kh = key_file_header(f.def, h, int(k));
    const std::string kp = path_of(key_file_name(f.def.file_name, int(k)));
    parts.push_back({kp, platform::aside_name(kp), build_key_file_image(kh, 0, nullptr)});
  }
  Bytes log(kLogHeader);
  write_log_header(log.data(), salt);
  const std::string lp = path_of(log_file_name(f.def.file_name));
  parts.push_back({lp, platform::aside_name(lp), log});
  Bytes hb(kHeaderSize);
  h.write(hb.data());
  parts.push_back(
      {path, platform::aside_name(path), hb});  // the data file last: it names the others' identity

  std::size_t made = 0;
  auto cleanup = [&] {
    platform::OsError e;
    for (std::size_t i = 0; i < made; ++i) fs.remove(parts[i].temp, e);
  };
  for (const Part& p : parts) {
    auto tf = fs.create_new(p.temp, err);
    if (tf) ++made;
    if (!tf) return cleanup(), set_error(os_code(err));
    if (!tf->write_at(p.image.data(), p.image.size(), 0) || (options_.sync && !tf->sync())) {
      const Err code = os_code(tf->last_error());
      tf.reset();
      return cleanup(), set_error(code);
    }
  }
  for (const Part& p : parts) {
    if (!fs.rename(p.temp, p.final_name, err)) return cleanup(), set_error(os_code(err));
  }
  if (options_.sync && !fs.sync_dir(path)) halt(path, Err::AccessDenied);
}

void Station::BUILD(RecordFile& f) {
  set_error(Err::None);
  check(f, "ERROR IN BUILD");
  if (f.state_ == OpenState::Shared) halt(NAME(f), Err::ExclusiveAccessRequired);
  if (!f.is_open()) {
    const Err code = open_file(f, true, false);
    if (code != Err::None) {
      close_files(f);
      halt("ERROR IN BUILD", code);
    }
  }
  if (f.io_->read_only()) halt(NAME(f), Err::AccessDenied);
  platform::FileSystem& fs = host_.files();
  FileOp op(*this, f);
  const std::size_t nkeys = f.def.keys.size();
  // Per key one flat array of fixed-width entries (key value + record number), read from the data
  // file in chunks, and the order of its entries.
  std::vector<Bytes> entries(nkeys);
  std::vector<std::size_t> widths(nkeys);
  for (std::size_t k = 0; k < nkeys; ++k) {
    widths[k] = std::size_t(f.def.keys[k].length) + 4;
    entries[k].reserve(std::size_t(op.h.slots - op.h.deleted) * widths[k]);
  }
  {
    // 64 KiB a read: the chunk is memory the process touches afresh (each new page a fault), and
    // it stays in the cache while its entries are built; more read calls cost less than either.
    const std::uint32_t per_chunk = std::max<std::uint32_t>(1, (1u << 16) / op.h.slot_size);
    Bytes chunk;
    for (std::uint32_t first = 1; first <= op.h.slots; first += per_chunk) {
      const std::uint32_t n_in = std::min(per_chunk, op.h.slots - first + 1);
      chunk.resize(std::size_t(n_in) * op.h.slot_size);
      if (!f.io_->read(0, op.h.slot_offset(first), chunk.data(), chunk.size()))
        halt(NAME(f), Err::InvalidDataFile);
      for (std::uint32_t i = 0; i < n_in; ++i) {
        const std::uint8_t* sl = &chunk[std::size_t(i) * op.h.slot_size];
        if (SlotHead::read(sl).deleted()) continue;
        for (std::size_t k = 0; k < nkeys; ++k) {
          Bytes& e = entries[k];
          e.resize(e.size() + widths[k]);
          std::uint8_t* out = &e[e.size() - widths[k]];
          build_key_value(f.def, f.def.keys[k], sl + kSlotPrefix, out);
          put32be(out + widths[k] - 4, first + i);
        }
      }
    }
  }
  // The key files are written aside, then one commit changes the header: it counts the key change
  // (their entry counts are as of it) and names this BUILD's key files (DataHeader::keys_built, the
  // commit's sequence number, also each new file's KeyHeader::built). From the moment that commit
  // can be found on the disk every older key file is stale and rebuilt at start-up, and no record
  // logged up to it reaches the new ones in a replay.
  for (std::size_t k = 0; k < nkeys; ++k) ++op.h.key_changes[k];
  op.h.keys_built = op.h.applied_seq + 1;
  std::vector<std::string> finals, temps;
  // Where one flush of the file system reaches every file, that commit's own flush makes the key
  // files written aside durable with it, and their names need no flush of their own: a power loss
  // may keep any of them, and an old key file under its name is one the header says was replaced.
  const std::uint64_t device = f.io_->fs_flush() ? fs.device_of(NAME(f)) : 0;
  bool flush_reaches_all = device != 0;
  for (std::size_t k = 0; k < nkeys; ++k) {
    const Bytes& e = entries[k];
    const std::size_t width = widths[k], len = width - 4;
    // Entries are laid out in record-number order: sorted by the key value alone they come in the
    // order of their whole bytes.
    const std::vector<std::uint32_t> order = sort_entries(e.data(), e.size() / width, width, len);
    auto at = [&](std::size_t i) { return e.data() + std::size_t(order[i]) * width; };
    if (!f.def.keys[k].duplicates)
      for (std::size_t i = 1; i < order.size(); ++i)
        if (std::memcmp(at(i - 1), at(i), len) == 0) halt(NAME(f), Err::CreatesDuplicateKey);
    KeyHeader kh = key_file_header(f.def, op.h, int(k));
    kh.built = op.h.keys_built;
    const std::string kp = path_of(key_file_name(f.def.file_name, int(k)));
    platform::OsError err;
    const std::string temp = platform::aside_name(kp);
    auto tf = fs.create_new(temp, err);
    if (!tf) halt(kp, err);
    if (!write_key_file(kh, order.size(), at, [&](std::uint64_t off, const std::uint8_t* p, std::size_t n) {
          return tf->write_at(p, n, off);
        }))
      halt(kp, tf->last_error());
    // Durable before they take their names: synced one by one, or by the commit's flush below.
    if (device == 0 || fs.device_of(temp) != device) {
      flush_reaches_all = false;
      if (options_.sync && !tf->sync()) halt(kp, tf->last_error());
    }
    finals.push_back(kp);
    temps.push_back(temp);
  }
  if (flush_reaches_all) {
    f.io_->commit_flushed(op.h);
  } else {
    // Elsewhere the header with a new salt is synced before the new key files take their names,
    // and the folder after.
    f.io_->log_header_record(op.h, true);
    f.io_->checkpoint(op.h);
  }
  for (std::size_t k = 0; k < nkeys; ++k) {
    platform::OsError err;
    if (!fs.rename(temps[k], finals[k], err)) halt(finals[k], err);
    auto kf = fs.open(finals[k], platform::OpenMode::ReadWrite, err);
    if (!kf) halt(finals[k], err);
    f.io_->attach(int(k) + 1, std::move(kf), finals[k]);
  }
  if (!flush_reaches_all && options_.sync && !fs.sync_dir(NAME(f))) halt(NAME(f), Err::AccessDenied);
  f.io_->drop_cache();
  f.pos_ = {};
  count_step(f, false);
}

}  // namespace data
