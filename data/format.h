// The on-disk images of a record file: the data file's header and slots, the key files' header
// page and B+tree pages, and the write-ahead log. All integers are little-endian except the record
// number in a key entry, which is most significant first so that entries compare as bytes.
// docs/file-format.md describes the same layout for readers of the files.
//
// Data file header (kHeaderSize bytes at offset 0; byte 0 is the operation lock byte, byte 1 the
// sharers byte: both are lock ranges only, their contents are the header's):
//   off size meaning
//     0    8 magic "ORLVDAT\x01"
//     8    4 format version (1)
//    12    4 header size
//    16    4 record length
//    20    4 slot size (kSlotPrefix + record length)
//    24    4 number of keys
//    28    4 flags: 1 created by the program, 2 deleted slots reused
//    32    4 highest record number (slots in the file)
//    36    4 deleted records
//    40    4 head of the free chain (0 none): the most recently deleted slot
//    44    4 log salt (the log's records belong to this file only when they carry it)
//    48    4 whole-file mark: pid of the station that marked the file (0 none; never set here)
//    52    4 write sequence: odd while a station writes (from just before its log record until its
//            last write in place, or around a held-status write, which has no log record), so a
//            log record at the log offset may be committed and not applied; even, and advanced,
//            when it is done. Readers that take no lock check it before and after. Written alone
//            (4 bytes, aligned; a store into a writable mapping of the page where the files are
//            mapped); the checksum counts it as zero. In files of
//            earlier versions the log-ahead flag: 0, or 1 (odd) while a record was in flight.
//    56    8 file identity (random at CREATE, copied into every key file)
//    64    8 change counter: bumped by every writing operation
//    72    8 sequence number of the last log record applied
//    80    8 log offset just after that record
//    88   64 per key: change counter of the key file (8 x 8)
//   152  160 definition: per key (8 x 20) components, duplicate rule and length
//   312    8 durable sequence: every log record up to this one is synced in place (0: unknown)
//   320    8 log offset just after that record (where a replay after a power loss starts)
//   328    4 checksum form: 1 word_sum64; 0 (files of earlier versions) FNV-1a 64 byte by byte
//   332    4 flushing: nonzero while the station holding the operation lock waits for the disk (a
//            hint to stations waiting for the lock that it will not come free soon; never the lock,
//            never read as the state of the file). Stored alone into the writable mapping of the
//            page; the checksum counts it as zero, and every header write clears it. In files of
//            earlier versions reserved, zero.
//   508    4 checksum of bytes 0-507 (low half of the form's sum)
// Slot n (1-based) at kHeaderSize + (n-1) * slot size:
//     0    1 status: bit 0 deleted, bit 1 held
//     1    3 reserved
//     4    4 holder's pid       (when held)
//     8    4 holder's nonce     (when held)
//    12    4 next free slot     (when deleted; 0 ends the chain)
//    16    . the record image
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/records.h"
#include "platform/file.h"

namespace data::format {

inline constexpr std::uint32_t kVersion = 1;
inline constexpr int kHeaderSize = 512;
inline constexpr int kSlotPrefix = 16;
inline constexpr std::uint64_t kLockByte = 0;
inline constexpr std::uint64_t kSharersByte = 1;
inline constexpr char kDataMagic[8] = {'O', 'R', 'L', 'V', 'D', 'A', 'T', 1};
inline constexpr char kKeyMagic[8] = {'O', 'R', 'L', 'V', 'K', 'E', 'Y', 1};
inline constexpr char kLogMagic[8] = {'O', 'R', 'L', 'V', 'W', 'A', 'L', 1};
inline constexpr int kDefinitionBytes = 20;  // per key
inline constexpr std::uint8_t kDeleted = 1, kHeld = 2;

namespace off {
inline constexpr int magic = 0, version = 8, header_size = 12, record_length = 16, slot_size = 20, keys = 24,
                     flags = 28, slots = 32, deleted = 36, free_head = 40, salt = 44, mark = 48,
                     write_seq = 52, file_id = 56, changes = 64, applied_seq = 72, log_end = 80,
                     key_changes = 88, definition = 152, durable_seq = 312, durable_end = 320,
                     checksum_form = 328, flushing = 332, keys_built = 336, checksum = 508;
}
static_assert(off::key_changes + 8 * kMaxKeys == off::definition);
static_assert(off::definition + kDefinitionBytes * kMaxKeys == off::durable_seq);
static_assert(off::durable_end + 8 <= off::checksum_form && off::checksum_form + 4 <= off::flushing &&
              off::flushing + 4 <= off::keys_built && off::keys_built + 8 <= off::checksum &&
              off::flushing % 4 == 0);
inline constexpr std::uint32_t kWordSumHeader = 1;  // the checksum form written
static_assert(off::checksum + 4 == kHeaderSize);

inline std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
inline void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline std::uint64_t get64(const std::uint8_t* p) { return get32(p) | std::uint64_t(get32(p + 4)) << 32; }
inline void put64(std::uint8_t* p, std::uint64_t v) {
  put32(p, std::uint32_t(v)), put32(p + 4, std::uint32_t(v >> 32));
}
inline std::uint16_t get16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline void put16(std::uint8_t* p, std::uint16_t v) { p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8); }
// The same for bytes that another process may change underneath (a page in place in a shared
// mapping): each byte is read exactly once, so a value checked in a local is the value used, never
// the bytes read again.
inline std::uint16_t get16_once(const std::uint8_t* p) {
  const volatile std::uint8_t* v = p;
  return std::uint16_t(v[0] | v[1] << 8);
}
inline std::uint32_t get32_once(const std::uint8_t* p) {
  const volatile std::uint8_t* v = p;
  return std::uint32_t(v[0]) | std::uint32_t(v[1]) << 8 | std::uint32_t(v[2]) << 16 |
         std::uint32_t(v[3]) << 24;
}
inline std::uint32_t get32be(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
         std::uint32_t(p[3]);
}
inline void put32be(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (24 - 8 * i));
}

// FNV-1a, 64 bits: the log's and the header's checksums (damage detection, not security).
inline std::uint64_t fnv64(const std::uint8_t* p, std::size_t n, std::uint64_t h = 0xcbf29ce484222325ull) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// The log records' checksum: FNV-1a's step over 64-bit words (rotated, so that every bit reaches
// every other), the last bytes one by one. Every step is a bijection of the running value, so a
// single damaged word always shows.
inline std::uint64_t word_sum64(const std::uint8_t* p, std::size_t n,
                                std::uint64_t h = 0xcbf29ce484222325ull) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) h = std::rotl((h ^ get64(p + i)) * 0x100000001b3ull, 29);
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// A slot's prefix: the kSlotPrefix bytes before its record image.
struct SlotHead {
  std::uint8_t status = 0;
  std::uint32_t reserved = 0;  // bytes 1-3, zero as the store writes them
  std::uint32_t pid = 0, nonce = 0, next_free = 0;
  bool deleted() const { return status & kDeleted; }
  bool held() const { return status & kHeld; }
  bool known_status() const { return (status & ~(kDeleted | kHeld)) == 0; }
  static SlotHead read(const std::uint8_t* p) {
    return {p[0], std::uint32_t(p[1] | p[2] << 8 | p[3] << 16), get32(p + 4), get32(p + 8), get32(p + 12)};
  }
  void write(std::uint8_t* p) const {  // the reserved bytes zero
    p[0] = status, p[1] = p[2] = p[3] = 0;
    put32(p + 4, pid), put32(p + 8, nonce), put32(p + 12, next_free);
  }
};

// The definition image of key k (what a file made under another definition differs in).
void key_definition(const FileDef& f, int k, std::uint8_t* out);

struct DataHeader {
  std::uint32_t record_length = 0, slot_size = 0, keys = 0, flags = 0;
  std::uint32_t slots = 0, deleted = 0, free_head = 0, salt = 0, mark = 0, write_seq = 0;
  std::uint64_t file_id = 0, changes = 0, applied_seq = 0, log_end = 0;
  // The point up to which the files in place are synced (a clean close or a checkpoint): a first
  // opener replays the log from there only. 0/0 in files of earlier versions: the whole log.
  std::uint64_t durable_seq = 0, durable_end = 0;
  // The log record of the last BUILD (its sequence number), whose key files are the file's: a key
  // file made by another (KeyHeader::built) was replaced and is rebuilt. 0: no BUILD since the file
  // was made (or a file of an earlier version): any key file of the file's identity is its own.
  std::uint64_t keys_built = 0;
  std::array<std::uint64_t, kMaxKeys> key_changes{};
  std::array<std::uint8_t, kDefinitionBytes * kMaxKeys> definition{};

  void write(std::uint8_t* p) const;  // kHeaderSize bytes
  // false when the bytes are not a header of this format (magic, version, sizes, checksum; the
  // checksum only when `checksum`: for an image already checked).
  bool read(const std::uint8_t* p, bool checksum = true);
  std::uint64_t slot_offset(std::uint32_t n) const { return kHeaderSize + std::uint64_t(n - 1) * slot_size; }
  std::uint64_t file_size() const { return kHeaderSize + std::uint64_t(slots) * slot_size; }
};

// The header's checksum over bytes 0-507, the write sequence counted as zero, in the form the
// header names (offset 328).
std::uint32_t header_checksum(const std::uint8_t* p);

// A fresh header for file definition f.
DataHeader new_header(const FileDef& f, std::uint64_t file_id, std::uint32_t salt);
// Whether header h was made under definition f.
bool matches(const DataHeader& h, const FileDef& f);

// Key file: page 0 is the header, pages 1.. are B+tree pages, all kPageSize bytes.
//   off size meaning (header page)
//     0    8 magic "ORLVKEY\x01"
//     8    4 format version
//    12    4 page size
//    16    4 key number (1-based)
//    20    4 entry length (key length + 4)
//    24    4 root page (0: empty tree)
//    28    4 pages in the file (header included)
//    32    4 head of the free-page chain (0 none)
//    36    4 entries, as of the key's change counter below (not written by every operation)
//    40    4 height (levels; 0 empty)
//    48    8 file identity of the data file it belongs to
//    56   20 definition of the key
//    80    8 the data header's change counter of this key at which `entries` was exact, plus one
//            (0 in files of earlier versions, whose count every operation kept exact)
// Tree page:
//     0    1 type: 1 leaf, 2 inner, 3 free
//     1    1 reserved
//     2    2 count of entries (leaf) or separators (inner)
//     4    4 leaf: next leaf (0 none); free: next free page
//     8    4 leaf: previous leaf (0 none)
//    12    4 inner: leftmost child
//    16    . leaf: count x entry; inner: count x (separator entry, right child u32)
// An entry is the key value followed by the record number (most significant byte first). An inner
// page's separator i is greater than every entry under child i and at most every entry under child
// i + 1.
inline constexpr int kPageSize = 1024;
inline constexpr int kPageHead = 16;
inline constexpr std::uint8_t kLeaf = 1, kInner = 2, kFree = 3;
namespace koff {
inline constexpr int magic = 0, version = 8, page_size = 12, key_number = 16, entry_length = 20, root = 24,
                     pages = 28, free_head = 32, entries = 36, height = 40, file_id = 48, definition = 56,
                     counted = 80, built = 88;
}
static_assert(koff::definition + kDefinitionBytes <= koff::counted);

struct KeyHeader {
  std::uint32_t key_number = 0, entry_length = 0, root = 0, pages = 1, free_head = 0, entries = 0, height = 0;
  std::uint64_t file_id = 0;
  std::array<std::uint8_t, kDefinitionBytes> definition{};
  // The entry count is written only with the page (a split, a merge, a freed page) and made exact
  // at a clean close and by BUILD: `counted` says at which change of the key it was exact.
  std::uint64_t counted = 0;
  // BUILD made the file holding every key change of the log records up to this sequence number: a
  // replay leaves those records' entries for it out (they belong to the key file it replaced).
  // Never changes afterwards; 0 (CREATE, and files of earlier versions): every record applies.
  std::uint64_t built = 0;
  void write(std::uint8_t* p) const;  // kPageSize bytes
  bool read(const std::uint8_t* p);
  bool operator==(const KeyHeader&) const = default;
};

// Log (beside the data file, extension WAL): two regions, region 0 at offset 0 and region 1 at
// kLogRegion; each begins with a kLogHeader-byte head {magic "ORLVWAL\x01", salt (u32 at 8), region
// (u32 at 12), sequence number of its first record (u64 at 16; 0 unknown)}, then records. Logs of
// earlier versions have region 0 only, its head the magic and the salt. The records follow one
// another within a region; a commit that starts the log afresh (PageIo::commit) puts its record
// first in the other region, under a new salt. A record:
inline constexpr int kLogHeader = 32;
inline constexpr std::uint64_t kLogRegion = 4u << 20;  // where region 1 begins, and a region's size
constexpr std::uint64_t log_region_start(int region) { return region ? kLogRegion : 0; }
inline constexpr int kLogRecordHead = 24;
inline constexpr int kLogEntryHead = 16;
inline constexpr std::uint32_t kLogRecordMagic = 0x584C524F;     // "ORLX" in file order: word_sum64
inline constexpr std::uint32_t kOldLogRecordMagic = 0x574C524F;  // "ORLW" in file order: fnv64, read only
inline constexpr std::uint32_t kMaxLogBody = 64u << 20;

// The head of a log region for the file of `salt` (kLogHeader bytes).
void write_log_header(std::uint8_t* p, std::uint32_t salt, int region = 0, std::uint64_t first_seq = 0);
// The salt the head of region `region` names; false when no head stands there (or it cannot be
// read). A head at region 1 names its region.
bool read_log_salt(platform::File& log, std::uint32_t& salt, int region = 0);
// The region (0 or 1) whose head names `salt`; -1 none.
int find_log_region(platform::File& log, std::uint32_t salt);

// The bytes an entry of n bytes takes in a record's body, and a whole record of such a body.
constexpr std::size_t log_entry_bytes(std::size_t n) { return kLogEntryHead + n; }
constexpr std::uint64_t log_record_bytes(std::size_t body) {
  return kLogRecordHead + std::uint64_t(body) + 8;
}

// One log record as written: the head, then `entries` entries that come to `body` bytes (the sum of
// their log_entry_bytes), then finish() adds the checksum.
class LogRecordWriter {
 public:
  // `room`: a buffer to build the record in (its capacity reused; take() gives it back).
  LogRecordWriter(std::uint32_t salt, std::uint64_t seq, std::uint32_t entries, std::size_t body,
                  std::vector<std::uint8_t> room = {});
  void add(int file, std::uint64_t off, const std::uint8_t* p, std::size_t n);
  const std::vector<std::uint8_t>& finish();
  std::vector<std::uint8_t> take() && { return std::move(rec_); }

 private:
  std::vector<std::uint8_t> rec_;
  std::size_t at_ = kLogRecordHead;
};

// One record as read: its sequence number, its body and where the next record begins. An entry's
// bytes are body[at, at + length).
struct LogEntry {
  int file = 0;
  std::uint64_t off = 0;
  std::size_t at = 0, length = 0;
};
struct LogRecord {
  std::uint64_t seq = 0, next = 0;
  std::vector<std::uint8_t> body;
  std::vector<LogEntry> entries;
};
enum class LogRead {
  Record,  // a complete record of that salt stands at the offset
  None,    // nothing, a torn or damaged record, or one of another salt
  Failed,  // the log could not be read (its last_error tells why)
};
LogRead read_log_record(platform::File& log, std::uint64_t pos, std::uint32_t salt, LogRecord& out);
// How region r of the log begins: its head's salt, and the sequence number and file identity of its
// first record (a complete record of that salt whose last entry is a header image of this salt and
// sequence). false when the region holds no such head and record.
struct LogRegion {
  std::uint32_t salt = 0;
  std::uint64_t first_seq = 0, file_id = 0;
};
bool read_log_region(platform::File& log, int region, LogRegion& out);
// The region (-1 none) that a commit of the file of identity file_id started afresh after its record
// `seq`: its head names another salt than `salt` and its first record is the next one, seq + 1.
int log_started_afresh(platform::File& log, std::uint64_t file_id, std::uint64_t seq, std::uint32_t salt,
                       LogRegion* out = nullptr);

// How key file k's header (the file being `size` bytes long) fits the data file of header h, made
// under definition def; the first fault in this order.
enum class KeyFileFault {
  None,
  Short,      // shorter than its page count
  OtherKey,   // another key's number, entry length or definition
  OtherFile,  // made for another data file (another file identity)
  Entries,    // an entry count other than the data file's live records (where it is current), or
              // one counted at a later change of the key than the data file has seen
  Unkept,     // made by a BUILD whose header did not reach the disk (counted at the change BUILD
              // made, one past the data file's; left by earlier versions, which could give the
              // names before the header was durable): sound for the records, but BUILD again
  Replaced,   // not made by the BUILD the data header names (DataHeader::keys_built): one that BUILD
              // replaced, whose new name a power loss did not keep; BUILD again
};
// Whether kh's entry count is the count of key k as of the data file of header h (a file of an
// earlier version: always).
bool entry_count_current(const KeyHeader& kh, const DataHeader& h, int k);
KeyFileFault key_file_fault(const KeyHeader& kh, std::int64_t size, const FileDef& def, const DataHeader& h,
                            int k);
// The header of the empty key file k of the data file of header h.
KeyHeader key_file_header(const FileDef& def, const DataHeader& h, int k);

}  // namespace data::format
