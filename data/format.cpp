// Header images of the data and key files.
#include "data/format.h"

namespace data::format {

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
  put32(p + off::checksum, header_checksum(p));
}

std::uint32_t header_checksum(const std::uint8_t* p) {
  // The write sequence is written alone, so the checksum passes over it (as zero).
  std::uint64_t h = fnv64(p, off::write_seq);
  const std::uint8_t zero[4] = {};
  h = fnv64(zero, 4, h);
  return std::uint32_t(fnv64(p + off::write_seq + 4, off::checksum - off::write_seq - 4, h));
}

bool DataHeader::read(const std::uint8_t* p, bool checksum) {
  if (std::memcmp(p + off::magic, kDataMagic, 8) != 0) return false;
  if (get32(p + off::version) != kVersion || get32(p + off::header_size) != kHeaderSize) return false;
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
  // Counts that cannot belong to a sound file.
  if (record_length == 0 || record_length > 65536 || slot_size != record_length + kSlotPrefix) return false;
  if (keys > kMaxKeys || deleted > slots || free_head > slots || slots > 0x7FFFFFFFu) return false;
  if ((deleted == 0) != (free_head == 0)) return false;
  if (log_end < kLogHeader) return false;
  return true;
}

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
  if (entry_length < 5 || entry_length > kMaxKeyLength + 4 || pages == 0 || root >= pages ||
      free_head >= pages)
    return false;
  if ((root == 0) != (height == 0) || height > 64) return false;
  return true;
}

}  // namespace data::format
