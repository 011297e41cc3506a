// Recipes, per operation of each case (one store operation = lock, header read, ..., unlock):
//   get          GET: read the record
//   locate       SET: read one key page; then 12 x NEXT: read a record (the key page is kept)
//   scan         per record: NEXT: read the record
//   add          ADD: write the record, one key page per key, the header; sync
//   put-rekey    GET; PUT: read the slot status, write the record, two key pages (the entry
//                leaves one place and enters another); sync
//   delete-add   GET; DELETE: read the slot, write it, one key page per key, the header; sync;
//                then ADD as above
//   build        read the data file sequentially, write every key file sequentially; sync each
//   contention   GET with a hold: read the slot, write its held status; PUT without key
//                change: read the slot, write the record; sync (one process, no waiting)
// A cold read (get-cold, scan-cold) runs its warm recipe from a dropped page cache, as the engines'
// cold cases begin, so that each record and key page it reads first comes from the disk. A scan
// reads every page of the files: its floor reads them through in large sequential reads first (as
// the read-around of any engine would), then runs the warm recipe per record.
// The scratch files have the sizes of the store's files (its slots, its key pages).
// locate-cold reads what the case itself must read, no more: the same locates (the same probes) are
// run on the store's own files by a station whose reads are traced (TracingFileSystem: no mapping,
// so every key page and record is a read call), and the floor, from a dropped page cache, reads
// the pages of the files (4 KiB, the page cache's unit) that those reads touch: the key pages of
// each SET's path and of the NEXTs' leaves, and the data-file pages of the records returned, in
// the case's order, one read call per run of adjacent pages not read before (a page read once is
// in the cache for every later locate, as for the engines), each read waited for before the next
// (a reader that cannot issue them in parallel). What the station read while opening the files is
// read first, untimed, as the engines' opens are. No lock, no header read: reads without a hold
// take neither.
#include "bench/support/floor.h"

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "bench/support/process.h"
#include "data/format.h"
#include "platform/file.h"

namespace bench {
namespace {

constexpr int kHeader = data::format::kHeaderSize;
constexpr int kPage = data::format::kPageSize;
constexpr std::uint64_t kCachePage = 4096;  // the page cache's unit: what a read from the disk brings in

class TracingFile final : public platform::FileWrapper {
 public:
  TracingFile(std::unique_ptr<platform::File> f, ReadTrace& t, int index)
      : FileWrapper(std::move(f)), trace_(t), index_(index) {}
  long read_at(void* buf, std::size_t n, std::uint64_t off) override {
    trace_.reads.push_back({index_, off, n});
    return FileWrapper::read_at(buf, n, off);
  }
  std::unique_ptr<platform::Mapping> map(std::size_t, bool) override { return nullptr; }

 private:
  ReadTrace& trace_;
  int index_;
};

}  // namespace

std::unique_ptr<platform::File> TracingFileSystem::open(const std::string& p, platform::OpenMode m,
                                                        platform::OsError& e) {
  auto f = target_.open(p, m, e);
  if (!f) return nullptr;
  trace_.paths.push_back(p);
  return std::make_unique<TracingFile>(std::move(f), trace_, int(trace_.paths.size()) - 1);
}

class Scratch {
 public:
  Scratch(const std::string& dir, Layout l, std::int64_t records, const std::vector<std::uint64_t>& sizes)
      : li_(info(l)), records_(std::max<std::int64_t>(records, 1)) {
    rec_.resize(std::size_t(li_.record_len) + data::format::kSlotPrefix);
    auto size = [&](std::size_t i, std::uint64_t otherwise) {
      return i < sizes.size() && sizes[i] > 0 ? sizes[i] : otherwise;
    };
    data_ = make(dir + "/floor.dat", size(0, std::uint64_t(kHeader + records_ * std::int64_t(rec_.size()))));
    for (int k = 0; k < li_.keys; ++k) {
      const std::uint64_t entries = std::uint64_t(records_) * std::uint64_t(li_.key_len[k] + 4);
      key_sizes_.push_back(size(std::size_t(k) + 1, entries * 3 / 2 + kPage));
      keys_.push_back(make(dir + "/floor.k0" + std::to_string(k + 1), key_sizes_.back()));
    }
    page_.resize(kPage);
    header_.resize(kHeader);
  }

  // One store operation.
  void op(int rec_reads, int rec_writes, int key_reads, int key_writes, bool header_write, bool sync) {
    if (!data_->lock(0, 1, true, true)) throw std::runtime_error("floor: lock failed");
    data_->read_at(header_.data(), kHeader, 0);
    const std::uint64_t slot = kHeader + (rng_() % std::uint64_t(records_)) * rec_.size();
    for (int i = 0; i < rec_reads; ++i) data_->read_at(rec_.data(), rec_.size(), slot);
    for (int i = 0; i < rec_writes; ++i) data_->write_at(rec_.data(), rec_.size(), slot);
    for (int i = 0; i < key_reads; ++i) keys_[0]->read_at(page_.data(), kPage, page_off(0));
    for (int i = 0; i < key_writes; ++i) {
      const int k = i % li_.keys;
      keys_[std::size_t(k)]->write_at(page_.data(), kPage, page_off(k));
    }
    if (header_write) data_->write_at(header_.data(), kHeader, 0);
    if (sync && durable_) data_->sync();
    data_->unlock(0, 1);
  }

  void build() {
    std::vector<std::uint8_t> buf(1 << 16);
    const std::uint64_t total = std::uint64_t(records_) * rec_.size();
    for (std::uint64_t off = 0; off < total; off += buf.size())
      data_->read_at(buf.data(), buf.size(), kHeader + off);
    for (int k = 0; k < li_.keys; ++k) {
      for (std::uint64_t off = 0; off < key_sizes_[std::size_t(k)]; off += buf.size())
        keys_[std::size_t(k)]->write_at(buf.data(), buf.size(), off);
      if (durable_) keys_[std::size_t(k)]->sync();
    }
  }

  // Every file read from start to end in large reads.
  void read_through() {
    for (const std::string& p : paths_) bench::read_through(p);
  }

  ~Scratch() {
    data_.reset();
    keys_.clear();
    platform::OsError e;
    for (const auto& p : paths_) platform::real_file_system().remove(p, e);
  }

  int keys() const { return li_.keys; }
  std::int64_t records() const { return records_; }
  void set_durable(bool d) { durable_ = d; }

 private:
  std::unique_ptr<platform::File> make(const std::string& path, std::uint64_t size) {
    platform::OsError e;
    paths_.push_back(path);
    auto f = platform::real_file_system().create(path, e);
    if (!f) throw std::runtime_error("floor: cannot create " + path);
    std::vector<std::uint8_t> chunk(1 << 20, 0x20);
    for (std::uint64_t off = 0; off < size; off += chunk.size())
      f->write_at(chunk.data(), std::min<std::uint64_t>(chunk.size(), size - off), off);
    return f;
  }
  std::uint64_t page_off(int k) { return (rng_() % (key_sizes_[std::size_t(k)] / kPage)) * kPage; }

  const LayoutInfo& li_;
  std::int64_t records_;
  bool durable_ = true;
  std::unique_ptr<platform::File> data_;
  std::vector<std::unique_ptr<platform::File>> keys_;
  std::vector<std::uint64_t> key_sizes_;
  std::vector<std::uint8_t> rec_, page_, header_;
  std::vector<std::string> paths_;
  std::mt19937_64 rng_{7};
};

namespace {

void run_once(Scratch& s, Case c) {
  const int nk = s.keys();
  switch (warm(c)) {
    case Case::Get:
    case Case::Scan:
      s.op(1, 0, 0, 0, false, false);
      break;
    case Case::Locate:
      s.op(0, 0, 1, 0, false, false);
      for (int i = 0; i < kLocateReads; ++i) s.op(1, 0, 0, 0, false, false);
      break;
    case Case::Add:
      s.op(0, 1, 0, nk, true, true);
      break;
    case Case::Put:
      s.op(1, 0, 0, 0, false, false);
      s.op(1, 1, 0, 2, false, true);
      break;
    case Case::DeleteAdd:
      s.op(1, 0, 0, 0, false, false);
      s.op(1, 1, 0, nk, true, true);
      s.op(0, 1, 0, nk, true, true);
      break;
    case Case::Build:
      s.build();
      break;
    case Case::Contention:
      s.op(1, 1, 0, 0, false, false);
      s.op(1, 1, 0, 0, false, true);
      break;
    case Case::ContentionRekey:
      s.op(1, 1, 0, 0, false, false);
      s.op(1, 1, 0, 2, false, true);
      break;
    default:
      break;
  }
}

}  // namespace

Floor::Floor(const std::string& dir, Layout l, std::int64_t records, const std::vector<std::uint64_t>& sizes)
    : s_(std::make_unique<Scratch>(dir, l, records, sizes)) {}

Floor::~Floor() = default;

double Floor::cold_us(const ReadTrace& t, int ops) {
  if (!drop_page_cache()) return 0;
  std::vector<std::unique_ptr<platform::File>> files;
  for (const std::string& p : t.paths) {
    platform::OsError e;
    files.push_back(platform::real_file_system().open(p, platform::OpenMode::ReadOnly, e));
    if (!files.back()) throw std::runtime_error("floor: cannot open " + p);
  }
  std::set<std::pair<int, std::uint64_t>> in_cache;
  std::vector<std::uint8_t> buf;
  // The pages of one traced read not read before: one read call per run of adjacent ones.
  auto read = [&](const ReadTrace::Read& r) {
    const std::uint64_t last = (r.off + std::max<std::size_t>(r.n, 1) - 1) / kCachePage;
    for (std::uint64_t page = r.off / kCachePage; page <= last;) {
      std::uint64_t end = page;
      while (end <= last && in_cache.insert({r.file, end}).second) ++end;
      if (end > page) {
        buf.resize((end - page) * kCachePage);
        files[std::size_t(r.file)]->read_at(buf.data(), buf.size(), page * kCachePage);
      }
      page = std::max(end, page + 1);
    }
  };
  for (std::size_t i = 0; i < t.begun; ++i) read(t.reads[i]);
  const double t0 = now_seconds();
  for (std::size_t i = t.begun; i < t.reads.size(); ++i) read(t.reads[i]);
  return (now_seconds() - t0) * 1e6 / std::max(ops, 1);
}

double Floor::us(Case c, bool durable, int ops) {
  s_->set_durable(durable);
  if (c == Case::Build) ops = 1;
  double through_us = 0;
  if (warm(c) != c && drop_page_cache()) {
    if (warm(c) == Case::Scan) {
      const double t0 = now_seconds();
      s_->read_through();
      through_us = (now_seconds() - t0) * 1e6 / double(s_->records());
    }
  } else {
    run_once(*s_, c);  // warm the page cache as the engines' files are warm
  }
  const double t0 = now_seconds();
  for (int i = 0; i < ops; ++i) run_once(*s_, c);
  return through_us + (now_seconds() - t0) * 1e6 / std::max(ops, 1);
}

}  // namespace bench
