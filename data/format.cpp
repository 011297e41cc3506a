// Header images of the data and key files, the log's header and records, and how a key file fits
// its data file.
#include "data/format.h"

namespace data::format {

// The image is zeroed first, so unused component places compare equal between two definitions.
// Each component takes four bytes from offset 4: component 1 has its field offset in bytes 8-9,
// its type in byte 10 and its width in byte 11. Names are left out, so renaming a field or key
// doesn't change the image, while moving a field does.
void key_definition(const FileDef& f, int k, std::uint8_t* out) {
  std::memset(out, 0, kDefinitionBytes);
  const KeyDef& key = f.keys[std::size_t(k)];
  out[0] = std::uint8_t(key.ncomponents);
  out[1] = key.duplicates ? 1 : 0;
  put16(out + 2, std::uint16_t(key.length));
  for (int c = 0; c < key.ncomponents && c < kMaxComponents; ++c) {
    const Field& fld = f.fields[std::size_t(key.components[c])];
    put16(out + 4 + 4 * c, std::uint16_t(fld.offset));
    out[6 + 4 * c] = std::uint8_t(fld.type);
    out[7 + 4 * c] = std::uint8_t(fld.width);
  }
}

// Fills p with the whole header. The flushing hint has no field here and stays zero from the
// memset. The checksum has to be stored last, because it is taken from the bytes already in p, the
// checksum form among them.
void DataHeader::write(std::uint8_t* p) const {
  std::memset(p, 0, kHeaderSize);
  std::memcpy(p + off::magic, kDataMagic, 8);
  put32(p + off::version, kVersion);
  put32(p + off::header_size, kHeaderSize);
  put32(p + off::record_length, record_length);
  put32(p + off::slot_size, slot_size);
  put32(p + off::keys, keys);
  put32(p + off::flags, flags);
  put32(p + off::slots, slots);
  put32(p + off::deleted, deleted);
  put32(p + off::free_head, free_head);
  put32(p + off::salt, salt);
  put32(p + off::mark, mark);
  put32(p + off::write_seq, write_seq);
  put64(p + off::file_id, file_id);
  put64(p + off::changes, changes);
  put64(p + off::applied_seq, applied_seq);
  put64(p + off::log_end, log_end);
  for (int k = 0; k < kMaxKeys; ++k) put64(p + off::key_changes + 8 * k, key_changes[std::size_t(k)]);
  std::memcpy(p + off::definition, definition.data(), definition.size());
  put64(p + off::durable_seq, durable_seq);
  put64(p + off::durable_end, durable_end);
  put64(p + off::keys_built, keys_built);
  put32(p + off::checksum_form, kWordSumHeader);
  put32(p + off::checksum, header_checksum(p));
}

std::uint32_t header_checksum(const std::uint8_t* p) {
  // The write sequence and the flushing hint are written alone, so the checksum passes over them
  // (as zero).
  std::uint8_t b[off::checksum];
  // The two passed-over fields are zeroed in a copy, so the caller's image keeps them.
  std::memcpy(b, p, sizeof b);
  std::memset(b + off::write_seq, 0, 4);
  std::memset(b + off::flushing, 0, 4);
  if (get32(p + off::checksum_form) == kWordSumHeader) return std::uint32_t(word_sum64(b, sizeof b));
  return std::uint32_t(fnv64(b, sizeof b));
}

// The fields are assigned before their ranges are checked, so after false the object may hold
// rejected values and must not be used.
bool DataHeader::read(const std::uint8_t* p, bool checksum) {
  if (std::memcmp(p + off::magic, kDataMagic, 8) != 0) return false;
  if (get32(p + off::version) != kVersion || get32(p + off::header_size) != kHeaderSize) return false;
  // Comes before the checksum test because header_checksum sums any form but kWordSumHeader as
  // FNV-1a; an unknown form 2 would otherwise be judged by the wrong sum.
  if (get32(p + off::checksum_form) > kWordSumHeader) return false;
  if (checksum && get32(p + off::checksum) != header_checksum(p)) return false;
  record_length = get32(p + off::record_length);
  slot_size = get32(p + off::slot_size);
  keys = get32(p + off::keys);
  flags = get32(p + off::flags);
  slots = get32(p + off::slots);
  deleted = get32(p + off::deleted);
  free_head = get32(p + off::free_head);
  salt = get32(p + off::salt);
  mark = get32(p + off::mark);
  write_seq = get32(p + off::write_seq);
  file_id = get64(p + off::file_id);
  changes = get64(p + off::changes);
  applied_seq = get64(p + off::applied_seq);
  log_end = get64(p + off::log_end);
  for (int k = 0; k < kMaxKeys; ++k) key_changes[std::size_t(k)] = get64(p + off::key_changes + 8 * k);
  std::memcpy(definition.data(), p + off::definition, definition.size());
  durable_seq = get64(p + off::durable_seq);
  durable_end = get64(p + off::durable_end);
  keys_built = get64(p + off::keys_built);
  // Counts that cannot belong to a sound file.
  if (record_length == 0 || record_length > 65536 || slot_size != record_length + kSlotPrefix) return false;
  // The key count bounds indexes into the per-key arrays, and the slot limit keeps every record
  // number within a signed 32-bit integer.
  if (keys > kMaxKeys || deleted > slots || free_head > slots || slots > 0x7FFFFFFFu) return false;
  // The deleted count and the free chain are empty together or not at all: 3 deleted records with
  // a free head of 0 is refused.
  if ((deleted == 0) != (free_head == 0)) return false;
  // Records start after the region's head, so the log offset is at least 32 even before the first
  // commit.
  if (log_end < kLogHeader) return false;
  return true;
}

// Counters and slot count keep their zero defaults. A record length of 100 gives slots of 116
// bytes, and a file with both create and reuse set gets flags 3. The definition has room for
// kMaxKeys images, so f may not have more keys than that.
DataHeader new_header(const FileDef& f, std::uint64_t file_id, std::uint32_t salt) {
  DataHeader h;
  h.record_length = std::uint32_t(f.record_length);
  h.slot_size = std::uint32_t(f.record_length + kSlotPrefix);
  h.keys = std::uint32_t(f.keys.size());
  h.flags = (f.create ? 1u : 0u) | (f.reuse ? 2u : 0u);
  h.file_id = file_id;
  h.salt = salt;
  h.log_end = kLogHeader;
  h.durable_end = kLogHeader;  // a new file is synced whole
  for (std::size_t k = 0; k < f.keys.size(); ++k)
    key_definition(f, int(k), h.definition.data() + kDefinitionBytes * k);
  return h;
}

bool matches(const DataHeader& h, const FileDef& f) {
  // Identity and salt are passed as zero because they aren't compared. The slot size needs no
  // comparison either, since read() accepts only record length plus prefix.
  const DataHeader want = new_header(f, 0, 0);
  return h.record_length == want.record_length && h.keys == want.keys && h.flags == want.flags &&
         h.definition == want.definition;
}

void KeyHeader::write(std::uint8_t* p) const {
  std::memset(p, 0, kPageSize);
  std::memcpy(p + koff::magic, kKeyMagic, 8);
  put32(p + koff::version, kVersion);
  put32(p + koff::page_size, kPageSize);
  put32(p + koff::key_number, key_number);
  put32(p + koff::entry_length, entry_length);
  put32(p + koff::root, root);
  put32(p + koff::pages, pages);
  put32(p + koff::free_head, free_head);
  put32(p + koff::entries, entries);
  put32(p + koff::height, height);
  put64(p + koff::file_id, file_id);
  std::memcpy(p + koff::definition, definition.data(), definition.size());
  put64(p + koff::counted, counted);
  put64(p + koff::built, built);
}

bool KeyHeader::read(const std::uint8_t* p) {
  if (std::memcmp(p + koff::magic, kKeyMagic, 8) != 0) return false;
  if (get32(p + koff::version) != kVersion || get32(p + koff::page_size) != kPageSize) return false;
  key_number = get32(p + koff::key_number);
  entry_length = get32(p + koff::entry_length);
  root = get32(p + koff::root);
  pages = get32(p + koff::pages);
  free_head = get32(p + koff::free_head);
  entries = get32(p + koff::entries);
  height = get32(p + koff::height);
  file_id = get64(p + koff::file_id);
  std::memcpy(definition.data(), p + koff::definition, definition.size());
  counted = get64(p + koff::counted);
  built = get64(p + koff::built);
  // The shortest entry is a one-byte key and its four-byte record number. Page 0 is the header
  // itself, so the page count is at least 1, and both root and free head must lie below it, 0
  // meaning none.
  if (entry_length < 5 || entry_length > kMaxKeyLength + 4 || pages == 0 || root >= pages ||
      free_head >= pages)
    return false;
  if ((root == 0) != (height == 0) || height > 64) return false;
  return true;
}

KeyHeader key_file_header(const FileDef& def, const DataHeader& h, int k) {
  KeyHeader kh;
  kh.key_number = std::uint32_t(k + 1);
  kh.entry_length = std::uint32_t(def.keys[std::size_t(k)].length + 4);
  kh.file_id = h.file_id;
  std::memcpy(kh.definition.data(), h.definition.data() + kDefinitionBytes * k, kDefinitionBytes);
  // Stored one higher than the change counter because 0 is taken by files without this field: at
  // key change 7 the value is 8.
  kh.counted = h.key_changes[std::size_t(k)] + 1;
  return kh;
}

bool entry_count_current(const KeyHeader& kh, const DataHeader& h, int k) {
  // With the key at change 7, a count stored with 8 is current, while one stored with 5 is merely
  // old and is not held against the file.
  return kh.counted == 0 || kh.counted == h.key_changes[std::size_t(k)] + 1;
}

// The order of the tests decides which fault is reported when several apply, so moving one changes
// the answer callers get.
KeyFileFault key_file_fault(const KeyHeader& kh, std::int64_t size, const FileDef& def, const DataHeader& h,
                            int k) {
  const KeyHeader want = key_file_header(def, h, k);
  if (size < std::int64_t(kh.pages) * kPageSize) return KeyFileFault::Short;
  if (kh.key_number != want.key_number || kh.entry_length != want.entry_length ||
      kh.definition != want.definition)
    return KeyFileFault::OtherKey;
  if (kh.file_id != want.file_id) return KeyFileFault::OtherFile;
  // A count is checked where it is current; one counted at a change the data file never reached
  // belongs to a later state of the file than the data file's.
  if (kh.built != 0 && kh.counted == h.key_changes[std::size_t(k)] + 2) return KeyFileFault::Unkept;
  if (h.keys_built != 0 && kh.built != h.keys_built) return KeyFileFault::Replaced;
  if (kh.counted > h.key_changes[std::size_t(k)] + 1) return KeyFileFault::Entries;
  // Each live record has one entry in each key: 10 slots with 3 deleted call for 7 entries.
  if (entry_count_current(kh, h, k) && kh.entries != h.slots - h.deleted) return KeyFileFault::Entries;
  return KeyFileFault::None;
}

void write_log_header(std::uint8_t* p, std::uint32_t salt, int region, std::uint64_t first_seq) {
  std::memset(p, 0, kLogHeader);
  std::memcpy(p, kLogMagic, 8);
  put32(p + 8, salt);
  put32(p + 12, std::uint32_t(region));
  put64(p + 16, first_seq);
}

bool read_log_salt(platform::File& log, std::uint32_t& salt, int region) {
  std::uint8_t head[kLogHeader];
  // A log that ends before this region gives a short read, which counts as no head. The stored
  // region number must match too, and salt is left alone on failure.
  if (log.read_at(head, sizeof head, log_region_start(region)) != long(sizeof head) ||
      std::memcmp(head, kLogMagic, 8) != 0 || get32(head + 12) != std::uint32_t(region))
    return false;
  salt = get32(head + 8);
  return true;
}

int find_log_region(platform::File& log, std::uint32_t salt) {
  std::uint32_t s = 0;
  for (int r = 0; r < 2; ++r)
    if (read_log_salt(log, s, r) && s == salt) return r;
  return -1;
}

// The caller must know the exact body size beforehand, as add() never grows the buffer. Entries of
// 512 and 116 bytes come to 528 + 132 = 660, which makes a record of 692 bytes with head and
// checksum.
LogRecordWriter::LogRecordWriter(std::uint32_t salt, std::uint64_t seq, std::uint32_t entries,
                                 std::size_t body, std::vector<std::uint8_t> room)
    : rec_(std::move(room)) {
  rec_.resize(log_record_bytes(body));  // every byte is written below, the reserved ones too
  put32(&rec_[0], kLogRecordMagic);
  put32(&rec_[4], salt);
  put64(&rec_[8], seq);
  put32(&rec_[16], entries);
  put32(&rec_[20], std::uint32_t(body));
}

void LogRecordWriter::add(int file, std::uint64_t off, const std::uint8_t* p, std::size_t n) {
  rec_[at_] = std::uint8_t(file);
  // Cleared by hand because a reused buffer may still hold old bytes here, and the checksum covers
  // them.
  rec_[at_ + 1] = rec_[at_ + 2] = rec_[at_ + 3] = 0;
  put32(&rec_[at_ + 4], std::uint32_t(n));
  put64(&rec_[at_ + 8], off);
  std::memcpy(&rec_[at_ + kLogEntryHead], p, n);
  at_ += log_entry_bytes(n);
}

const std::vector<std::uint8_t>& LogRecordWriter::finish() {
  const std::size_t body = rec_.size() - kLogRecordHead - 8;
  // The head's sum seeds the body's. The head is 24 bytes, three whole words, so the result equals
  // one sum over both, and a reader can hold them in separate buffers.
  put64(&rec_[kLogRecordHead + body],
        word_sum64(&rec_[kLogRecordHead], body, word_sum64(rec_.data(), kLogRecordHead)));
  return rec_;
}

namespace {

// The checksum a record of that magic carries over its head and body (false: no such magic).
bool log_record_sum(const std::uint8_t* head, const std::uint8_t* body, std::size_t n, std::uint64_t& sum) {
  // With n of 0 the body is never touched, so a caller may pass nullptr just to learn whether the
  // magic is known.
  const std::uint32_t magic = get32(head);
  if (magic == kLogRecordMagic)
    sum = word_sum64(body, n, word_sum64(head, kLogRecordHead));
  else if (magic == kOldLogRecordMagic)
    sum = fnv64(body, n, fnv64(head, kLogRecordHead));
  else
    return false;
  return true;
}

}  // namespace

// The head is vetted before the body is read, and the checksum before the entries are parsed. On
// anything but Record, out may hold leftovers of the attempt, since its buffers are reused.
LogRead read_log_record(platform::File& log, std::uint64_t pos, std::uint32_t salt, LogRecord& out) {
  std::uint8_t head[kLogRecordHead];
  const long r = log.read_at(head, sizeof head, pos);
  if (r < 0) return LogRead::Failed;
  std::uint64_t sum = 0;
  if (r != long(sizeof head) || get32(head + 4) != salt || !log_record_sum(head, nullptr, 0, sum))
    return LogRead::None;
  const std::uint32_t count = get32(head + 16), body = get32(head + 20);
  // Limits the allocation below before the checksum can vouch for the length. Each entry needs at
  // least its 16-byte head, so a body of 660 bytes can hold no more than 41.
  if (body > kMaxLogBody || count > body / kLogEntryHead) return LogRead::None;
  std::vector<std::uint8_t>& b = out.body;
  b.resize(std::size_t(body) + 8);
  const long rb = log.read_at(b.data(), b.size(), pos + kLogRecordHead);
  if (rb < 0) return LogRead::Failed;
  if (rb != long(b.size())) return LogRead::None;
  if (!log_record_sum(head, b.data(), body, sum) || get64(b.data() + body) != sum) return LogRead::None;
  out.entries.clear();
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + kLogEntryHead > body) return LogRead::None;
    const int file = b[at];
    const std::uint32_t len = get32(&b[at + 4]);
    const std::uint64_t off = get64(&b[at + 8]);
    at += kLogEntryHead;
    // The length is compared with what remains, which can't wrap because at is within body here.
    // File 0 is the data file, 1 to kMaxKeys the key files.
    if (len > body - at || file > kMaxKeys) return LogRead::None;
    out.entries.push_back({file, off, at, len});
    at += len;
  }
  // Entries must fill the body exactly; leftover bytes mean count and body disagree.
  if (at != body) return LogRead::None;
  out.seq = get64(head + 8);
  // A record at offset 32 with a 660-byte body puts the next one at 32 + 692 = 724.
  out.next = pos + log_record_bytes(body);
  return LogRead::Record;
}

bool read_log_region(platform::File& log, int region, LogRegion& out) {
  LogRecord rec;
  if (!read_log_salt(log, out.salt, region) ||
      read_log_record(log, log_region_start(region) + kLogHeader, out.salt, rec) != LogRead::Record ||
      rec.entries.empty())
    return false;
  const LogEntry& e = rec.entries.back();  // the data header, last
  DataHeader h;
  // The header image must pass its own checks and agree with the record on salt and sequence,
  // which ties the region to one file. This relies on a writer adding the data header as the last
  // entry.
  if (e.file != 0 || e.off != 0 || e.length != std::size_t(kHeaderSize) || !h.read(rec.body.data() + e.at) ||
      h.salt != out.salt || h.applied_seq != rec.seq)
    return false;
  // Taken from the record, as the head's own sequence field may be 0 for unknown.
  out.first_seq = rec.seq;
  out.file_id = h.file_id;
  return true;
}

// After record 41 under the current salt, this looks for a region whose first record is 42 under
// another salt and with the same file identity. out is filled only when a region is found.
int log_started_afresh(platform::File& log, std::uint64_t file_id, std::uint64_t seq, std::uint32_t salt,
                       LogRegion* out) {
  LogRegion g;
  for (int r = 0; r < 2; ++r)
    if (read_log_region(log, r, g) && g.salt != salt && g.file_id == file_id && g.first_seq == seq + 1) {
      if (out) *out = g;
      return r;
    }
  return -1;
}

}  // namespace data::format
