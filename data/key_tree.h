// One key file as a B+tree of fixed-size pages (layout in data/format.h). Entries are the key value
// followed by the record number, all distinct, in byte order; leaves are linked both ways. Every
// lookup and update reads O(height) pages through PageIo; updates are buffered there until the
// operation commits. Damage found on the way halts with INVALID KEY FILE.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/pager.h"

namespace data {

class KeyTree {
 public:
  struct Cursor {
    std::uint32_t page = 0;  // 0: no entry
    int index = 0;
    bool valid() const { return page != 0; }
  };

  KeyTree(PageIo& io, Failer& failer, int file, std::string name)
      : io_(io), failer_(failer), file_(file), name_(std::move(name)) {}

  // Reads the header page; false when it is not a sound key-file header.
  bool load();
  // The same, skipped while the header page read before is still current: the data header's change
  // counter of this key and its salt are those seen then, and nothing was changed here since.
  bool load(std::uint64_t key_changes, std::uint32_t salt) {
    if (loaded_ && key_changes == loaded_changes_ && salt == loaded_salt_) return true;
    if (!load()) return false;
    // A page of an earlier version keeps its count exact: exact as of now, which it says from the
    // first change (written with it, as the count no longer follows every change).
    earlier_ = h_.counted == 0;
    if (earlier_) h_.counted = key_changes + 1;
    loaded_ = true, loaded_changes_ = key_changes, loaded_salt_ = salt;
    return true;
  }
  // Makes the entry count the key's `entries` as of its change counter `key_changes` (a clean
  // close), writing the header page only when that is news.
  void set_count(std::uint32_t entries, std::uint64_t key_changes) {
    if (h_.entries == entries && h_.counted == key_changes + 1) return;
    h_.entries = entries, h_.counted = key_changes + 1;
    save_header();
  }
  const format::KeyHeader& header() const { return h_; }
  format::KeyHeader& header() { return h_; }
  int entry_length() const { return int(h_.entry_length); }

  Cursor first();
  Cursor last();
  // The first entry >= e. A hint that still points at an entry equal to e is used without a search.
  Cursor seek_ge(const std::string& e) { return seek_ge(e, Cursor{}); }
  Cursor seek_ge(const std::string& e, Cursor hint);
  Cursor next(Cursor c);
  Cursor prev(Cursor c);
  std::string entry(Cursor c);
  void entry(Cursor c, std::string& out);         // the same into out, reusing its room
  bool entry_is(Cursor c, const std::string& e);  // whether the entry at c is e
  // The record numbers of up to `most` entries from c on in its leaf, into out (cleared first);
  // returns the leaf's next page where the leaf ends before that (0: none, or not reached).
  std::uint32_t following(Cursor c, int most, std::vector<std::uint32_t>& out);

  bool insert(const std::string& e);  // false: already there
  bool erase(const std::string& e);   // false: not there

  // Capacities of a page for entries of length n.
  static int leaf_capacity(int n) { return (format::kPageSize - format::kPageHead) / n; }
  static int inner_capacity(int n) { return (format::kPageSize - format::kPageHead) / (n + 4); }
  // The fewest entries (separators) a page other than the root keeps after a deletion before it
  // borrows from or merges with a sibling: a quarter of its capacity, so that deletions and
  // additions at a steady size seldom move entries between pages.
  static int min_fill(int capacity) { return std::max(1, capacity / 4); }

  struct Node {
    std::uint8_t type = format::kLeaf;
    std::uint32_t next = 0, prev = 0;
    std::vector<std::string> keys;    // entries (leaf) or separators (inner)
    std::vector<std::uint32_t> kids;  // inner: keys.size() + 1 children
  };
  // Page image <-> node; parse returns false on a page that cannot be a tree page of this file.
  static bool parse(const Bytes& p, int entry_length, std::uint32_t pages, Node& n);
  static void serialize(const Node& n, int entry_length, Bytes& p);
  // A free page's link to the next free page (0 none); false when p is not a free page.
  static bool free_link(const Bytes& p, std::uint32_t& next);

 private:
  // A lookup buffer with the page it holds and the PageIo epoch it was read at; `at` is its bytes,
  // in the buffer or in place in the mapping.
  struct Held {
    Bytes bytes;
    const std::uint8_t* at = nullptr;
    std::uint32_t page = 0;
    std::uint64_t epoch = 0;
  };
  Node read_node(std::uint32_t page);
  // Adds (add) or removes e in its leaf in place when that needs no split or merge; false leaves
  // everything untouched for the general way.
  bool leaf_in_place(const std::string& e, bool add);
  // A page as a lookup walks it: its bytes and its entry count as checked.
  struct View {
    const std::uint8_t* p;
    int count;
  };
  // Lookups read pages without making nodes of them, checked just enough to be walked safely: a
  // page of the wanted type, counts within capacity, links inside the file. The bytes stay valid
  // until the next read into the same buffer. During a read without the lock they are the page in
  // place in the mapping (PageIo::in_place), which another station may change underneath: the
  // count is read once and only the View's is used; every link or child read from them is read
  // once and checked again by the view of the page it names; the entries decide only the result,
  // which that read validates at its end.
  View view(std::uint32_t page, std::uint8_t type, Held& buf);
  // The bytes of a page of the file for a lookup through buffer buf, read again only when the
  // epoch moved on (nullptr: not a page of the file, or unreadable).
  const std::uint8_t* bytes(std::uint32_t page, Held& buf);
  const std::uint8_t* leaf_entry(const std::uint8_t* p, int i) const {
    return p + format::kPageHead + std::size_t(i) * std::size_t(entry_length());
  }
  // The child an inner page gives for e (the first separator greater than e decides).
  std::uint32_t child_for(View v, const std::string& e) const;
  // The first entry of leaf v not less than e (its count when none).
  int lower_bound(View v, const std::string& e) const;
  int compare(const std::uint8_t* entry, const std::string& e) const;
  void write_node(std::uint32_t page, const Node& n);
  std::uint32_t alloc();
  void release(std::uint32_t page);
  void save_header();
  // The pages from the root to the leaf where e belongs, with the child taken at each.
  void descend(const std::string& e, std::vector<std::pair<std::uint32_t, int>>& path,
               std::vector<Node>& nodes);
  void rebalance(std::vector<std::pair<std::uint32_t, int>>& path, std::vector<Node>& nodes, int depth);
  [[noreturn]] void damaged(const std::source_location& where = std::source_location::current());

  PageIo& io_;
  Failer& failer_;
  int file_;
  std::string name_;
  format::KeyHeader h_;
  bool loaded_ = false;   // h_ is the header page as of loaded_changes_ and loaded_salt_
  bool earlier_ = false;  // the page is of an earlier version (its count kept by every change)
  std::uint64_t loaded_changes_ = 0;
  std::uint32_t loaded_salt_ = 0;
  Held page_, other_;  // lookup buffers
  Bytes changed_;      // the page an in-place change writes, its room kept
};

// The order of `count` entries of `width` bytes laid out one after another at `entries`, by their
// first `len` bytes; entries equal in those keep their order (BUILD lays them out by record number,
// which follows the key value in an entry).
std::vector<std::uint32_t> sort_entries(const std::uint8_t* entries, std::size_t count, std::size_t width,
                                        std::size_t len);

// Takes n bytes at offset off of a key file being written; false stops the writing.
using KeyFileWriter = std::function<bool(std::uint64_t off, const std::uint8_t* p, std::size_t n)>;
// Writes a whole key file holding `count` sorted, distinct entries, entry(i) giving the i-th
// (BUILD): the tree's pages in runs of up to 256 in the order of their numbers, the header page
// last. false when a write failed.
bool write_key_file(const format::KeyHeader& base, std::size_t count,
                    const std::function<const std::uint8_t*(std::size_t)>& entry, const KeyFileWriter& write);
// The same key file whole in memory.
Bytes build_key_file_image(const format::KeyHeader& base, std::size_t count,
                           const std::function<const std::uint8_t*(std::size_t)>& entry);

}  // namespace data
