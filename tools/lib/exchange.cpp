// Export and import of the record files as CSV.
#include "tools/lib/exchange.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "data/open_for_work.h"
#include "platform/cp437.h"
#include "screen/dates.h"
#include "tools/lib/csv.h"

namespace tools {

namespace {

namespace bbs = data::bbs;
namespace prg = data::prg;
namespace phn = data::phn;

constexpr Column kUserColumns[] = {
    {"last_name", &bbs::LNAME, Kind::Text},
    {"first_name", &bbs::FNAME, Kind::Text},
    {"address1", &bbs::ADDR1, Kind::Text},
    {"address2", &bbs::ADDR2, Kind::Text},
    {"city", &bbs::CITY, Kind::Text},
    {"state", &bbs::STATE, Kind::Text},
    {"zip", &bbs::ZIP, Kind::Number},
    {"home_phone", &bbs::HOMENUM, Kind::Phone},
    {"other_phone", &bbs::OTHERNUM, Kind::Phone},
    {"sysop", &bbs::SYSOP, Kind::Text},
    {"bbs_name", &bbs::BBSNAME, Kind::Text},
    {"bbs_number", &bbs::BBSNUM, Kind::Phone},
    {"security_level", &bbs::SECLVL, Kind::Number},
    {"first_call", &bbs::FIRSTCALL, Kind::Date},
    {"subscription_ends", &bbs::SUBDATE, Kind::Date},
};
constexpr Column kProgramColumns[] = {
    {"program_name", &prg::PROGNAME, Kind::Text},
    {"file_size", &prg::FILESIZE, Kind::Number},
    {"description1", &prg::DESCRIPT1, Kind::Text},
    {"description2", &prg::DESCRIPT2, Kind::Text},
    {"description3", &prg::DESCRIPT3, Kind::Text},
    {"description4", &prg::DESCRIPT4, Kind::Text},
    {"drive", &prg::DRIVEID, Kind::Text},
    {"directory", &prg::DIRECTORY, Kind::Text},
    {"media", &prg::MEDIA, Kind::Text},
    {"floppy_label", &prg::FLOPPYLABLE, Kind::Text},
};
constexpr Column kLedgerColumns[] = {
    {"bill_date", &phn::BILLDATE, Kind::Date},      {"invoice", &phn::INVOICE, Kind::Number},
    {"bill_amount", &phn::BILLAMOUNT, Kind::Money}, {"paid_date", &phn::PAIDDATE, Kind::Date},
    {"amount_paid", &phn::AMOUNTPAID, Kind::Money}, {"phone_balance", &phn::PHONEBAL, Kind::Money},
    {"how_paid", &phn::HOWPAID, Kind::Text},        {"check_number", &phn::CHECKNUM, Kind::Number},
};
// One column per field of the layout, in the layout's order.
constexpr bool follows_layout(std::span<const Column> columns, const data::FileDef& f) {
  if (columns.size() != f.fields.size()) return false;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].field->offset != f.fields[i].offset) return false;
  return true;
}
// Checked at compile time: a field added to a layout, or moved in it, stops the build until its
// column table follows. Count and offsets are compared, not the kinds, so a column's Kind has to
// be checked by eye.
static_assert(follows_layout(kUserColumns, data::kUsersFile) &&
              follows_layout(kProgramColumns, data::kProgramsFile) &&
              follows_layout(kLedgerColumns, data::kPhoneFile));

// The def pointers also serve as identity: record_file picks the station's file by comparing these
// addresses.
constexpr Table kTables[] = {
    {"users", &data::kUsersFile, kUserColumns},
    {"programs", &data::kProgramsFile, kProgramColumns},
    {"ledger", &data::kPhoneFile, kLedgerColumns},
};

// Ten digits, the most that append_row's %010 form writes at the width set_cell takes back.
constexpr std::int64_t kLargestPhone = 9'999'999'999;

// A value as an error message may show it: at most 40 characters, controls and bytes that are not
// UTF-8 as '?'.
std::string shown(std::string_view s) {
  std::string out = "\"";
  int n = 0;
  while (!s.empty()) {
    // Counts characters, not bytes, so that a multi-byte character is not cut in half.
    if (++n > 40) {
      out += "...";
      break;
    }
    char32_t cp = 0;
    const int len = platform::utf8_decode(s, cp);
    if (len <= 0 || cp < 0x20 || cp == 0x7F) {
      out += '?';
      // One byte is dropped whatever the decoder said, so the loop moves on even when it decodes
      // nothing.
      s.remove_prefix(1);
      continue;
    }
    out += s.substr(0, std::size_t(len));
    s.remove_prefix(std::size_t(len));
  }
  return out + "\"";
}

// A whole number of at most 18 digits with an optional minus sign.
bool parse_integer(std::string_view s, std::int64_t& v) {
  const bool neg = !s.empty() && s[0] == '-';
  if (neg) s.remove_prefix(1);
  // A lone "-" is empty by now and is refused. Eighteen digits stay below 10^18, so the sum below
  // cannot overflow 64 bits. When a later character is refused, v holds a partial value that
  // callers must not use.
  if (s.empty() || s.size() > 18) return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (neg) v = -v;
  return true;
}

// An amount as the ledger form takes it, in units of its last decimal: an optional sign, the
// units, and a point with at most `decimals` decimals ("12", "112.3", ".5", "-.5", "+1.00").
bool parse_amount(std::string_view s, int decimals, std::int64_t& v) {
  const bool neg = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  const std::size_t dot = s.find('.');
  const std::string_view whole = s.substr(0, dot),
                         frac = dot == std::string_view::npos ? "" : s.substr(dot + 1);
  // Refuses "." and a bare sign, which have no digit on either side. Sixteen digits before the
  // point leave room for two decimals within eighteen digits.
  if ((whole.empty() && frac.empty()) || int(frac.size()) > decimals || whole.size() > 16) return false;
  v = 0;
  // Walks the digits as if the point were not there and fills up missing decimals with zeros. With
  // two decimals, "112.3" is read as 1, 1, 2, 3, 0 and gives 11230, and "-.5" gives -50. A second
  // point, as in "1.2.", fails the digit test.
  for (int i = 0; i < int(whole.size()) + decimals; ++i) {
    const char c = i < int(whole.size())                         ? whole[std::size_t(i)]
                   : std::size_t(i) - whole.size() < frac.size() ? frac[std::size_t(i) - whole.size()]
                                                                 : '0';
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (neg) v = -v;
  return true;
}

// The column of a key's first field, which names the key in messages.
std::string_view key_column(const Table& t, std::size_t k) {
  const data::Field& first = t.def->fields[std::size_t(t.def->keys[k].components[0])];
  for (const Column& c : t.columns)
    if (c.field->offset == first.offset) return c.name;
  return "key";
}

std::string line_error(long line, std::string_view column, const std::string& what) {
  return "line " + std::to_string(line) + ": " + std::string(column) + ": " + what;
}

}  // namespace

const Table* table_named(std::string_view word) {
  for (const Table& t : kTables)
    if (t.word == word) return &t;
  return nullptr;
}

data::RecordFile& record_file(data::Station& s, const Table& t) {
  // Compares addresses, not contents, and a table that is neither the ledger nor the users falls
  // through to the programs. A new table needs its own case here.
  return t.def == &data::kPhoneFile ? s.PHN() : t.def == &data::kUsersFile ? s.BBS() : s.PRG();
}

std::string header_row(const Table& t) {
  std::string out;
  for (const Column& c : t.columns) {
    if (!out.empty()) out += ',';
    out += c.name;
  }
  return out;
}

void append_row(const Table& t, const std::uint8_t* rec, std::string& out) {
  bool first = true;
  char buf[48];
  for (const Column& c : t.columns) {
    if (!first) out += ',';
    first = false;
    const data::Field& f = *c.field;
    switch (c.kind) {
      case Kind::Text: {
        // The field has a fixed width and no terminator, so the length must come from the layout.
        // Blanks are cut while the text is still one byte per character, before the conversion to
        // UTF-8.
        std::string_view text(reinterpret_cast<const char*>(rec + f.offset), std::size_t(f.width));
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        csv::append_field(out, platform::cp437_to_utf8(text));
        break;
      }
      case Kind::Number:
        out += std::to_string(f.number(rec));
        break;
      case Kind::Money: {
        // The sign is printed apart from the digits, because -5 / 100 is 0 and would lose it: -5
        // has to come out as -0.05.
        const std::int64_t v = f.number(rec), m = v < 0 ? -v : v;
        std::snprintf(buf, sizeof buf, "%s%lld.%02lld", v < 0 ? "-" : "", (long long)(m / 100),
                      (long long)(m % 100));
        out += buf;
        break;
      }
      case Kind::Phone: {
        const std::int64_t v = f.number(rec);
        if (v > 0 && v <= kLargestPhone) {
          // Leading zeros are kept, since set_cell insists on ten digits: 12345678 is written as
          // 0012345678.
          std::snprintf(buf, sizeof buf, "%010lld", (long long)v);
          out += buf;
        } else if (v != 0) {
          out += std::to_string(v);  // no phone number the screens can give; import refuses it
        }
        break;
      }
      case Kind::Date: {
        const std::int32_t day = std::int32_t(f.number(rec));
        // Day 0 stands for no date and leaves the cell empty, which set_cell turns back into 0.
        if (day == 0) break;
        const screen::CivilDate d = screen::civil_date(day);
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
        out += buf;
        break;
      }
    }
  }
}

// Each kind undoes the form append_row gives it. The field is written after the last check has
// passed, so a refused cell leaves the record as it was.
std::string set_cell(const Column& c, std::string_view text, std::uint8_t* rec) {
  const data::Field& f = *c.field;
  switch (c.kind) {
    case Kind::Text: {
      std::string cp;
      char32_t bad = 0;
      if (!platform::utf8_to_cp437(text, cp, bad)) {
        // A zero in bad means the bytes did not decode; otherwise it holds the character that has
        // no equivalent, which the message names by its code.
        if (bad == 0) return "not UTF-8 text";
        char buf[64];
        std::snprintf(buf, sizeof buf, "U+%04X has no code page 437 form", unsigned(bad));
        return buf;
      }
      // Measured after the conversion, because the width counts code page bytes: an "é" is two
      // bytes in UTF-8 but takes one place in the field.
      if (int(cp.size()) > f.width)
        return "too long: " + std::to_string(cp.size()) + " characters, at most " + std::to_string(f.width);
      f.set_text(rec, cp);
      return "";
    }
    case Kind::Number:
    case Kind::Money: {
      if (text.empty()) return f.set_number(rec, 0), "";
      std::int64_t v = 0;
      const bool ok = c.kind == Kind::Number ? parse_integer(text, v) : parse_amount(text, f.decimals, v);
      if (!ok)
        return shown(text) +
               (c.kind == Kind::Number ? " is not a whole number" : " is not an amount like 12.34");
      // The limit comes from the field's digits and is the same on both sides of zero. It is in
      // units of the last decimal, so the message puts the point back: a limit of 99999 with two
      // decimals is shown as 999.99.
      const std::int64_t m = platform::decimal_max(f.digits);
      if (v > m || v < -m) {
        std::string lim = std::to_string(m);
        if (f.decimals) lim.insert(lim.size() - std::size_t(f.decimals), ".");
        return shown(text) + " is out of range (-" + lim + " to " + lim + ")";
      }
      f.set_number(rec, v);
      return "";
    }
    case Kind::Phone: {
      std::string digits;
      for (char ch : text) {
        if (ch >= '0' && ch <= '9')
          digits += ch;
        else if (ch != ' ' && ch != '(' && ch != ')' && ch != '-' && ch != '.')
          return shown(text) + " is not a phone number";
      }
      // An empty cell means no number, but one holding just punctuation, such as "()", goes on to
      // the digit count and is refused. "(212) 555-0123" is stored as 2125550123.
      if (digits.empty() && text.empty()) return f.set_number(rec, 0), "";
      if (digits.size() != 10) return shown(text) + " is not a ten-digit phone number";
      std::int64_t v = 0;
      parse_integer(digits, v);
      f.set_number(rec, v);
      return "";
    }
    case Kind::Date: {
      if (text.empty()) return f.set_number(rec, 0), "";
      int y = 0, m = 0, d = 0;
      // The length and both dashes are tested first, so the substr calls below stay inside the
      // text. parse_integer takes a minus sign, hence the tests for negatives: in "2024--5-01" the
      // month reads as -5.
      const bool shape = text.size() == 10 && text[4] == '-' && text[7] == '-';
      std::int64_t yy = 0, mm = 0, dd = 0;
      if (!shape || !parse_integer(text.substr(0, 4), yy) || !parse_integer(text.substr(5, 2), mm) ||
          !parse_integer(text.substr(8, 2), dd) || yy < 0 || mm < 0 || dd < 0)
        return shown(text) + " is not a date (YYYY-MM-DD)";
      y = int(yy), m = int(mm), d = int(dd);
      // The year has its own message and is tested before valid_date and day_number see it.
      if (y < screen::kFirstYear || y > screen::kLastYear)
        return shown(text) + ": the year is outside 1801-2099";
      if (!screen::valid_date(y, m, d)) return shown(text) + " is not a date";
      f.set_number(rec, screen::day_number(y, m, d));
      return "";
    }
  }
  return "";
}

Outcome export_csv(data::Station& s, const Table& t, const std::function<void(std::string_view)>& write) {
  Outcome out;
  data::RecordFile& f = record_file(s, t);
  const std::string name(t.def->file_name);
  s.SHARE(f);
  // Export just reads, so a file that could be opened read-only is good enough.
  if (s.error_code() != data::Err::None && s.error_code() != data::Err::FileOpenedReadOnly) {
    out.status = 2;
    out.errors.push_back(name + ": cannot be shared: " + data::numbered_error(s.ERRORCODE()) +
                         (s.error_code() == data::Err::KeyFileMustBeRebuilt
                              ? " (start the program or run orlevan-check --repair)"
                              : ""));
    return out;
  }
  std::string buf = header_row(t);
  buf += csv::kLineEnd;
  // Chooses the first key's order and starts before its first record, so the first NEXT gives the
  // first record.
  s.SET(s.key(f, 0));
  for (s.NEXT(f); s.error_code() == data::Err::None; s.NEXT(f)) {
    append_row(t, f.data(), buf);
    buf += csv::kLineEnd;
    ++out.added;
    // Passes the text on in pieces of about 64 KB, so a large file is not held in memory as a
    // whole. The write after the loop sends the rest, which for an empty file is just the header.
    if (buf.size() >= (1u << 16)) write(buf), buf.clear();
  }
  write(buf);
  s.CLOSE(f);
  // done stays empty, because the caller prints it on standard output, where the CSV has gone.
  return out;
}

// Works in four steps: the header, each row by itself and against the rows before it, the good
// rows against the file, and then the adding. Until the last step nothing is added, and faults are
// gathered so that one run reports as many as it can.
Outcome import_csv(data::Station& s, const Table& t, std::string_view text) {
  Outcome out;
  const std::string name(t.def->file_name);
  // The rows' faults, by line: those against the file are found after every row's own.
  std::vector<std::pair<long, std::string>> faults;
  // Also sets the status, which later steps test to decide whether anything may be added.
  auto bad = [&](long line, std::string_view column, const std::string& what) {
    out.status = 1;
    faults.emplace_back(line, line_error(line, column, what));
  };
  auto reported = [&]() -> Outcome& {
    // Stable, so faults on the same line stay in the order they were found.
    std::stable_sort(faults.begin(), faults.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [line, text] : faults) out.errors.push_back(std::move(text));
    faults.clear();
    return out;
  };
  csv::Reader reader(text);
  csv::Record r;
  if (!reader.next(r)) {
    bad(1, "header", "missing (the input is empty)");
    return reported();
  }
  // The header: every name once, each one of the table's.
  std::vector<const Column*> by_index;
  std::vector<bool> named(t.columns.size(), false);
  if (!r.error.empty()) bad(r.line, "header", r.error);
  for (const std::string& h : r.fields) {
    const Column* found = nullptr;
    for (std::size_t i = 0; i < t.columns.size(); ++i)
      if (t.columns[i].name == h) {
        found = &t.columns[i];
        if (named[i]) bad(r.line, shown(h), "the column is named twice");
        named[i] = true;
      }
    if (!found) bad(r.line, shown(h), "not a column of " + std::string(t.word));
    by_index.push_back(found);
  }
  // Must come before the rows are read: by_index holds a null pointer for each unknown name, and
  // the row loop follows its pointers without a test. A column missing from the header is no
  // fault.
  if (out.status != 0) return reported();

  struct Row {
    long line;
    data::Bytes rec;
  };
  std::vector<Row> rows;
  // One map for each key, from a key value to the line that first had it.
  std::vector<std::unordered_map<std::string, long>> seen(t.def->keys.size());
  while (reader.next(r)) {
    Row row{r.line, data::Bytes(std::size_t(t.def->record_length))};
    // Fields whose column the header leaves out keep the cleared value.
    data::clear_record(*t.def, row.rec.data(), 0);
    if (!r.error.empty()) {
      bad(r.line, "csv", r.error);
      continue;
    }
    if (r.fields.size() != by_index.size()) {
      bad(r.line, "csv",
          std::to_string(r.fields.size()) + " fields, the header has " + std::to_string(by_index.size()));
      continue;
    }
    bool good = true;
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
      // Goes on after a bad cell, so that all the faults of a row are reported together.
      const std::string what = set_cell(*by_index[i], r.fields[i], row.rec.data());
      if (!what.empty()) bad(r.line, by_index[i]->name, what), good = false;
    }
    // A row with a bad cell must not reach the key maps, since its refused fields still hold
    // cleared values and could seem to clash with other rows.
    if (!good) continue;
    for (std::size_t k = 0; k < t.def->keys.size(); ++k) {
      if (t.def->keys[k].duplicates) continue;
      auto [it, fresh] = seen[k].emplace(data::key_value(*t.def, int(k), row.rec.data()), r.line);
      if (!fresh) {
        bad(r.line, key_column(t, k), "the same as line " + std::to_string(it->second));
        good = false;
      }
    }
    if (good) rows.push_back(std::move(row));
  }
  // A next() that returns false leaves the record untouched, so with no rows r still holds the
  // header and its line.
  if (out.status == 0 && rows.empty()) bad(r.line + 1, "csv", "no rows after the header");

  // Against the file: a unique key's values must not be there already. A folder without the file
  // has nothing to clash with, and is created only when every row is good.
  data::RecordFile& f = record_file(s, t);
  // A plain SHARE comes first because it tells a missing file apart without creating it;
  // share_for_work is left for the other errors, and for creating the file once all rows have
  // passed.
  s.SHARE(f);
  const bool missing = s.error_code() == data::Err::FileNotFound;
  if (!missing && s.error_code() != data::Err::None) {
    s.CLOSE(f);
    if (data::share_for_work(s, f) != data::OpenOutcome::Shared) {
      // The row faults found so far go out first, then the sharing error. Status 2 replaces the 1
      // that bad() may have set.
      reported().status = 2;
      out.errors.push_back(name + ": cannot be shared: " + data::numbered_error(s.ERRORCODE()));
      return out;
    }
  }
  if (!missing) {
    // Done even when other rows have failed, so clashes of the good rows show in the same run.
    for (const Row& row : rows) {
      for (std::size_t k = 0; k < t.def->keys.size(); ++k) {
        if (t.def->keys[k].duplicates) continue;
        // DUPLICATE takes the key from the file's buffer, so the row has to be there first. It is
        // copied, not moved, because ADD needs it again.
        f.buffer = row.rec;
        if (s.DUPLICATE(s.key(f, int(k))) == 0) continue;
        bad(row.line, key_column(t, k), "already in " + name);
      }
    }
  }
  // The last gate before the file changes: one fault anywhere, and no row is added. A file that
  // was missing is not open at this point, hence the test.
  if (out.status != 0) {
    if (f.is_open()) s.CLOSE(f);
    return reported();
  }
  if (missing && data::share_for_work(s, f) != data::OpenOutcome::Shared) {
    out.status = 2;
    out.errors.push_back(name + ": cannot be created: " + data::numbered_error(s.ERRORCODE()));
    return out;
  }

  // Every ADD is whole or not there: the row reached may be in when its log record was complete.
  auto stopped = [&](long line, const std::string& why) {
    out.status = 1;
    out.errors.push_back(line_error(line, "stopped",
                                    why + "; " + std::to_string(out.added) + " of " +
                                        std::to_string(rows.size()) + " rows went in before it"));
  };
  for (const Row& row : rows) {
    f.buffer = row.rec;
    try {
      s.ADD(f);
    } catch (const data::StoreHalted& h) {
      stopped(row.line, h.report.line());
      return out;
    }
    // The file is shared with other stations, so the earlier checks do not promise that ADD
    // succeeds. Rows already added stay in.
    if (s.error_code() != data::Err::None) {
      stopped(row.line, "ADD gave " + data::numbered_error(s.ERRORCODE()));
      s.CLOSE(f);
      return out;
    }
    ++out.added;
  }
  s.CLOSE(f);
  // Set when every row has gone in, so a run that stopped part-way prints no success line.
  out.done = std::to_string(out.added) + (out.added == 1 ? " row" : " rows") + " added to " + name;
  return out;
}

}  // namespace tools
