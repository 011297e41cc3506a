// B+tree search, insertion with splits, deletion with merges and borrowing, and bulk loading.
#include "data/key_tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace data {

using namespace format;

// Keeps entries of one fixed length in order in a file of equal pages: page 0 holds the header h_,
// the others are leaves, inner pages or freed pages. Searches go through view(), which checks a
// page's head and works on its raw bytes. A change first tries leaf_in_place(); failing that,
// descend() unpacks the path from the root into Nodes, which insert() splits or rebalance()
// merges. alloc() and release() change h_ in memory only, so save_header() has to follow them.
// write_key_file() lays out a whole tree from sorted entries without using these steps.
void KeyTree::damaged(const std::source_location& where) {
  failer_.fail(name_, Err::InvalidKeyFile, {}, where);
  // Callers go straight on to use the page they have just tested, so control must not come back to
  // them even if fail() returned.
  std::abort();
}

bool KeyTree::load() {
  loaded_ = false;
  Bytes p;
  if (!io_.read_page(file_, 0, p)) return false;
  return h_.read(p.data());
}

void KeyTree::save_header() {
  loaded_ = earlier_ = false;  // changed here: read again once committed
  Bytes p(kPageSize);
  h_.write(p.data());
  io_.write_page(file_, 0, p);
}

// Unpacks a page and checks it whole; on false, node may be partly filled. The count is held
// against the capacity before any entry is read, as a bad count would lead the loops past the
// page. A link of 0 means no neighbour and passes, but a child of 0 is refused because page 0 is
// the header.
bool KeyTree::parse(const Bytes& p, int n, std::uint32_t pages, Node& node) {
  node = Node{};
  node.type = p[0];
  const int count = get16(&p[2]);
  if (node.type == kLeaf) {
    if (count > leaf_capacity(n)) return false;
    node.next = get32(&p[4]);
    node.prev = get32(&p[8]);
    if (node.next >= pages || node.prev >= pages) return false;
    for (int i = 0; i < count; ++i)
      node.keys.emplace_back(reinterpret_cast<const char*>(&p[kPageHead + i * n]), std::size_t(n));
  } else if (node.type == kInner) {
    if (count < 1 || count > inner_capacity(n)) return false;
    node.kids.push_back(get32(&p[12]));
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* e = &p[kPageHead + i * (n + 4)];
      node.keys.emplace_back(reinterpret_cast<const char*>(e), std::size_t(n));
      node.kids.push_back(get32(e + n));
    }
    for (std::uint32_t k : node.kids)
      if (k == 0 || k >= pages) return false;
  } else {
    return false;
  }
  // Strictly ascending, so a duplicate entry fails as well as one out of order.
  for (std::size_t i = 1; i < node.keys.size(); ++i)
    if (!(node.keys[i - 1] < node.keys[i])) return false;
  return true;
}

// Needs one more child than keys in an inner node: the first child goes to offset 12 and each
// later one behind its separator. Starting from zeros leaves no old entries behind the last one.
void KeyTree::serialize(const Node& node, int n, Bytes& p) {
  p.assign(kPageSize, 0);
  p[0] = node.type;
  put16(&p[2], std::uint16_t(node.keys.size()));
  if (node.type == kLeaf) {
    put32(&p[4], node.next);
    put32(&p[8], node.prev);
    for (std::size_t i = 0; i < node.keys.size(); ++i)
      std::memcpy(&p[kPageHead + i * std::size_t(n)], node.keys[i].data(), std::size_t(n));
  } else {
    put32(&p[12], node.kids[0]);
    for (std::size_t i = 0; i < node.keys.size(); ++i) {
      std::uint8_t* e = &p[kPageHead + i * std::size_t(n + 4)];
      std::memcpy(e, node.keys[i].data(), std::size_t(n));
      put32(e + n, node.kids[i + 1]);
    }
  }
}

bool KeyTree::free_link(const Bytes& p, std::uint32_t& next) {
  if (p[0] != kFree) return false;
  next = get32(&p[4]);
  return true;
}

// The range test comes first, so page 0 and numbers past the end are not read. Unlike view(), this
// also proves the order of the entries, which the changing code relies on.
KeyTree::Node KeyTree::read_node(std::uint32_t page) {
  Bytes p;
  Node node;
  if (page == 0 || page >= h_.pages || !io_.read_page(file_, page, p) ||
      !parse(p, entry_length(), h_.pages, node))
    damaged();
  return node;
}

void KeyTree::write_node(std::uint32_t page, const Node& n) {
  Bytes p;
  serialize(n, entry_length(), p);
  io_.write_page(file_, page, p);
}

// Takes the most recently freed page first and grows the file only when the free list is empty:
// with 7 pages, numbered 0 to 6, it returns 7 and pages becomes 8. The caller has to write the
// page and later the header.
std::uint32_t KeyTree::alloc() {
  if (h_.free_head != 0) {
    const std::uint32_t page = h_.free_head;
    Bytes p;
    std::uint32_t next = 0;
    if (!io_.read_page(file_, page, p) || !free_link(p, next)) damaged();
    // A link past the end or back to the page itself would hand out a bad page or the same one
    // twice.
    if (next >= h_.pages || next == page) damaged();
    h_.free_head = next;
    return page;
  }
  return h_.pages++;
}

// Puts the page at the front of the free list: its link takes the old head, then the head takes
// the page. Nothing may still point to the page once the change is complete.
void KeyTree::release(std::uint32_t page) {
  Bytes p(kPageSize, 0);
  p[0] = kFree;
  put32(&p[4], h_.free_head);
  io_.write_page(file_, page, p);
  h_.free_head = page;
}

// Gives the page's bytes, or nullptr when the number is out of range or the read fails. The
// pointer lasts only until buf is used for another page, so code that needs two pages at once
// passes two buffers. A held page counts only while the epoch is unchanged.
const std::uint8_t* KeyTree::bytes(std::uint32_t page, Held& buf) {
  if (page == 0 || page >= h_.pages) return nullptr;
  if (buf.page == page && buf.epoch == io_.epoch()) return buf.at;
  // Cleared before the read, so that a failed one leaves buf matching no page; page 0 was refused
  // above.
  buf.page = 0;
  buf.at = io_.optimistic() ? io_.in_place(file_, std::uint64_t(page) * kPageSize, kPageSize)
           : io_.read_page(file_, page, buf.bytes) ? buf.bytes.data()
                                                   : nullptr;
  if (buf.at) buf.page = page, buf.epoch = io_.epoch();
  return buf.at;
}

// Checks the head of the page but not the order of its entries. The count is read once and handed
// on in the View, so that callers loop over the very value that was checked.
KeyTree::View KeyTree::view(std::uint32_t page, std::uint8_t type, Held& buf) {
  const std::uint8_t* p = bytes(page, buf);
  if (!p) damaged();
  const int count = get16_once(p + 2), n = entry_length();
  if (p[0] != type) damaged();
  if (type == kLeaf) {
    if (count > leaf_capacity(n) || get32(p + 4) >= h_.pages || get32(p + 8) >= h_.pages) damaged();
  } else if (count < 1 || count > inner_capacity(n)) {
    damaged();
  }
  return {p, count};
}

// A shorter e that matches the start of an entry sorts before it. Seeking a 4-byte prefix among
// 8-byte entries thus finds the first entry that begins with it.
int KeyTree::compare(const std::uint8_t* entry, const std::string& e) const {
  const std::size_t n = std::size_t(entry_length());
  const int c = std::memcmp(entry, e.data(), std::min(n, e.size()));
  if (c != 0) return c;
  return n < e.size() ? -1 : n > e.size() ? 1 : 0;
}

// A separator equal to e leads to its right, since a separator is no greater than the entries of
// the child behind it. With separators 10, 20, 30 and e = 20, lo ends at 2 and the child behind 20
// is taken. descend() must choose the same way, or searches and changes would reach different
// leaves.
std::uint32_t KeyTree::child_for(View v, const std::string& e) const {
  const std::size_t stride = std::size_t(entry_length()) + 4;
  int lo = 0, hi = v.count;
  while (lo < hi) {  // the first separator > e
    const int mid = (lo + hi) / 2;
    if (compare(v.p + kPageHead + std::size_t(mid) * stride, e) > 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo == 0 ? get32_once(v.p + 12)
                 : get32_once(v.p + kPageHead + std::size_t(lo - 1) * stride + std::size_t(entry_length()));
}

// Returns v.count when all entries are below e; callers must test for that before reading the
// place.
int KeyTree::lower_bound(View v, const std::string& e) const {
  int lo = 0, hi = v.count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (compare(leaf_entry(v.p, mid), e) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Follows the leftmost child down. A tree without entries has root 0 and gives an invalid cursor,
// so an empty leaf under a root counts as damage.
KeyTree::Cursor KeyTree::first() {
  if (h_.root == 0) return {};
  std::uint32_t page = h_.root;
  for (std::uint32_t d = 1; d < h_.height; ++d) page = get32_once(view(page, kInner, page_).p + 12);
  if (view(page, kLeaf, page_).count == 0) damaged();
  return {page, 0};
}

KeyTree::Cursor KeyTree::last() {
  if (h_.root == 0) return {};
  std::uint32_t page = h_.root;
  for (std::uint32_t d = 1; d < h_.height; ++d) {
    const View v = view(page, kInner, page_);
    // The last child lies behind the last separator; count is at least 1 here, as view() has
    // checked.
    page = get32_once(v.p + kPageHead + std::size_t(v.count - 1) * std::size_t(entry_length() + 4) +
                      std::size_t(entry_length()));
  }
  const int count = view(page, kLeaf, page_).count;
  if (count == 0) damaged();
  return {page, count - 1};
}

// Finds the first entry not below e, or an invalid cursor when there is none. The hint is a
// shortcut for an exact match only and is read through bytes(), not view(), so that an outdated
// one leads to the normal search instead of damaged().
KeyTree::Cursor KeyTree::seek_ge(const std::string& e, Cursor hint) {
  if (hint.valid() && hint.index >= 0 && hint.index < leaf_capacity(entry_length())) {
    const std::uint8_t* p = bytes(hint.page, page_);
    if (p && p[0] == kLeaf && hint.index < get16_once(p + 2) && compare(leaf_entry(p, hint.index), e) == 0)
      return hint;
  }
  if (h_.root == 0) return {};
  std::uint32_t page = h_.root;
  for (std::uint32_t d = 1; d < h_.height; ++d) page = child_for(view(page, kInner, page_), e);
  const View v = view(page, kLeaf, page_);
  const int i = lower_bound(v, e);
  if (i < v.count) return {page, i};
  // The descent can end in a leaf whose entries are all below e. With leaves 10, 12 and 20, 22 and
  // separator 20, seeking 15 ends in the first leaf with i = 2, and the answer is the next leaf's
  // 20. The link is taken before page_ is reused, which may overwrite the bytes behind v.
  const std::uint32_t next = get32_once(v.p + 4);
  if (next == 0) return {};
  if (view(next, kLeaf, page_).count == 0) damaged();
  return {next, 0};
}

KeyTree::Cursor KeyTree::next(Cursor c) {
  const View v = view(c.page, kLeaf, page_);
  if (c.index + 1 < v.count) return {c.page, c.index + 1};
  const std::uint32_t next = get32_once(v.p + 4);
  if (next == 0) return {};
  // The second leaf goes into other_, because the test below compares both leaves and page_ must
  // keep the first.
  const View nx = view(next, kLeaf, other_);
  // The links must agree both ways and keep the order, or a damaged chain could lead in circles.
  if (v.count == 0 || nx.count == 0 || get32(nx.p + 8) != c.page ||
      std::memcmp(leaf_entry(v.p, v.count - 1), leaf_entry(nx.p, 0), std::size_t(entry_length())) >= 0)
    damaged();
  return {next, 0};
}

KeyTree::Cursor KeyTree::prev(Cursor c) {
  // Within a leaf no page is read, so the index is checked only when entry() or entry_is() uses
  // the cursor.
  if (c.index > 0) return {c.page, c.index - 1};
  const View v = view(c.page, kLeaf, page_);
  const std::uint32_t prev = get32_once(v.p + 8);
  if (prev == 0) return {};
  const View pv = view(prev, kLeaf, other_);
  if (pv.count == 0 || v.count == 0 || get32(pv.p + 4) != c.page ||
      std::memcmp(leaf_entry(pv.p, pv.count - 1), leaf_entry(v.p, 0), std::size_t(entry_length())) >= 0)
    damaged();
  return {prev, pv.count - 1};
}

std::string KeyTree::entry(Cursor c) {
  std::string e;
  entry(c, e);
  return e;
}

void KeyTree::entry(Cursor c, std::string& out) {
  const View v = view(c.page, kLeaf, page_);
  // A cursor kept across a removal can point past the leaf's count, and that ends here like real
  // damage; seek again after a change.
  if (c.index < 0 || c.index >= v.count) damaged();
  out.assign(reinterpret_cast<const char*>(leaf_entry(v.p, c.index)), std::size_t(entry_length()));
}

// Collects the number in the last four bytes of each entry, from c to the end of its leaf or until
// most are held. The result is the next leaf's page only if there was room left: from index 3 of 5
// entries, most = 4 gives two numbers and the next page, most = 2 gives two numbers and 0.
std::uint32_t KeyTree::following(Cursor c, int most, std::vector<std::uint32_t>& out) {
  out.clear();
  if (!c.valid()) return 0;
  const View v = view(c.page, kLeaf, page_);
  for (int i = std::max(c.index, 0); i < v.count && int(out.size()) < most; ++i)
    out.push_back(get32be(leaf_entry(v.p, i) + entry_length() - 4));
  const std::uint32_t next = int(out.size()) < most ? get32_once(v.p + 4) : 0;
  // The link was read anew after view() checked it, so the value actually returned is tested
  // again.
  return next < h_.pages ? next : 0;
}

bool KeyTree::entry_is(Cursor c, const std::string& e) {
  const View v = view(c.page, kLeaf, page_);
  if (c.index < 0 || c.index >= v.count) damaged();
  return e.size() == std::size_t(entry_length()) &&
         std::memcmp(leaf_entry(v.p, c.index), e.data(), e.size()) == 0;
}

// Fills path and nodes in step, root first, leaf last; each pair holds the page and the index of
// the child taken, 0 for the leaf. The tree must have a root.
void KeyTree::descend(const std::string& e, std::vector<std::pair<std::uint32_t, int>>& path,
                      std::vector<Node>& nodes) {
  std::uint32_t page = h_.root;
  for (std::uint32_t d = 1; d <= h_.height; ++d) {
    Node n = read_node(page);
    // The page type must fit the depth: a leaf met too early has no children to follow, and an
    // inner page at the bottom has no entries.
    if ((d < h_.height) != (n.type == kInner)) damaged();
    int ci = 0;
    if (n.type == kInner) ci = int(std::upper_bound(n.keys.begin(), n.keys.end(), e) - n.keys.begin());
    path.emplace_back(page, ci);
    nodes.push_back(std::move(n));
    if (d < h_.height) page = nodes.back().kids[std::size_t(ci)];
  }
}

// Changes one leaf without unpacking the path. False means only that nothing was done here, not
// that e is present or missing; insert() and erase() then decide that themselves.
bool KeyTree::leaf_in_place(const std::string& e, bool add) {
  // The leaf where e belongs, found over the page bytes.
  if (h_.root == 0 || int(e.size()) != entry_length()) return false;
  std::uint32_t page = h_.root;
  for (std::uint32_t d = 1; d < h_.height; ++d) page = child_for(view(page, kInner, page_), e);
  const View v = view(page, kLeaf, page_);
  const std::uint8_t* p = v.p;
  const int count = v.count, len = entry_length(), i = lower_bound(v, e);
  const bool there = i < count && compare(leaf_entry(p, i), e) == 0;
  // Only the plain cases, in a leaf whose neighbours of the place agree with the order: a split,
  // a merge, a refusal or a doubtful page take the general way (which checks the whole page).
  if (there == add || (i > 0 && compare(leaf_entry(p, i - 1), e) >= 0)) return false;
  // A removal must leave the minimum fill, or one entry when the leaf is the root, so that a tree
  // losing its last entry goes to rebalance(), which frees the page.
  if (add ? count + 1 > leaf_capacity(len)
          : (count - 1 < (h_.height == 1 ? 1 : min_fill(leaf_capacity(len)))))
    return false;
  // The entry after the place is at i for an addition, but at i + 1 for a removal, where i is e
  // itself.
  if (i + (add ? 0 : 1) < count && compare(leaf_entry(p, i + (add ? 0 : 1)), e) <= 0) return false;
  Bytes& b = changed_;
  // The edit is made on a copy, since p may point at the file's bytes in place or at the buffer
  // held in page_.
  b.assign(p, p + kPageSize);
  std::uint8_t* at = b.data() + kPageHead + std::size_t(i) * std::size_t(len);
  // With 5 entries of 10 bytes and i = 2, an addition moves 30 bytes up and a removal moves 20
  // bytes down.
  const std::size_t tail = std::size_t(count - i - (add ? 0 : 1)) * std::size_t(len);
  if (add) {
    std::memmove(at + len, at, tail);
    std::memcpy(at, e.data(), std::size_t(len));
    put16(&b[2], std::uint16_t(count + 1));
  } else {
    std::memmove(at, at + len, tail);
    std::memset(at + tail, 0, std::size_t(len));
    put16(&b[2], std::uint16_t(count - 1));
  }
  // The header page stays as it is: only the entry count would change, and it is not kept here.
  io_.write_page(file_, page, b);
  if (earlier_) save_header();
  return true;
}

// Returns false, with nothing written, when e is already there. e must be entry_length() bytes
// long, because serialize() copies that many from it.
bool KeyTree::insert(const std::string& e) {
  if (leaf_in_place(e, true)) return true;
  const int len = entry_length();
  if (h_.root == 0) {
    Node leaf;
    leaf.keys.push_back(e);
    h_.root = alloc();
    h_.height = 1;
    write_node(h_.root, leaf);
    save_header();
    return true;
  }
  std::vector<std::pair<std::uint32_t, int>> path;  // page, child index taken
  std::vector<Node> nodes;
  descend(e, path, nodes);
  Node& leaf = nodes.back();
  auto it = std::lower_bound(leaf.keys.begin(), leaf.keys.end(), e);
  if (it != leaf.keys.end() && *it == e) return false;
  leaf.keys.insert(it, e);
  // Taken before any page is allocated; comparing with it at the end tells whether the root,
  // height, page count or free list changed and the header must be written.
  const KeyHeader before = h_;

  // Split upwards while a page overflows.
  std::string up;
  std::uint32_t right_page = 0;
  for (int d = int(nodes.size()) - 1; d >= 0; --d) {
    Node& n = nodes[std::size_t(d)];
    const std::uint32_t pg = path[std::size_t(d)].first;
    if (right_page != 0) {  // insert the separator from the split below
      // Child ci was split, so its new right half goes directly behind it. With keys 50, children
      // 4 and 7, and child 4 split at 30 into 4 and 9, the keys become 30, 50 and the children 4,
      // 9, 7.
      const int ci = path[std::size_t(d)].second;
      n.keys.insert(n.keys.begin() + ci, up);
      n.kids.insert(n.kids.begin() + ci + 1, right_page);
      right_page = 0;
    }
    const int cap = n.type == kLeaf ? leaf_capacity(len) : inner_capacity(len);
    if (int(n.keys.size()) <= cap) {
      write_node(pg, n);
      break;
    }
    Node r;
    r.type = n.type;
    // Five entries in a leaf split into 2 and 3, and the right half's first is copied up. Five
    // separators in an inner page split into 2 and 2, as the middle one moves up and stays in
    // neither half.
    const std::size_t mid = n.keys.size() / 2;
    const std::uint32_t rp = alloc();
    if (n.type == kLeaf) {
      r.keys.assign(n.keys.begin() + long(mid), n.keys.end());
      n.keys.resize(mid);
      r.next = n.next;
      r.prev = pg;
      // The leaf after the split one must point back to the new page, or next() and prev() would
      // find the links at odds. This has to come before n.next is overwritten.
      if (n.next != 0) {
        Node nx = read_node(n.next);
        nx.prev = rp;
        write_node(n.next, nx);
      }
      n.next = rp;
      up = r.keys.front();
    } else {
      up = n.keys[mid];
      r.keys.assign(n.keys.begin() + long(mid) + 1, n.keys.end());
      r.kids.assign(n.kids.begin() + long(mid) + 1, n.kids.end());
      n.keys.resize(mid);
      n.kids.resize(mid + 1);
    }
    write_node(pg, n);
    write_node(rp, r);
    right_page = rp;
    // Only here does the tree grow in height, so that all leaves stay at the same depth.
    if (d == 0) {  // the root split: a new root above
      Node root;
      root.type = kInner;
      root.keys.push_back(up);
      root.kids = {pg, rp};
      h_.root = alloc();
      ++h_.height;
      write_node(h_.root, root);
    }
  }
  if (!(h_ == before) || earlier_) save_header();
  return true;
}

// Returns false when e is not there. Otherwise the shortened leaf exists only in nodes until
// rebalance() writes it, even if no merge is needed.
bool KeyTree::erase(const std::string& e) {
  if (leaf_in_place(e, false)) return true;
  if (h_.root == 0) return false;
  std::vector<std::pair<std::uint32_t, int>> path;
  std::vector<Node> nodes;
  descend(e, path, nodes);
  Node& leaf = nodes.back();
  auto it = std::lower_bound(leaf.keys.begin(), leaf.keys.end(), e);
  if (it == leaf.keys.end() || *it != e) return false;
  leaf.keys.erase(it);
  const KeyHeader before = h_;
  rebalance(path, nodes, int(nodes.size()) - 1);
  if (!(h_ == before) || earlier_) save_header();
  return true;
}

// Starts with the changed but unwritten node at depth d and climbs only after a merge, which takes
// an entry from the parent. Every other way out writes what was changed and returns.
void KeyTree::rebalance(std::vector<std::pair<std::uint32_t, int>>& path, std::vector<Node>& nodes, int d) {
  const int len = entry_length();
  for (; d >= 0; --d) {
    Node& n = nodes[std::size_t(d)];
    const std::uint32_t pg = path[std::size_t(d)].first;
    // The root has no minimum fill. An empty root leaf leaves no tree at all; an inner root
    // without separators has a single child, which becomes the root one level lower.
    if (d == 0) {  // the root shrinks when it empties
      if (n.type == kLeaf && n.keys.empty()) {
        release(pg);
        h_.root = 0, h_.height = 0;
      } else if (n.type == kInner && n.keys.empty()) {
        h_.root = n.kids[0];
        --h_.height;
        release(pg);
      } else {
        write_node(pg, n);
      }
      return;
    }
    const int cap = n.type == kLeaf ? leaf_capacity(len) : inner_capacity(len);
    if (int(n.keys.size()) >= min_fill(cap)) {
      write_node(pg, n);
      return;
    }
    Node& parent = nodes[std::size_t(d - 1)];
    const int ci = path[std::size_t(d - 1)].second;
    // The left neighbour is preferred and the right one serves only for the first child: ci = 3
    // pairs children 2 and 3 around separator 2, ci = 0 pairs 0 and 1 around separator 0. A parent
    // has at least one separator, so a neighbour exists.
    const int li = ci > 0 ? ci - 1 : ci;  // the separator between the pair
    const std::uint32_t lp = parent.kids[std::size_t(li)], rp = parent.kids[std::size_t(li) + 1];
    // The short node comes from memory, as its page in the file does not have the change yet; only
    // the neighbour is read.
    Node left = ci > 0 ? read_node(lp) : n;
    Node right = ci > 0 ? n : read_node(rp);
    if (left.type != n.type || right.type != n.type) damaged();
    if (n.type == kLeaf) {
      // A merge goes into the left page and frees the right one whichever was short, so the parent
      // loses separator li and child li + 1 in both cases.
      if (int(left.keys.size() + right.keys.size()) <= cap) {
        left.keys.insert(left.keys.end(), right.keys.begin(), right.keys.end());
        left.next = right.next;
        if (right.next != 0) {
          Node nx = read_node(right.next);
          nx.prev = lp;
          write_node(right.next, nx);
        }
        write_node(lp, left);
        release(rp);
        parent.keys.erase(parent.keys.begin() + li);
        parent.kids.erase(parent.kids.begin() + li + 1);
        continue;  // the parent lost an entry
      }
      std::vector<std::string> all = left.keys;
      all.insert(all.end(), right.keys.begin(), right.keys.end());
      const std::size_t nl = all.size() / 2;
      left.keys.assign(all.begin(), all.begin() + long(nl));
      right.keys.assign(all.begin() + long(nl), all.end());
      // The boundary between the two leaves has moved, so the separator must become the right
      // leaf's new first entry, or searches would go to the wrong side.
      parent.keys[std::size_t(li)] = right.keys.front();
    } else {
      std::vector<std::string> all = left.keys;
      // The parent's separator comes down between the two halves, because the right page's first
      // child needs one before it. It therefore counts towards the capacity test below.
      all.push_back(parent.keys[std::size_t(li)]);
      all.insert(all.end(), right.keys.begin(), right.keys.end());
      std::vector<std::uint32_t> kids = left.kids;
      kids.insert(kids.end(), right.kids.begin(), right.kids.end());
      if (int(all.size()) <= cap) {
        left.keys = std::move(all);
        left.kids = std::move(kids);
        write_node(lp, left);
        release(rp);
        parent.keys.erase(parent.keys.begin() + li);
        parent.kids.erase(parent.kids.begin() + li + 1);
        continue;
      }
      // One key goes back up. With 7 keys and 8 children, nl is 3: the left page gets 3 keys and 4
      // children, key 3 becomes the separator, and the right page gets 3 keys and 4 children.
      const std::size_t nl = (all.size() - 1) / 2;
      left.keys.assign(all.begin(), all.begin() + long(nl));
      left.kids.assign(kids.begin(), kids.begin() + long(nl) + 1);
      parent.keys[std::size_t(li)] = all[nl];
      right.keys.assign(all.begin() + long(nl) + 1, all.end());
      right.kids.assign(kids.begin() + long(nl) + 1, kids.end());
    }
    write_node(lp, left);
    write_node(rp, right);
    write_node(path[std::size_t(d - 1)].first, parent);
    return;
  }
}

namespace {

// One entry being sorted: where it lies and eight bytes of its key at the depth being sorted.
struct Sorting {
  std::uint64_t chunk;
  // The entry's index, not a byte offset; sort_from() multiplies it by the width.
  std::uint32_t at;
};

// Bytes [d, d + 8) of the first len bytes at p as a number, the first most significant, with zeros
// past len: numbers in the order of the bytes.
std::uint64_t chunk_at(const std::uint8_t* p, std::size_t d, std::size_t len) {
  std::uint64_t c = 0;
  if (d + 8 <= len) {
    for (std::size_t j = 0; j < 8; ++j) c = c << 8 | p[d + j];
    return c;
  }
  // The two bytes 41 42 (hex) with len 2 give 4142000000000000, so shorter ends still compare from
  // the first byte.
  for (std::size_t j = 0; j < 8; ++j) c = c << 8 | (d + j < len ? p[d + j] : 0);
  return c;
}

// Sorts [b, e) by chunk, keeping the order of equal chunks: a byte at a time from the least
// significant, skipping bytes that are the same throughout; spare holds at least e - b.
void sort_chunks(Sorting* b, Sorting* e, Sorting* spare) {
  const std::size_t n = std::size_t(e - b);
  if (n < 32) {
    for (Sorting* p = b + 1; p < e; ++p)
      for (Sorting* q = p; q > b && q[-1].chunk > q->chunk; --q) std::swap(q[-1], *q);
    return;
  }
  std::uint64_t all = ~0ull, any = 0;
  for (const Sorting* p = b; p < e; ++p) all &= p->chunk, any |= p->chunk;
  Sorting *from = b, *to = spare;
  for (int shift = 0; shift < 64; shift += 8) {
    // A bit differs somewhere exactly where all and any differ. Chunks 0x0102 and 0x0103 differ in
    // the lowest byte only, so seven of the eight passes are skipped.
    if (((all ^ any) >> shift & 0xff) == 0) continue;
    std::size_t at[256] = {};
    for (std::size_t i = 0; i < n; ++i) ++at[from[i].chunk >> shift & 0xff];
    // Turns counts into starting places: 2, 0, 3 become 0, 2, 2. Filling from those in reading
    // order keeps the order made by the earlier passes.
    for (std::size_t v = 0, sum = 0; v < 256; ++v) sum += std::exchange(at[v], sum);
    for (std::size_t i = 0; i < n; ++i) to[at[from[i].chunk >> shift & 0xff]++] = from[i];
    std::swap(from, to);
  }
  // After an odd number of passes the sorted data lies in spare and must be brought back.
  if (from != b) std::memcpy(b, from, n * sizeof *b);
}

// Sorts [b, e), in the order of their entries, by the key bytes from depth d on; those before d
// are equal throughout.
void sort_from(Sorting* b, Sorting* e, const std::uint8_t* entries, std::size_t width, std::size_t len,
               std::size_t d, Sorting* spare) {
  bool same = true;
  for (Sorting* p = b; p < e; ++p) {
    p->chunk = chunk_at(entries + std::size_t(p->at) * width, d, len);
    same = same && p->chunk == b->chunk;
  }
  if (!same) sort_chunks(b, e, spare);
  // The key is used up: with len 20 the depths are 0, 8 and 16, and entries still equal then keep
  // their order.
  if (d + 8 >= len) return;
  for (Sorting* p = b; p < e;) {
    Sorting* q = p + 1;
    while (q < e && q->chunk == p->chunk) ++q;
    // The deeper sort overwrites the chunks of this run only, so the comparisons for the following
    // runs still see those of this depth.
    if (q - p > 1) sort_from(p, q, entries, width, len, d + 8, spare);
    p = q;
  }
}

}  // namespace

// Returns the indexes of the entries in sorted order and moves no entry. Entries lie width bytes
// apart but only their first len bytes are compared; equal ones stay in the order given.
std::vector<std::uint32_t> sort_entries(const std::uint8_t* entries, std::size_t count, std::size_t width,
                                        std::size_t len) {
  std::vector<Sorting> s(count), spare(count);
  for (std::size_t i = 0; i < count; ++i) s[i].at = std::uint32_t(i);
  if (count > 1) sort_from(s.data(), s.data() + count, entries, width, len, 0, spare.data());
  std::vector<std::uint32_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = s[i].at;
  return order;
}

// Entries must come in strictly ascending order, and the pointers from entry() must stay valid
// until the return, since level keeps them for the separators. With count 0 only a header with
// root 0 is written.
bool write_key_file(const KeyHeader& base, std::size_t count,
                    const std::function<const std::uint8_t*(std::size_t)>& entry,
                    const KeyFileWriter& write) {
  KeyHeader h = base;
  const std::size_t len = h.entry_length;
  h.free_head = 0, h.root = 0, h.height = 0, h.entries = std::uint32_t(count);
  // Leaves filled to about three quarters, so that the first additions do not split at once; each
  // inner page takes about three quarters of its capacity of children, two at least.
  const std::size_t per_leaf = std::size_t(std::max(1, KeyTree::leaf_capacity(int(len)) * 3 / 4));
  const std::size_t per_inner = std::size_t(std::max(2, KeyTree::inner_capacity(int(len)) * 3 / 4 + 1));
  const std::size_t nleaves = (count + per_leaf - 1) / per_leaf;
  // The pages are made in the order of their numbers and written a run at a time from one buffer.
  constexpr std::size_t kRun = 256 * kPageSize;
  Bytes run;
  run.reserve(kRun);
  std::uint32_t run_first = 1;  // the page at the start of run
  bool ok = true;
  auto flush = [&] {
    // After a failed write no further one is tried, though the pages are still built and numbered.
    ok = ok && write(std::uint64_t(run_first) * kPageSize, run.data(), run.size());
    run_first += std::uint32_t(run.size() / kPageSize);
    run.clear();
  };
  auto new_page = [&] {
    // Flushing at the full size keeps run within its reserved space. The pointer returned is good
    // only until the next call, as flush() empties the buffer.
    if (run.size() == kRun) flush();
    run.resize(run.size() + kPageSize);
    return &run[run.size() - kPageSize];
  };
  std::vector<std::pair<const std::uint8_t*, std::uint32_t>> level;  // first entry, page
  std::uint32_t next_page = 1;
  for (std::size_t i = 0; i < nleaves; ++i) {
    // Spreads the entries evenly instead of leaving a small last leaf: 160 entries with 75 per
    // leaf make 3 leaves of 53, 53 and 54.
    const std::size_t b = i * count / nleaves, e = (i + 1) * count / nleaves;
    const std::uint32_t pg = next_page++;
    std::uint8_t* p = new_page();
    p[0] = kLeaf;
    put16(p + 2, std::uint16_t(e - b));
    put32(p + 4, i + 1 == nleaves ? 0 : pg + 1);
    put32(p + 8, i == 0 ? 0 : pg - 1);
    for (std::size_t x = b; x < e; ++x) std::memcpy(p + kPageHead + (x - b) * len, entry(x), len);
    level.emplace_back(entry(b), pg);
  }
  if (nleaves > 0) h.height = 1;
  while (level.size() > 1) {
    std::vector<std::pair<const std::uint8_t*, std::uint32_t>> up;
    // Limiting the groups to half the level gives each at least two children and so one separator,
    // which parse() demands. Three children at two per page would need 2 groups, but the limit
    // makes it one page of three.
    const std::size_t groups =
        std::max<std::size_t>(1, std::min((level.size() + per_inner - 1) / per_inner, level.size() / 2));
    for (std::size_t g = 0; g < groups; ++g) {
      const std::size_t b = g * level.size() / groups, e = (g + 1) * level.size() / groups;
      const std::uint32_t pg = next_page++;
      std::uint8_t* p = new_page();
      p[0] = kInner;
      put16(p + 2, std::uint16_t(e - b - 1));
      put32(p + 12, level[b].second);
      for (std::size_t i = b + 1; i < e; ++i) {
        std::uint8_t* sep = p + kPageHead + (i - b - 1) * (len + 4);
        std::memcpy(sep, level[i].first, len);
        put32(sep + len, level[i].second);
      }
      // The first child gets no separator in this page; its first entry goes up instead, to divide
      // this page from its left neighbour one level higher.
      up.emplace_back(level[b].first, pg);
    }
    level = std::move(up);
    ++h.height;
  }
  if (!run.empty()) flush();
  if (!level.empty()) h.root = level.front().second;
  h.pages = next_page;
  Bytes head(kPageSize);
  h.write(head.data());
  // The header goes last and only if all pages were written, as it is what makes the new root
  // known.
  return ok && write(0, head.data(), head.size());
}

Bytes build_key_file_image(const KeyHeader& base, std::size_t count,
                           const std::function<const std::uint8_t*(std::size_t)>& entry) {
  Bytes out;
  write_key_file(base, count, entry, [&](std::uint64_t off, const std::uint8_t* p, std::size_t n) {
    // Page 0 arrives last, so the first run already starts one page in; the gap is filled when the
    // header comes.
    if (out.size() < off + n) out.resize(off + n);
    std::memcpy(out.data() + off, p, n);
    return true;
  });
  return out;
}

}  // namespace data
