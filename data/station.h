// A station: this program's view of the three record files, with their record buffers, current
// records, orders, flags and holds, the program-wide error code and HOLDBREAK. Two Station objects
// in one process behave as two stations on the network: they share nothing but the files.
// Operations never throw and never fail in the caller's face: each sets ERRORCODE (see the comment
// of each), except POINTER, EOF_, BOF, NAME, CLEAR, ERRORCODE and ERROR. Damage, failed disk I/O and
// wrong calls end the program through StoreHost::halt after the report went to "VORTANE.DMP".
// Every operation on a file runs under the file lock (first byte of the data file) and holds no
// lock afterwards; SHARE keeps a shared lock on the sharers byte, OPEN an exclusive one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/errors.h"
#include "data/host.h"
#include "data/key_tree.h"
#include "data/pager.h"
#include "data/records.h"

namespace data {

class Station;

// A hold that another station keeps longer than this is taken as abandoned: the program's waits for
// a held record (start-up, a form's save) run under HOLDBREAK with it.
inline constexpr int kAbandonedHoldSeconds = 120;

enum class OpenState { Closed, Exclusive, Shared };

// One record file as this station sees it. The record buffer is public: screens bind fields to
// buffer.data() + Field::offset.
class RecordFile {
 public:
  const FileDef& def;
  std::vector<std::uint8_t> buffer;

  std::uint8_t* data() { return buffer.data(); }
  OpenState state() const { return state_; }
  bool is_open() const { return state_ != OpenState::Closed; }
  std::uint32_t held() const { return held_; }
  // Log records the opening of the file wrote again in place (completing what a stopped station
  // had logged); 0 when closed.
  std::uint64_t replayed_records() const { return io_ ? io_->replayed_records() : 0; }

  RecordFile(Station& station, const FileDef& d, int index);
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

 private:
  friend class Station;
  friend class FileOp;
  struct Position {
    bool chosen = false;
    int key = -1;       // -1: record-number order
    bool whole = true;  // SET(file) / SET(key): NEXT reads the first, PREVIOUS the last
    std::string at;     // entry the position is kept at (key value + record number, or record number)
    bool next_incl = false,
         prev_incl = false;  // NEXT reads the first entry >= at (else >), PREVIOUS <= (else <)
    KeyTree::Cursor hint;    // leaf place of `at` when it was read
    std::uint64_t hint_changes = 0;
  };

  Station& station_;
  int index_;
  OpenState state_ = OpenState::Closed;
  std::string open_name_;
  std::unique_ptr<PageIo> io_;
  std::vector<KeyTree> trees_;
  format::DataHeader h_;
  std::uint32_t current_ = 0;
  std::vector<std::uint8_t> current_image_;  // the current record as read or written (its key values)
  std::vector<std::uint32_t> soon_;          // records a SET by value found next (Station::set_by_value)
  Position pos_;
  bool eof_ = true, bof_ = true;
  bool hold_request_ = false;
  int hold_timeout_ = -1;  // seconds, -1 without limit
  std::uint32_t held_ = 0;
  bool found_missing_ = false;  // the last SHARE or OPEN found no data file
  // What a read may change, kept while it runs without the lock so that a retry starts afresh.
  struct ReadState {
    std::vector<std::uint8_t> buffer;
    std::uint32_t current = 0;
    std::vector<std::uint8_t> image;
    Position pos;
    bool eof = true, bof = true;
  };
  ReadState saved_;
  // Room a read reuses: the entry it goes to, a slot's bytes and its record.
  struct Target {
    std::string entry;
    KeyTree::Cursor cursor;
  };
  Target target_;
  std::vector<std::uint8_t> slot_bytes_, slot_rec_;
  int steps_ = 0;  // NEXT and PREVIOUS since the last SET or GET
};

// A key of a file, the argument of SET and DUPLICATE.
struct KeyRef {
  RecordFile* file;
  int key;
};

class Station : private Failer {
 public:
  // The files lie in `folder` ("" = the current directory). The default options sync the log before
  // an operation succeeds; tests and benchmarks may turn syncing off (see StoreOptions).
  Station(StoreHost& host, StoreOptions options = {}, std::string folder = "");
  ~Station() override;
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  RecordFile& PHN() { return *files_[0]; }
  RecordFile& BBS() { return *files_[1]; }
  RecordFile& PRG() { return *files_[2]; }
  KeyRef key(RecordFile& f, int k) { return {&f, k}; }

  // Opens the data and key files for several stations. FileAlreadyOpen (51): already open (stays
  // open); FileNotFound (2): no data file; KeyFileMustBeRebuilt (46): a key file missing;
  // DataFileMismatch (27): made under another definition; InvalidDataFile (36): not a data file of
  // ours, or longer or shorter than its slot count; InvalidKeyFile (38): a key file damaged or not
  // this file's; AccessDenied (5): another station has it open alone; FileOpenedReadOnly (67): it
  // could only be opened for reading (it is then open). Any failure but 51 and 67 leaves the file
  // closed.
  void SHARE(RecordFile& f);
  // The same, so that no other station opens the file while it is open here (AccessDenied while
  // another station shares it).
  void OPEN(RecordFile& f);
  // Closes the files and ends this station's hold. FileNotOpen (37): not open.
  void CLOSE(RecordFile& f);
  // Creates an empty data file and empty key files (written aside, then renamed), closing the file
  // first; leaves it closed. NoCreateAttribute (54); AccessDenied (5): another station has the
  // file open; the operating system's codes.
  void CREATE(RecordFile& f);
  // Rebuilds every key file from the data file, opening the file alone if it is closed. Halts on
  // failure and when the file is shared (ExclusiveAccessRequired, 63).
  void BUILD(RecordFile& f);
  std::string NAME(RecordFile& f);

  void SET(RecordFile& f);
  void SET(KeyRef k);
  void SET(KeyRef k, KeyRef again);
  void SET(KeyRef k, KeyRef again, std::int64_t record);
  // RecordNotAvailable (33): no next record (EOF_ is then 1 and the buffer unchanged), no order
  // or not open; RecordAlreadyHeld (43): held elsewhere and a requested hold timed out.
  void NEXT(RecordFile& f);
  void PREVIOUS(RecordFile& f);
  void SKIP(RecordFile& f, std::int64_t count);
  // RecordNotFound (35): no such record (the file then has no current record); RecordAlreadyHeld
  // (43) as NEXT.
  void GET(RecordFile& f, std::int64_t record);
  // RecordNotAvailable (33): no current record, deleted, or held by another station (or this
  // station's hold on it was broken by another station's HOLDBREAK since it was read);
  // CreatesDuplicateKey (40): a changed unique key would duplicate (nothing written); AccessDenied
  // (5): the file is open read-only.
  void PUT(RecordFile& f);
  // CreatesDuplicateKey (40): the value of a unique key exists (nothing written). The new record
  // becomes current.
  void ADD(RecordFile& f);
  // RecordNotAvailable (33) as PUT.
  void DELETE(RecordFile& f);
  void HOLD(RecordFile& f);
  void HOLD(RecordFile& f, double seconds);
  // RecordNotAvailable (33): not open, no current record, or another station holds it.
  void RELEASE(RecordFile& f);
  std::int64_t POINTER(RecordFile& f) { return f.current_; }
  // EOF is a macro of <cstdio>; the store's EOF is spelled EOF_.
  int EOF_(RecordFile& f) { return f.is_open() ? (f.eof_ ? 1 : 0) : 1; }
  int BOF(RecordFile& f) { return f.is_open() ? (f.bof_ ? 1 : 0) : 1; }
  int DUPLICATE(KeyRef k);
  void CLEAR(RecordFile& f, int n = 0) { clear_record(f.def, f.data(), n); }
  void HOLDBREAK() { set_error(Err::None), holdbreak_tenths_ = 0; }
  void HOLDBREAK(double seconds);
  int ERRORCODE() const { return error_; }
  Err error_code() const { return Err(error_); }  // ERRORCODE by name
  std::string ERROR() const { return std::string(error_text(error_)); }

  StoreHost& host() { return host_; }
  std::uint32_t nonce() const { return nonce_; }
  std::uint32_t pid() const { return pid_; }
  const std::string& folder() const { return folder_; }
  std::string path_of(std::string_view name) const;

  // Halts with a report naming `subject` (a file or an operation's text).
  [[noreturn]] void halt(const std::string& subject, Err code, platform::OsError os = {},
                         const std::source_location& where = std::source_location::current());
  // The same, for a failure of the operating system: its code is the report's.
  [[noreturn]] void halt(const std::string& subject, platform::OsError os,
                         const std::source_location& where = std::source_location::current()) {
    halt(subject, Err(os.code), os, where);
  }

 private:
  friend class FileOp;
  Failer& failer() { return *this; }
  [[noreturn]] void fail(const std::string& subject, Err code, platform::OsError os,
                         const std::source_location& where) override {
    halt(subject, code, os, where);
  }
  void set_error(Err e) { error_ = code(e); }
  RecordFile& check(RecordFile& f, const char* op);
  int check_key(KeyRef k, const char* op);
  Err open_file(RecordFile& f, bool exclusive, bool check_keys);
  std::unique_ptr<platform::File> creation_lock(RecordFile& f, bool exclusive, platform::OsError& err);
  void close_files(RecordFile& f);
  void ensure_open(RecordFile& f, const char* op);
  void set_by_value(KeyRef k, KeyRef again, std::int64_t record, bool with_record);
  void read_step(RecordFile& f, int dir, std::int64_t record, const char* op);
  // Counts a NEXT or PREVIOUS (step) or a SET or GET (not): a long run of steps is a scan, for
  // which the files are read ahead (PageIo::stream) until the run ends.
  void count_step(RecordFile& f, bool step);
  // Runs body(FileOp&), a read that writes nothing: first a few times without the file lock where
  // the files allow it, then under the lock.
  template <class Body>
  void read_op(RecordFile& f, Body&& body);
  void set_position(RecordFile& f, std::optional<std::string> at_entry);
  void update_flags(RecordFile& f);
  bool writes_refused(RecordFile& f);

  StoreHost& host_;
  StoreOptions options_;
  std::string folder_;
  std::array<std::unique_ptr<RecordFile>, 3> files_;
  int error_ = 0;
  int holdbreak_tenths_ = 0;    // 0 off
  bool unlocked_read_ = false;  // a read without the lock runs: trouble means "try again locked"
  std::uint32_t pid_;
  // Removes the files written aside for f that no station can still be writing (see CREATE).
  void remove_abandoned(RecordFile& f);
  std::uint32_t nonce_;
  std::uint64_t seed_;
};

// The file names of a record file: the key file of key k (0-based) and the log.
std::string key_file_name(std::string_view data_name, int k);
std::string log_file_name(std::string_view data_name);
// The creation lock of a record file: a small file that is never removed (see CREATE).
std::string lock_file_name(std::string_view data_name);
// A file's path in a folder ("" the current one).
std::string path_in(const std::string& folder, std::string_view name);

}  // namespace data
