// Names follow a Zipf-like spread over a few thousand surnames (a handful very common, a long
// tail of rare ones), typed in mixed case, so the name key has realistic runs of duplicates.
#include "bench/support/records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/values.h"

namespace bench {
namespace {

// The widths must match what rename() writes: a user's 40-byte key is the two 20-byte name fields
// read as one. A program has an 11-byte name, then a 5-byte packed size at offset 11.
constexpr LayoutInfo kUsers{"users", 190, 1, {40, 0}, {false, false}};
constexpr LayoutInfo kPrograms{"programs", 215, 2, {11, 5}, {true, false}};

constexpr const char* kCommon[] = {
    "Smith",     "Johnson", "Williams", "Brown",    "Jones",   "Miller",  "Davis",     "Garcia",
    "Rodriguez", "Wilson",  "Martinez", "Anderson", "Taylor",  "Thomas",  "Hernandez", "Moore",
    "Martin",    "Jackson", "Thompson", "White",    "Lopez",   "Lee",     "Gonzalez",  "Harris",
    "Clark",     "Lewis",   "Robinson", "Walker",   "Perez",   "Hall",    "Young",     "Allen",
    "Sanchez",   "Wright",  "King",     "Scott",    "Green",   "Baker",   "Adams",     "Nelson",
    "Hill",      "Ramirez", "Campbell", "Mitchell", "Roberts", "Carter",  "Phillips",  "Evans",
    "Turner",    "Torres",  "Parker",   "Collins",  "Edwards", "Stewart", "Flores",    "Morris",
    "Nguyen",    "Murphy",  "Rivera",   "Cook"};
constexpr const char* kSyllables[] = {"ba", "ker", "son", "mo", "ri", "dal", "ton", "wen", "ha", "vel",
                                      "lo", "mar", "sh",  "ey", "gr", "an",  "ber", "ck",  "ne", "st"};
constexpr const char* kFirst[] = {
    "James",   "Mary",   "John",    "Linda", "Robert", "Susan",  "Michael", "Karen", "David",   "Lisa",
    "William", "Nancy",  "Richard", "Betty", "Joseph", "Sandra", "Thomas",  "Donna", "Charles", "Carol",
    "Mark",    "Sharon", "Paul",    "Laura", "Steven", "Amy",    "Kevin",   "Anna",  "Brian",   "Ruth",
    "Gary",    "Helen",  "Eric",    "Diane", "Scott",  "Julie",  "Frank",   "Joyce", "Greg",    "Kim"};
constexpr const char* kStems[] = {"ARC",  "BBS", "TERM", "DOOR", "GAME", "UTIL", "EDIT", "FAX",
                                  "MAIL", "ZIP", "DISK", "BASE", "CHAT", "FONT", "PLAY", "SCAN",
                                  "TOOL", "WIN", "NET",  "MOD",  "VGA",  "MUS",  "DB",   "QB"};
constexpr const char* kExts[] = {"ZIP", "ARC", "EXE", "COM", "LZH", "TXT"};
constexpr int kSynthetic = 8000;  // surnames built from three syllables
// There are 60 listed names and 20 * 20 * 20 = 8000 built ones, so ranks run from 0 to 8059.
constexpr int kSurnames = int(std::size(kCommon)) + kSynthetic;

// Cumulative Zipf(1) weights over n ranks.
std::vector<double> zipf(int n) {
  // Each entry holds the running sum up to its rank, and dividing by the total makes the last one
  // exactly 1. For n = 3 the sums 1, 1.5 and 1.833 become 0.545, 0.818 and 1.
  std::vector<double> c(static_cast<std::size_t>(n));
  double s = 0;
  for (int i = 0; i < n; ++i) c[std::size_t(i)] = s += 1.0 / (i + 1);
  for (auto& v : c) v /= s;
  return c;
}

// The top 53 bits of h become a fraction from 0 up to but not including 1, and the first entry not
// below it is the rank. As the last entry is 1, the result is always a valid index.
int pick(const std::vector<double>& cdf, std::uint64_t h) {
  const double u = double(h >> 11) * 0x1.0p-53;
  return int(std::lower_bound(cdf.begin(), cdf.end(), u) - cdf.begin());
}

const std::vector<double>& surname_cdf() {
  static const std::vector<double> c = zipf(kSurnames);
  return c;
}
const std::vector<double>& first_cdf() {
  static const std::vector<double> c = zipf(int(std::size(kFirst)));
  return c;
}

// Fields have a fixed width and no terminator: short text is padded with blanks and long text is
// cut at width.
void put_string(std::uint8_t* rec, int off, int width, const std::string& s) {
  std::memset(rec + off, ' ', std::size_t(width));
  std::memcpy(rec + off, s.data(), std::min<std::size_t>(s.size(), std::size_t(width)));
}

// Mostly typed capitalised; sometimes in capitals or small letters, which the keys fold together.
std::string typed(std::string s, std::uint64_t h) {
  // Out of 100 values, 0 to 9 give capitals, 10 to 12 small letters, and the rest leave the text
  // as it came.
  const int c = int(h % 100);
  for (auto& ch : s) {
    if (c < 10)
      ch = char(std::toupper(static_cast<unsigned char>(ch)));
    else if (c < 13)
      ch = char(std::tolower(static_cast<unsigned char>(ch)));
  }
  return s;
}

// Digits are filled in from the right with leading zeros, so 37 at width 4 gives "0011". Higher
// digits that do not fit are dropped.
std::string base36(std::uint64_t v, int width) {
  std::string s(std::size_t(width), '0');
  for (int i = width - 1; i >= 0; --i, v /= 36)
    s[std::size_t(i)] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36];
  return s;
}

// Folds only a to z and keeps padding blanks, so the key has its full width and does not depend on
// the locale.
std::string upper(const std::uint8_t* p, int n) {
  std::string s(reinterpret_cast<const char*>(p), std::size_t(n));
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

constexpr std::uint64_t kCodes = 36ull * 36 * 36 * 36;

}  // namespace

const LayoutInfo& info(Layout l) { return l == Layout::Users ? kUsers : kPrograms; }

// Each step can be undone, so different inputs give different outputs. The arithmetic is unsigned
// and wraps.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

Generator::Generator(Layout layout, std::uint64_t seed) : layout_(layout), seed_(seed) {}

std::string Generator::last_name(std::uint64_t h) const {
  const int r = pick(surname_cdf(), h);
  if (r < int(std::size(kCommon))) return kCommon[r];
  // The three base-20 digits of s choose the syllables, lowest digit first. Rank 105 gives s = 45,
  // digits 5, 2 and 0, hence "Dalsonba".
  const int s = r - int(std::size(kCommon));
  std::string n = std::string(kSyllables[s % 20]) + kSyllables[s / 20 % 20] + kSyllables[s / 400 % 20];
  n[0] = char(std::toupper(static_cast<unsigned char>(n[0])));
  return n;
}

void Generator::rename(std::uint64_t index, std::uint8_t* rec) const {
  // record() derives the same h, so a record's key fields come out the same from either method.
  // Each choice mixes h with its own offset, to keep the choices independent of one another.
  const std::uint64_t h = mix(seed_ ^ mix(index));
  if (layout_ == Layout::Users) {
    put_string(rec, 0, 20, typed(last_name(mix(h + 1)), mix(h + 2)));
    put_string(rec, 20, 20, typed(kFirst[pick(first_cdf(), mix(h + 3))], mix(h + 4)));
    return;
  }
  // Stem, a code unique per index (an odd-multiplier permutation of 36^4), an extension: 11 bytes.
  const std::string stem = kStems[mix(h + 1) % std::size(kStems)];
  // The codes differ because 1000003 has neither 2 nor 3 as a factor, the only primes in 36^4;
  // being odd would not be enough. Index 1 gives "LFLV". Names contain no blanks, so two equal
  // names would need stems of equal length and therefore the same code.
  const std::string code = base36(index * 1000003 % kCodes, 4);
  std::string name = stem + code + kExts[mix(h + 2) % std::size(kExts)];
  // The 11 is not a width here: it falls in the range for which typed() makes small letters.
  if (mix(h + 3) % 8 == 0) name = typed(name, 11);  // some typed in small letters
  put_string(rec, 0, 11, name);
}

void Generator::record(std::uint64_t index, std::uint8_t* rec) const {
  const std::uint64_t h = mix(seed_ ^ mix(index));
  // Blanking comes first because bytes that no later line sets must not keep what the caller's
  // buffer held.
  std::memset(rec, ' ', std::size_t(record_len()));
  rename(index, rec);
  if (layout_ == Layout::Users) {
    put_string(rec, 40, 30, std::to_string(1 + h % 9899) + " Main Street");
    put_string(rec, 100, 20, "Springfield");
    put_string(rec, 120, 2, "IL");
    platform::decimal_put(rec + 122, 5, std::int64_t(10000 + h % 89999));
    platform::decimal_put(rec + 125, 11, std::int64_t(2175550000 + h % 9999));
    platform::decimal_put(rec + 131, 11, 0);
    rec[137] = (h >> 20) % 10 == 0 ? 'Y' : 'N';
    platform::decimal_put(rec + 173, 11, 0);
    set_counter(layout_, rec, 0);
    platform::long_put(rec + 182, std::int32_t(69000 + h % 5000));
    platform::long_put(rec + 186, std::int32_t(72000 + h % 5000));
    return;
  }
  // Sizes spread log-uniformly from 1 KB to 4 MB.
  const double e = 10 + double(mix(h + 5) % 1000) / 1000.0 * 12;
  // A draw of 500 gives the exponent 16 and so a size of 65536.
  platform::decimal_put(rec + 11, 9, std::int64_t(std::exp2(e)));
  put_string(rec, 16, 40, "A program offered for download");
  put_string(rec, 56, 40, "uploaded by a caller");
  put_string(rec, 96, 40, "");
  // counter() subtracts '0' from each byte unchecked, so these eight bytes need digits in place of
  // the blanks left by the memset.
  set_counter(layout_, rec, 0);
  rec[176] = 'C';
  put_string(rec, 177, 20, "\\BBS\\FILES");
  put_string(rec, 197, 8, "DISK");
  put_string(rec, 205, 10, "VOL" + std::to_string(h % 500));
}

Record Generator::record(std::uint64_t index) const {
  Record r(static_cast<std::size_t>(record_len()));
  record(index, r.data());
  return r;
}

void Generator::locator_prefix(std::mt19937_64& rng, std::uint64_t records, std::uint8_t* rec) const {
  // records must be above zero, as it is the divisor.
  Record some = record(rng() % records);
  std::memset(rec, ' ', std::size_t(record_len()));
  const int len = 1 + int(rng() % 3);
  // Only the first one to three bytes are kept and the rest stays blank. Blanks sort before
  // letters and digits, so the probe's key comes ahead of the longer names that share its prefix.
  std::string p(reinterpret_cast<const char*>(some.data()), std::size_t(len));
  put_string(rec, 0, layout_ == Layout::Users ? 20 : 11, typed(p, rng()));
}

// Users: the security level, DECIMAL(5,0) at 179. Programs: eight digits leading the fourth
// description line (136).
std::int64_t Generator::counter(Layout l, const std::uint8_t* rec) {
  if (l == Layout::Users) return platform::decimal_get(rec + 179, 5);
  std::int64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v * 10 + (rec[136 + i] - '0');
  return v;
}

void Generator::set_counter(Layout l, std::uint8_t* rec, std::int64_t v) {
  // Users' values wrap at 100000 to fit five digits.
  if (l == Layout::Users) return platform::decimal_put(rec + 179, 5, v % 100000);
  // Writes the lowest eight digits, last one first, so 137 is stored as "00000137". v must not be
  // negative.
  for (int i = 7; i >= 0; --i, v /= 10) rec[136 + i] = std::uint8_t('0' + v % 10);
}

std::string key_value(Layout l, int k, const std::uint8_t* rec) {
  if (l == Layout::Users) return upper(rec, 40);
  if (k == 0) return upper(rec, 11);
  std::string v(reinterpret_cast<const char*>(rec + 11), 5);
  // Makes plain byte comparison follow numeric order. A set top bit marks a negative value:
  // inverting every byte clears that bit and puts larger magnitudes first. Other values get the
  // bit set and so sort after all negatives, a first byte of 0x00 becoming 0x80.
  if (rec[11] & 0x80)
    for (auto& c : v) c = char(~c);
  else
    v[0] = char(v[0] | 0x80);
  return v;
}

}  // namespace bench
