/*
 * Builds the printed lists and reports over the user, program and phone bill records. Each report
 * walks one file through each_record, turns every record into a block of text lines, and writes
 * its ending after the walk, when the record count and the sums are known. The small helpers at
 * the top turn record fields into text whose widths must agree with the heading strings, so a
 * changed column means changing both. The cost report also gathers its records as ledger entries
 * and passes them to monthly_summary for the table at its end.
 */
#include "reports/listings.h"

#include <initializer_list>
#include <utility>

#include "screen/picture.h"

namespace reports {

namespace {

using screen::Picture;
namespace bbs = data::bbs;
namespace prg = data::prg;
namespace phn = data::phn;

constexpr Picture kPhone = Picture::phone();
constexpr Picture kDate = Picture::date();
constexpr Picture kZip = Picture::pattern("#####");  // five digits, leading zeros shown: 02108
constexpr Picture kSecLvl = Picture::number(6);
constexpr Picture kSize = Picture::number(9);
constexpr Picture kCheck = Picture::number(6);
constexpr Picture kInvoice = Picture::number(11);

// The untrimmed text, for columns that rely on the field's full width; trimmed() is for values
// that are joined to others or tested for being empty.
std::string text(const data::Field& f, const std::uint8_t* rec) { return f.text(rec); }
std::string shown(const Picture& pic, const data::Field& f, const std::uint8_t* rec) {
  return screen::format_number(pic, f.number(rec));
}
std::string trimmed(const data::Field& f, const std::uint8_t* rec) { return trim_right(f.text(rec)); }
// A phone number or ZIP code that was never entered (0) prints as blanks, not as (000) 000-0000.
std::string entered(const Picture& pic, const data::Field& f, const std::uint8_t* rec) {
  // The blanks are as wide as the picture, so whatever follows on the line stays in its column.
  return f.number(rec) == 0 ? std::string(pic.width, ' ') : shown(pic, f, rec);
}
std::string phone(const data::Field& f, const std::uint8_t* rec) { return entered(kPhone, f, rec); }
// "Label value" for each value that is not blank, two blanks apart.
std::string labelled(std::initializer_list<std::pair<const char*, std::string>> parts) {
  // Only an empty string is skipped, so callers pass trimmed values. Drive "A", an empty directory
  // and media "DISK" give "Drive A  Media DISK"; with no values at all the result is empty, which
  // program_report takes as no storage line.
  std::string out;
  for (const auto& [label, value] : parts)
    if (!value.empty()) out += (out.empty() ? "" : "  ") + std::string(label) + " " + value;
  return out;
}
std::string money(const data::Field& f, const std::uint8_t* rec) {
  // Ten places hold any DECIMAL(5,2) amount, the longest being "-99,999.99".
  return pad_left(money_text(f.number(rec)), 10);
}
// Both forms are two characters wide, matching the two blanks that begin the list headings, so a
// marked line does not shift.
std::string mark(bool on) { return on ? "> " : "  "; }
// The F10 lists mark the record that was highlighted; when one is marked, the first heading line
// says what the mark means.
void explain_mark(Report& r, bool marked, std::string_view what) {
  // Called after the walk, since only then is it known whether the marked record was among those
  // listed. The line goes in front of the column headings.
  if (marked)
    r.headings.insert(r.headings.begin(), "> marks the " + std::string(what) + " highlighted when printed");
}

constexpr int kChartWidth = 28;

}  // namespace

LedgerEntry ledger_entry(const std::uint8_t* rec) {
  // The amounts arrive as whole cents because number() counts in units of the field's last
  // decimal. Designated initializers have to follow the order of LedgerEntry's members.
  return {.bill_date = std::int32_t(phn::BILLDATE.number(rec)),
          .billed = phn::BILLAMOUNT.number(rec),
          .paid_date = std::int32_t(phn::PAIDDATE.number(rec)),
          .paid = phn::AMOUNTPAID.number(rec)};
}

std::vector<LedgerEntry> read_ledger(data::Station& st) {
  std::vector<LedgerEntry> out;
  // Values are copied out of the record inside the callback, so the result does not depend on the
  // record buffer. The walk and the conversion are those of cost_report, so monthly_summary gives
  // the same totals for both.
  each_record(st, st.PHN(), phn::BILL_KEY,
              [&](const std::uint8_t* rec, std::int64_t) { out.push_back(ledger_entry(rec)); });
  return out;
}

Report user_list(data::Station& st, std::int64_t marked) {
  Report r{.title = "USERS LIST",
           .headings = {"  Last Name            First Name             Home Phone    Sec Lvl",
                        "  -------------------- -------------------- -------------- -------"}};
  bool shown_mark = false;
  r.records = each_record(st, st.BBS(), bbs::USER_KEY, [&](const std::uint8_t* rec, std::int64_t n) {
    // Once the marked record has been met the flag stays set. A number that matches no record
    // leaves the list without marks and without the explaining line.
    shown_mark |= n == marked;
    r.blocks.push_back({mark(n == marked) + text(bbs::LNAME, rec) + " " + text(bbs::FNAME, rec) + " " +
                        phone(bbs::HOMENUM, rec) + " " + shown(kSecLvl, bbs::SECLVL, rec)});
  });
  explain_mark(r, shown_mark, "user");
  r.ending = {"", plural(r.records, "user", "users")};
  return r;
}

Report catalogue_list(data::Station& st, std::int64_t marked) {
  Report r{.title = "PROGRAM CATALOG",
           .headings = {"  Prog Name         Size Media    Drv Directory            Floppy Label",
                        "  ----------- --------- -------- --- -------------------- ------------"}};
  std::int64_t total = 0;
  bool shown_mark = false;
  r.records = each_record(st, st.PRG(), prg::PROG_KEY, [&](const std::uint8_t* rec, std::int64_t n) {
    total += prg::FILESIZE.number(rec);
    shown_mark |= n == marked;
    // The drive has two blanks on either side, which puts a one-character drive in the middle of
    // the three-wide Drv column.
    r.blocks.push_back({mark(n == marked) + text(prg::PROGNAME, rec) + " " +
                        shown(kSize, prg::FILESIZE, rec) + " " + text(prg::MEDIA, rec) + "  " +
                        text(prg::DRIVEID, rec) + "  " + text(prg::DIRECTORY, rec) + " " +
                        text(prg::FLOPPYLABLE, rec)});
  });
  explain_mark(r, shown_mark, "program");
  r.ending = {"", plural(r.records, "program", "programs") + ", " + grouped(total) + " bytes"};
  return r;
}

Report user_report(data::Station& st) {
  Report r{.title = "USER REPORT",
           .headings = {"Name, address, board",
                        "--------------------------------------------------------------------------"}};
  r.records = each_record(st, st.BBS(), bbs::USER_KEY, [&](const std::uint8_t* rec, std::int64_t) {
    std::string name = trimmed(bbs::LNAME, rec);
    if (const std::string first = trimmed(bbs::FNAME, rec); !first.empty()) name += ", " + first;
    std::string place = trimmed(bbs::CITY, rec);
    // The comma appears only between two values: "Boston, MA" with both, "MA" when the city is
    // blank, "Boston" when the state is.
    if (const std::string state = trimmed(bbs::STATE, rec); !state.empty())
      place += (place.empty() ? "" : ", ") + state;
    // A user takes seven lines even when address lines are blank, unlike program_report, which
    // leaves empty lines out. Names of 20 characters each with ", " between them make 42, so
    // padding to 43 still leaves a blank before Home.
    r.blocks.push_back({
        pad(name, 43) + "Home  " + phone(bbs::HOMENUM, rec) + "  Sec Lvl" + shown(kSecLvl, bbs::SECLVL, rec),
        "  " + text(bbs::ADDR1, rec) + "           Other " + phone(bbs::OTHERNUM, rec),
        "  " + text(bbs::ADDR2, rec),
        "  " + pad(place, 24) + "Zip " + entered(kZip, bbs::ZIP, rec),
        "  Sysop? " + text(bbs::SYSOP, rec) + "  BBS Name " + text(bbs::BBSNAME, rec) + " " +
            phone(bbs::BBSNUM, rec),
        "  First Call " + shown(kDate, bbs::FIRSTCALL, rec) + "   Subscript Ends " +
            shown(kDate, bbs::SUBDATE, rec),
        "",
    });
  });
  r.ending = {plural(r.records, "user", "users")};
  return r;
}

Report program_report(data::Station& st) {
  Report r{.title = "PROGRAM REPORT",
           .headings = {"Prog Name        Size  Description / Storage",
                        "--------------------------------------------------------------------------"}};
  std::int64_t total = 0;
  r.records = each_record(st, st.PRG(), prg::PROG_KEY, [&](const std::uint8_t* rec, std::int64_t) {
    total += prg::FILESIZE.number(rec);
    // The description lines that hold text, the first beside the name, then the storage values that
    // were entered, each with its label.
    const std::string indent(23, ' ');
    std::vector<std::string> lines = {text(prg::PROGNAME, rec) + " " + shown(kSize, prg::FILESIZE, rec)};
    for (const data::Field* d : {&prg::DESCRIPT1, &prg::DESCRIPT2, &prg::DESCRIPT3, &prg::DESCRIPT4}) {
      const std::string line = trimmed(*d, rec);
      if (line.empty()) continue;
      // A size of 1 means no description has been placed yet. If only the third description holds
      // text, it therefore goes beside the name and not on a line of its own.
      if (lines.size() == 1)
        lines[0] = pad(lines[0], indent.size()) + line;
      else
        lines.push_back(indent + line);
    }
    const std::string storage = labelled({{"Drive", trimmed(prg::DRIVEID, rec)},
                                          {"Directory", trimmed(prg::DIRECTORY, rec)},
                                          {"Media", trimmed(prg::MEDIA, rec)},
                                          {"Label", trimmed(prg::FLOPPYLABLE, rec)}});
    // Storage gets its own line even when there was no description to put beside the name.
    if (!storage.empty()) lines.push_back(indent + storage);
    lines.push_back("");
    r.blocks.push_back(std::move(lines));
  });
  r.ending = {plural(r.records, "program", "programs"), "Total of file sizes: " + grouped(total) + " bytes"};
  return r;
}

std::string summary_line(const MonthTotal& m, std::int64_t largest) {
  // Each 11 is a separating blank plus a ten-wide money column of the summary heading. The caller
  // passes the same largest for all months, so the bars share one scale; the balance is negative
  // where more was paid than billed.
  return pad(month_label(m), 9) + pad_left(money_text(m.billed), 11) + pad_left(money_text(m.paid), 11) +
         pad_left(money_text(m.balance()), 11) + "  " + bar_pair_text(m, largest, kChartWidth);
}

Report cost_report(data::Station& st) {
  Report r{.title = "COST ANALYSIS",
           .headings = {"Bill On      Invoice    Billed Paid On        Paid   Balance How    Check",
                        "-------- ----------- ---------- -------- ---------- ---------- ----- ------"}};
  std::vector<LedgerEntry> entries;
  r.records = each_record(st, st.PHN(), phn::BILL_KEY, [&](const std::uint8_t* rec, std::int64_t) {
    // One pass serves both parts: the entry feeds the monthly summary and the block below is the
    // record's own line.
    entries.push_back(ledger_entry(rec));
    // The balance printed here is the one stored in the record, while the summary works out billed
    // minus paid, so the two need not agree. The check number comes last on the line, so leaving
    // out a 0 moves no other column.
    r.blocks.push_back({shown(kDate, phn::BILLDATE, rec) + " " + shown(kInvoice, phn::INVOICE, rec) +
                        money(phn::BILLAMOUNT, rec) + " " + shown(kDate, phn::PAIDDATE, rec) +
                        money(phn::AMOUNTPAID, rec) + money(phn::PHONEBAL, rec) + " " +
                        text(phn::HOWPAID, rec) +
                        (phn::CHECKNUM.number(rec) != 0 ? shown(kCheck, phn::CHECKNUM, rec) : "")});
  });
  const Summary s = monthly_summary(entries);
  std::vector<std::string> summary = {
      "",
      plural(r.records, "entry", "entries"),
      "",
      "MONTHLY SUMMARY",
      "Month         Billed       Paid    Balance  # billed  = paid  * both",
      "--------- ---------- ---------- ----------  ----------------------------"};
  for (const MonthTotal& m : s.months) summary.push_back(summary_line(m, s.largest()));
  summary.push_back("--------- ---------- ---------- ----------");
  // These sums were taken over the entries, undated ones included, and so equal the sum of the
  // month rows. There is no bar, because the scale is the largest single month. An empty ledger
  // has no month rows and shows 0.00 here.
  summary.push_back(pad("Total", 9) + pad_left(money_text(s.billed), 11) + pad_left(money_text(s.paid), 11) +
                    pad_left(money_text(s.balance()), 11));
  summary.push_back(plural(s.unpaid, "bill", "bills") + " not paid in full");
  r.ending = summary;
  return r;
}

}  // namespace reports
