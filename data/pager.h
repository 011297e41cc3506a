// Page I/O of one record file: the data file (file 0) and its key files (1..n) with the write-ahead
// log beside them. An operation's writes are buffered here and reach the disk only at commit: the
// log record of their after-images is appended (and synced, when durable) first, then the ranges
// are written in place, the data header last. A station that takes the file lock replays a
// committed record that a killed station left unapplied. Clean key pages are cached (bounded) and
// dropped whenever another station changed the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <source_location>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/errors.h"
#include "data/format.h"
#include "platform/file.h"

namespace data {

using Bytes = std::vector<std::uint8_t>;

// Where I/O trouble goes: the halt report (never returns).
class Failer {
 public:
  virtual ~Failer() = default;
  [[noreturn]] virtual void fail(const std::string& subject, Err code, platform::OsError os,
                                 const std::source_location& where = std::source_location::current()) = 0;
  // A failure of the operating system: its code is the report's.
  [[noreturn]] void fail(const std::string& subject, platform::OsError os,
                         const std::source_location& where = std::source_location::current()) {
    fail(subject, Err(os.code), os, where);
    std::abort();  // an override that returns
  }
};

struct StoreOptions {
  bool sync = true;                           // sync the log before success (durable)
  std::uint64_t checkpoint_bytes = 4u << 20;  // log size that triggers a checkpoint
  std::size_t cache_pages = 64;               // clean key pages kept per record file
  // Reads without a hold take no file lock where every station shares one page cache (a local
  // file system): see PageIo::begin_optimistic. Off: every operation locks.
  bool unlocked_reads = true;
  // Those reads fault the mappings in: the files of a record file up to this size together are
  // read with the system's read-around (a few large reads bring in all of them), larger ones only a
  // page at a time, since random records and key pages would waste most of each read-around; a
  // long run of NEXT or PREVIOUS reads around in every file (see PageIo::stream).
  std::uint64_t read_around_bytes = 48u << 20;
  // A halt appends its report to the folder's dump file (kDumpFile). Off for the tools, which
  // print the report themselves.
  bool dump = true;
};

// Thrown by a read without the file lock that met another station's write (or anything that
// would halt): the operation is tried again, in the end under the lock.
struct ReadConflict {};

class PageIo {
 public:
  PageIo(Failer& failer, const StoreOptions& opt, std::uint64_t seed);

  void attach(int index, std::unique_ptr<platform::File> f, std::string name);
  void attach_log(std::unique_ptr<platform::File> f, std::string name);
  void detach_all();
  bool attached(int index) const {
    return index < int(files_.size()) && files_[std::size_t(index)] != nullptr;
  }
  platform::File& file(int index) { return *files_[std::size_t(index)]; }
  const std::string& name(int index) const { return names_[std::size_t(index)]; }
  bool read_only() const { return read_only_; }
  void set_read_only(bool ro) { read_only_ = ro; }

  // Reads n bytes at off of file `index`, seeing this operation's own writes. Returns false when the
  // file ends first; a failed read halts.
  bool read(int index, std::uint64_t off, std::uint8_t* buf, std::size_t n);
  // A key-file page (cached).
  bool read_page(int index, std::uint32_t page, Bytes& out);
  // Buffers a write until commit.
  void write(int index, std::uint64_t off, const std::uint8_t* buf, std::size_t n);
  void write_page(int index, std::uint32_t page, const Bytes& p) {
    write(index, std::uint64_t(page) * format::kPageSize, p.data(), p.size());
  }
  bool dirty() const { return !dirty_.empty(); }
  void discard() {
    clear_dirty();
    ++epoch_;
  }
  // Changes whenever a page read could give other bytes than before (a new operation, a write,
  // a replay, the cache dropped): pages read at the same epoch may be used again as they are.
  std::uint64_t epoch() const { return epoch_; }

  // Under the file lock, before anything else: reads the data header, brings the files up to the
  // last committed log record (all of the log since the last durable point when `whole_log`, as the
  // first opener after a power loss must), and drops the cache when another station changed the file.
  // false: the header is not one of ours (the caller reports InvalidDataFile or halts).
  bool begin(format::DataHeader& h, bool whole_log = false);
  // How many log records begin has written again in place since the files were attached.
  std::uint64_t replayed_records() const { return replayed_records_; }
  // Whether this station committed a write since the files were attached.
  bool wrote() const { return wrote_; }
  // Commits the buffered writes together with header h (its counters are advanced here). With
  // `sync` false the log record is not synced even on a durable station: for writes that a power
  // cut may lose (held status), which the next synced commit makes durable with it.
  void commit(format::DataHeader& h, bool sync = true);
  // Writes the buffered ranges in place between an odd and an even write sequence, with no log
  // record and no header: for held status alone (slots of the data file), which is advisory. A
  // power cut may lose it, or keep a hold whose release it lost (until HOLDBREAK); a first
  // opener's replay keeps it (replay_log). Anything else buffered is committed as by commit.
  void write_holds(format::DataHeader& h);

  // commit, with one flush of the file system (File::sync_fs, where fs_flush()) as the sync that
  // makes the record durable before its writes in place: everything written before it, in place
  // and in files written aside, is durable with it (BUILD's key files, before they take their names).
  // A record of the header alone is its own durable point: a clean close after it flushes nothing.
  void commit_flushed(format::DataHeader& h);

  // Syncs the files, gives the header a new salt and empties the log (nothing in it is needed).
  // Where one flush reaches every file, commit starts the log afresh itself (see commit).
  void checkpoint(format::DataHeader& h);
  // Whether header h names a log end past the end of the log file (nothing there to replay).
  bool log_short_of(const format::DataHeader& h) const;
  // A header torn by a checkpoint's write is rebuilt from the log's last record: with no record
  // since the log began, one holding the header as it stands is committed (synced, or made durable
  // by the flush of the file system that follows where there is one). `always`: committed however
  // the log stands (BUILD's change of the header), synced only as above.
  void log_header_record(format::DataHeader& h, bool always = false);
  // Syncs the files in place and records in the header that every applied record is durable there,
  // so that the next first opener replays nothing before it (a clean close).
  void mark_durable(format::DataHeader& h);
  void drop_cache() {
    ++epoch_;
    lru_.clear();
    cache_.clear();
  }

  // Reads without the file lock, through read-only mappings of the files (enable_mapping, once
  // every file is attached; only where all stations share one page cache). begin_optimistic reads
  // the header while no station writes (the write sequence even) and gives false where the
  // locked path must serve; from then until end_optimistic every read checks afterwards that the
  // write sequence has not moved and throws ReadConflict when it has, so that everything read
  // belongs to one committed state. Key pages and slots are not copied but taken in place
  // (in_place): validate, after everything is taken from them, makes the same check.
  void enable_mapping();
  // Every file (data, keys, log) lies on one local file system: one flush of it (File::sync_fs)
  // makes them all durable, and a checkpoint is folded into a commit's flush (see commit).
  void enable_fs_flush() { fs_flush_ = true; }
  bool fs_flush() const { return fs_flush_; }
  bool mapping() const { return mapping_; }
  bool begin_optimistic(format::DataHeader& h);
  // The flushing word of the data header (format::off::flushing) in this station's mapping of it,
  // for a wait for the file lock to watch (File::lock); nullptr where the files are not mapped.
  const std::uint32_t* flushing_hint();
  void end_optimistic() {
    optimistic_ = false;
    retired_.clear();
  }
  bool optimistic() const { return optimistic_; }
  // During a read without the lock: the bytes [off, off + n) of file `index` in place in its
  // mapping, valid to end_optimistic; nullptr when the file ends first. Another station may change
  // them underneath at any moment: every count, offset or link read from them is read once and
  // bounded before use, and nothing taken from them is used before validate.
  const std::uint8_t* in_place(int index, std::uint64_t off, std::size_t n) { return mapped(index, off, n); }
  // Throws ReadConflict when a station has written since begin_optimistic, or a mapping read from
  // took a page of zeros (see faults_moved): the last thing before what was taken in place is used.
  void validate() const {
    check_word();
    // Zeros of a page past the end of a file shortened underneath are one more kind of bytes that
    // change underneath, which the read is already bounded against: checked once, at its end.
    if (faults_moved()) throw ReadConflict{};
  }
  // Whether the files are mapped and read a page at a time (past read_around_bytes, no stream).
  bool reads_by_page() const { return mapping_ && !small_ && !streaming_; }
  // Bytes [off, off + n) of file `index` will be read soon (the records and leaf a SET's leaf names
  // next): where the files are read a page at a time, the system is asked to begin reading them
  // in now, so that a cold disk serves such ranges side by side. A hint only.
  void read_soon(int index, std::uint64_t off, std::size_t n) const {
    if (reads_by_page() && std::size_t(index) < maps_.size() && maps_[std::size_t(index)])
      maps_[std::size_t(index)]->advise(platform::Mapping::Advice::Soon, std::size_t(off), n);
  }
  // A run of reads in key order that will touch most of the files (a scan, a printout) begins
  // (on) or ends: while it lasts, the files read around even past read_around_bytes.
  void stream(bool on);

  std::uint32_t random32() { return std::uint32_t(rng_()); }
  std::uint64_t random64() { return rng_(); }

 private:
  struct Entry {
    int file;
    std::uint64_t off;
    Bytes bytes;
  };
  bool read_log_record(std::uint64_t pos, std::uint32_t salt, std::uint64_t& seq, std::vector<Entry>& entries,
                       std::uint64_t& next);
  // Writes a log record's entries in place (seq: the record's sequence number).
  void apply(std::vector<Entry>& entries, std::uint64_t seq);
  // Key file `index`'s KeyHeader::built, read from its header page in place once per operation
  // (see begin): a replay leaves out its entries of records up to it.
  std::uint64_t built(int index);
  // Applies the records of the log with this salt from offset `from`, in sequence from first_seq
  // (0: whatever the first carries); false (and nothing applied) when there is none, or when the
  // chain breaks before sequence must_reach (the last record the header in place names applied).
  // A slot held in place keeps its hold where its last logged image is of a record up to
  // must_reach and the same live record: held status written after it (write_holds) is newer.
  // `last` (when given) receives the sequence number of the last record applied.
  bool replay_log(std::uint32_t salt, std::uint64_t from, std::uint64_t first_seq, std::uint64_t must_reach,
                  std::uint64_t* last = nullptr);
  // The records of that chain (as replay_log reads them) and, in `last`, the last one's sequence.
  std::uint64_t walk_log(std::uint32_t salt, std::uint64_t from, std::uint64_t first_seq,
                         std::uint64_t& last);
  // Applies the other region than `region` where a commit started the log afresh there after record
  // `last` of the file of identity file_id (its first record last + 1); false when none did.
  bool replay_next_region(int region, std::uint64_t file_id, std::uint64_t last);
  // A torn header: the log's regions replayed from their heads, the older one first where the newer
  // continues it (see begin). false when no region holds a record.
  bool replay_regions();
  void reset_log(std::uint32_t salt, bool keep_size = false);
  // A new salt for the header: neither `old` nor the one the head of log region `region` names.
  std::uint32_t fresh_salt(std::uint32_t old, int region);
  void sync_files();  // the data and key files, when durable (the whole file system with fs_flush_)
  enum class Sync { Log, None, Files };  // how a commit makes its record durable
  void commit(format::DataHeader& h, Sync how);
  // Drops the cached pages when header h says another station changed the file.
  void follow(const format::DataHeader& h);
  // The write sequence in place (word_): made odd before the first write in place of an operation
  // (a replay included), even after its last; h takes the value.
  void seq_odd(format::DataHeader& h);
  void make_odd();  // seq_odd without a header to take the value
  void seq_even(format::DataHeader& h);
  // Writes the header in place between an odd and an even write sequence, and keeps it as seen.
  void write_header_in_place(format::DataHeader& h);
  void write_word();
  // The write sequence in a writable mapping of the data file's header page, where the files are
  // mapped and this station writes (nullptr: written with the file's write call instead).
  std::uint32_t* word_slot();
  // The flushing word in the same mapping (nullptr as word_slot): nonzero while this station, under
  // the lock, waits for the disk (Flushing).
  std::uint32_t* flushing_slot();
  // The bytes [off, off + n) of file `index` in its mapping (mapped at first use, grown in place
  // as the file grows); nullptr when the file ends first.
  const std::uint8_t* mapped(int index, std::uint64_t off, std::size_t n);
  // Tells the system how the mappings will be read (StoreOptions::read_around_bytes, stream): at
  // every new mapping and when a stream begins or ends.
  void advise();
  // A file shortened underneath its mapping: a page touched past its new end reads as zeros and
  // counts as a fault of the process (platform::mapping_faults). Whether one happened since the
  // mappings were last seen clean; what was read from them meanwhile may be those zeros.
  bool faults_moved() const {
    std::atomic_signal_fence(std::memory_order_seq_cst);  // after the reads it judges
    return platform::mapping_faults() != faults_seen_;
  }
  // Lets go of every mapping that took a page of zeros (made anew at its next use, which sees the
  // file's size again, so that a file grown back is never read as zeros). Never while bytes taken
  // in place from a mapping or the flushing word's address are in use: at the start of an
  // operation, or under the lock once the read that found the fault is done with its bytes.
  void drop_faulted() {
    if (faults_moved()) drop_faulted_now();
  }
  void drop_faulted_now();
  std::uint32_t load_word() const;
  void check_word() const;
  // Reads and checks the data header; false when it is not one of ours.
  bool read_header(format::DataHeader& h);
  void cache_put(int index, std::uint64_t off, const std::uint8_t* p, std::size_t n);
  void raw_write(int index, std::uint64_t off, const std::uint8_t* p, std::size_t n);

  Failer& failer_;
  StoreOptions opt_;
  std::mt19937_64 rng_;
  std::vector<std::unique_ptr<platform::File>> files_;
  std::vector<std::string> names_;
  std::unique_ptr<platform::File> log_;
  std::string log_name_;
  bool read_only_ = false;
  std::uint64_t epoch_ = 1;
  std::uint64_t seen_changes_ = ~0ull;
  std::uint32_t seen_salt_ = 0;
  // The log's head was found to carry this salt (0: not checked): it changes only with the header's.
  // It is the head of region log_region_.
  std::uint32_t log_salt_ = 0;
  int log_region_ = 0;
  // The last header image whose checksum was checked.
  std::uint8_t header_seen_[format::kHeaderSize] = {};
  bool header_seen_ok_ = false;
  // header_seen_ as read into a header, while it stands (a read without the lock that finds the
  // image unchanged takes it from here).
  format::DataHeader seen_read_;
  bool seen_read_ok_ = false;
  void keep_seen(const std::uint8_t* hb);  // hb (kHeaderSize bytes, checked) is the image seen
  std::uint32_t word_ = 0;
  bool mapping_ = false, optimistic_ = false, streaming_ = false;
  bool small_ = true;  // the files were within read_around_bytes at the last mapping
  bool fs_flush_ = false;
  bool wrote_ = false;          // a commit since the files were attached (a replay alone does not count)
  bool held_unsynced_ = false;  // held status written in place (write_holds) since the last sync
  bool alone_ = false;          // the first opener replays: no other station reads
  std::uint64_t replayed_records_ = 0;
  std::vector<std::uint64_t> built_;  // per file: see built(); empty until a replay needs it
  std::vector<std::unique_ptr<platform::Mapping>> maps_;
  // Mappings made anew during a read without the lock (where one could not grow in place): bytes
  // taken in place from them stay valid to the end of that read.
  std::vector<std::unique_ptr<platform::Mapping>> retired_;
  std::vector<std::uint64_t> known_;  // size of each file as last seen
  // Per file, where its mapping starts and how far it may be read without a look at the file's
  // size or the mapping's (the lesser of the two as last seen): the common case of mapped.
  struct Reach {
    const std::uint8_t* at = nullptr;
    std::uint64_t end = 0;
  };
  std::vector<Reach> reach_;
  const std::uint8_t* word_at_ = nullptr;
  std::unique_ptr<platform::Mapping> word_map_;
  bool word_map_tried_ = false;
  std::uint32_t seen_word_ = 0;
  std::uint32_t faults_seen_ = 0;  // platform::mapping_faults() when no mapping here had faulted
  // The operation's buffered writes, each range's bytes at [at, at + n) of dirty_bytes_: both
  // emptied by every commit and kept with their room, so that a write allocates nothing once warm.
  struct Dirty {
    int file;
    std::uint64_t off;
    std::size_t at, n;
  };
  std::vector<Dirty> dirty_;
  Bytes dirty_bytes_;
  Dirty* find_dirty(int index, std::uint64_t off) {
    for (Dirty& d : dirty_)
      if (d.file == index && d.off == off) return &d;
    return nullptr;
  }
  void clear_dirty() {
    dirty_.clear();
    dirty_bytes_.clear();
  }
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // commit: the logged part of each range
  Bytes log_room_;                                          // the last log record's buffer, reused
  // Read-only stations cannot replay in place: what they replayed stays here.
  std::map<std::pair<int, std::uint64_t>, Bytes> overlay_;
  // LRU of clean key pages.
  using Key = std::pair<int, std::uint64_t>;
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<std::uint64_t>()(k.second * 31 + std::uint64_t(k.first));
    }
  };
  std::list<std::pair<Key, Bytes>> lru_;
  std::unordered_map<Key, std::list<std::pair<Key, Bytes>>::iterator, KeyHash> cache_;
};

}  // namespace data
