// One Station per engine, on its own folder; only the file of the chosen layout is used. The
// station reaches the disk through a CountingFileSystem, so every sync of its commit path is
// counted; with syncing off the store is also told not to sync (StoreOptions::sync).
#include "bench/support/store_engine.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "bench/support/counting_fs.h"
#include "data/station.h"
#include "platform/clock.h"

namespace bench {
namespace {

// Durable and DurableRollback give the same options; only NoSync clears sync.
data::StoreOptions options(Durability d) {
  data::StoreOptions o;
  o.sync = d != Durability::NoSync;
  return o;
}

// Drives one station through its record buffer: a method copies a record into file().data() before
// the station call that uses it, or out of it after the call that filled it. Any GET or NEXT
// replaces what the buffer held, so the order of copy and call matters throughout.
class StoreEngine final : public Engine {
 public:
  StoreEngine(Layout l, const std::string& dir, Durability d, platform::FileSystem& fs)
      : layout_(l),
        dir_(dir),
        fs_(fs, d != Durability::NoSync),
        host_(fs_, platform::real_clock()),
        station_(host_, options(d), dir) {}
  // The body runs before the members are destroyed, so station_, host_ and fs_ are all still there
  // for CLOSE.
  ~StoreEngine() override {
    if (file().is_open()) station_.CLOSE(file());
  }

  const char* name() const override { return "store"; }

  void create() override {
    std::filesystem::create_directories(dir_);
    station_.CREATE(file());
    expect(0, "CREATE");
    open();
  }
  void open() override {
    station_.SHARE(file());
    expect(0, "SHARE");
  }

  // Returns the new record number, or 0 for a duplicate key. Any other error throws, so a caller
  // sees 0 for a duplicate only.
  std::int64_t add(const std::uint8_t* rec) override {
    std::memcpy(file().data(), rec, std::size_t(record_len()));
    station_.ADD(file());
    if (data::is_duplicate(station_.error_code())) return 0;
    expect(0, "ADD");
    return station_.POINTER(file());
  }

  bool get(std::int64_t n, std::uint8_t* rec) override {
    station_.GET(file(), n);
    if (station_.ERRORCODE() != 0) return false;
    std::memcpy(rec, file().data(), std::size_t(record_len()));
    return true;
  }

  // SET takes its start values from the record buffer, so the probe must be copied in first. Each
  // NEXT then overwrites rec, which ends up holding the last record read. With count 12 and five
  // records left in key order the result is 5; with none left it is 0 and rec is unchanged.
  int locate(const std::uint8_t* probe, int count, std::uint8_t* rec) override {
    std::memcpy(file().data(), probe, std::size_t(record_len()));
    station_.SET(name_key(), name_key());
    int n = 0;
    for (; n < count; ++n) {
      station_.NEXT(file());
      if (station_.ERRORCODE() != 0) break;
      std::memcpy(rec, file().data(), std::size_t(record_len()));
    }
    return n;
  }

  bool put(std::int64_t n, const std::uint8_t* rec) override {
    // After a get(n) the pointer is already at n and the second read is saved. The GET must stay
    // ahead of the memcpy below, or it would overwrite the new contents.
    if (station_.POINTER(file()) != n) {  // PUT rewrites the current record
      station_.GET(file(), n);
      if (station_.ERRORCODE() != 0) return false;
    }
    std::memcpy(file().data(), rec, std::size_t(record_len()));
    station_.PUT(file());
    return station_.ERRORCODE() == 0;
  }

  bool remove(std::int64_t n) override {
    // DELETE takes no record number, so GET first makes n the current record.
    station_.GET(file(), n);
    if (station_.ERRORCODE() != 0) return false;
    station_.DELETE(file());
    return station_.ERRORCODE() == 0;
  }

  // BUILD refuses a shared file: close, build (it opens the file alone), share again.
  void build() override {
    station_.CLOSE(file());
    station_.BUILD(file());
    station_.CLOSE(file());
    open();
  }

  bool update(std::int64_t n, const std::function<void(std::uint8_t*)>& change) override {
    // HOLD comes before GET so that the hold covers the read, the change and the write. The
    // callback edits the record buffer in place, and bytes it leaves alone go back as they were
    // read.
    station_.HOLD(file());
    station_.GET(file(), n);
    if (station_.ERRORCODE() != 0) return false;
    change(file().data());
    station_.PUT(file());
    if (station_.ERRORCODE() == 0) return true;
    station_.RELEASE(file());
    return false;
  }

  // Adds up every regular file directly in the folder, whatever its name; subfolders are not
  // entered.
  std::uint64_t bytes() override {
    std::uint64_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.is_regular_file()) total += e.file_size();
    return total;
  }
  std::int64_t syncs() override { return fs_.syncs(); }
  std::int64_t checkpoints() override { return fs_.log_restarts(); }

 protected:
  void scan_begin() override { station_.SET(name_key()); }
  bool scan_next(std::uint8_t* rec) override {
    station_.NEXT(file());
    if (station_.ERRORCODE() != 0) return false;
    std::memcpy(rec, file().data(), std::size_t(record_len()));
    return true;
  }
  int record_len() const override { return info(layout_).record_len; }

 private:
  data::RecordFile& file() { return layout_ == Layout::Users ? station_.BBS() : station_.PRG(); }
  data::KeyRef name_key() { return station_.key(file(), 0); }
  // Turns an unexpected code into an exception that carries the operation, the code and its text.
  void expect(int code, const char* op) {
    if (station_.ERRORCODE() != code)
      throw std::runtime_error(std::string(op) + " left code " + std::to_string(station_.ERRORCODE()) + " " +
                               station_.ERROR());
  }

  Layout layout_;
  std::string dir_;
  // Declaration order matters here: host_ is built on fs_ and station_ on host_, and they are
  // destroyed in reverse.
  CountingFileSystem fs_;
  data::ThrowingHost host_;
  data::Station station_;
};

}  // namespace

std::unique_ptr<Engine> make_store_engine(Layout l, const std::string& dir, Durability d,
                                          platform::FileSystem& fs) {
  return std::make_unique<StoreEngine>(l, dir, d, fs);
}

// The data file's size comes first and key k's size is at index k + 1.
std::vector<std::uint64_t> store_file_sizes(Layout l, const std::string& dir) {
  const data::FileDef& def = l == Layout::Users ? data::kUsersFile : data::kProgramsFile;
  std::vector<std::string> names = {std::string(def.file_name)};
  for (int k = 0; k < int(def.keys.size()); ++k) names.push_back(data::key_file_name(def.file_name, k));
  std::vector<std::uint64_t> sizes;
  for (const std::string& n : names) {
    std::error_code e;
    // The error_code overload reports a failure in e instead of throwing, which lets a missing
    // file count as 0.
    const auto size = std::filesystem::file_size(dir + "/" + n, e);
    sizes.push_back(e ? 0 : std::uint64_t(size));
  }
  return sizes;
}

}  // namespace bench
