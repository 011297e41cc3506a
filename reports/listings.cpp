#include "reports/listings.h"

#include "screen/picture.h"

namespace reports {

namespace {

using screen::Picture;
namespace bbs = data::bbs;
namespace prg = data::prg;
namespace phn = data::phn;

constexpr Picture kPhone = Picture::phone();
constexpr Picture kDate = Picture::date();
constexpr Picture kSecLvl = Picture::number(6);
constexpr Picture kZip = Picture::number(6);
constexpr Picture kSize = Picture::number(9);
constexpr Picture kCheque = Picture::number(6);
constexpr Picture kInvoice = Picture::number(11);

std::string text(const data::Field& f, const std::uint8_t* rec) { return f.text(rec); }
std::string shown(const Picture& pic, const data::Field& f, const std::uint8_t* rec) {
  return screen::format_number(pic, f.number(rec));
}
std::string trimmed(const data::Field& f, const std::uint8_t* rec) { return trim_right(f.text(rec)); }
std::string money(const data::Field& f, const std::uint8_t* rec) {
  return pad_left(money_text(f.number(rec)), 10);
}
std::string mark(bool on) { return on ? "> " : "  "; }

constexpr int kChartWidth = 28;

}  // namespace

LedgerEntry ledger_entry(const std::uint8_t* rec) {
  return {.bill_date = std::int32_t(phn::BILLDATE.number(rec)),
          .billed = phn::BILLAMOUNT.number(rec),
          .paid_date = std::int32_t(phn::PAIDDATE.number(rec)),
          .paid = phn::AMOUNTPAID.number(rec)};
}

std::vector<LedgerEntry> read_ledger(data::Station& st) {
  std::vector<LedgerEntry> out;
  each_record(st, st.PHN(), phn::BILL_KEY,
              [&](const std::uint8_t* rec, std::int64_t) { out.push_back(ledger_entry(rec)); });
  return out;
}

Report user_list(data::Station& st, std::int64_t marked) {
  Report r{.title = "USERS LIST",
           .headings = {"  Last Name            First Name             Home Phone    Sec Lvl",
                        "  -------------------- -------------------- -------------- -------"}};
  r.records = each_record(st, st.BBS(), bbs::USER_KEY, [&](const std::uint8_t* rec, std::int64_t n) {
    r.blocks.push_back({mark(n == marked) + text(bbs::LNAME, rec) + " " + text(bbs::FNAME, rec) + " " +
                        shown(kPhone, bbs::HOMENUM, rec) + " " + shown(kSecLvl, bbs::SECLVL, rec)});
  });
  r.ending = {"", plural(r.records, "user", "users")};
  return r;
}

Report catalogue_list(data::Station& st, std::int64_t marked) {
  Report r{.title = "PROGRAM CATALOG",
           .headings = {"  Prog Name         Size Media    Drv Directory            Floppy Label",
                        "  ----------- --------- -------- --- -------------------- ------------"}};
  std::int64_t total = 0;
  r.records = each_record(st, st.PRG(), prg::PROG_KEY, [&](const std::uint8_t* rec, std::int64_t n) {
    total += prg::FILESIZE.number(rec);
    r.blocks.push_back({mark(n == marked) + text(prg::PROGNAME, rec) + " " +
                        shown(kSize, prg::FILESIZE, rec) + " " + text(prg::MEDIA, rec) + "  " +
                        text(prg::DRIVEID, rec) + "  " + text(prg::DIRECTORY, rec) + " " +
                        text(prg::FLOPPYLABLE, rec)});
  });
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
    if (const std::string state = trimmed(bbs::STATE, rec); !state.empty())
      place += (place.empty() ? "" : ", ") + state;
    r.blocks.push_back({
        pad(name, 43) + "Home  " + shown(kPhone, bbs::HOMENUM, rec) + "  Sec Lvl" +
            shown(kSecLvl, bbs::SECLVL, rec),
        "  " + text(bbs::ADDR1, rec) + "           Other " + shown(kPhone, bbs::OTHERNUM, rec),
        "  " + text(bbs::ADDR2, rec),
        "  " + pad(place, 24) + "Zip" + shown(kZip, bbs::ZIP, rec),
        "  Sysop? " + text(bbs::SYSOP, rec) + "  BBS Name " + text(bbs::BBSNAME, rec) + " " +
            shown(kPhone, bbs::BBSNUM, rec),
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
    const std::string indent(23, ' ');
    r.blocks.push_back({
        text(prg::PROGNAME, rec) + " " + shown(kSize, prg::FILESIZE, rec) + "  " + text(prg::DESCRIPT1, rec),
        indent + text(prg::DESCRIPT2, rec),
        indent + text(prg::DESCRIPT3, rec),
        indent + text(prg::DESCRIPT4, rec),
        indent + "Drive " + text(prg::DRIVEID, rec) + "  Directory " + trimmed(prg::DIRECTORY, rec) +
            "  Media " + trimmed(prg::MEDIA, rec) + "  Label " + trimmed(prg::FLOPPYLABLE, rec),
        "",
    });
  });
  r.ending = {plural(r.records, "program", "programs"), "Total of file sizes: " + grouped(total) + " bytes"};
  return r;
}

std::string summary_line(const MonthTotal& m, std::int64_t largest) {
  return pad(month_label(m), 9) + pad_left(money_text(m.billed), 11) + pad_left(money_text(m.paid), 11) +
         pad_left(money_text(m.balance()), 11) + "  " + bar_pair_text(m, largest, kChartWidth);
}

Report cost_report(data::Station& st) {
  Report r{.title = "COST ANALYSIS",
           .headings = {"Bill On      Invoice    Billed Paid On        Paid   Balance How   Cheque",
                        "-------- ----------- ---------- -------- ---------- ---------- ----- ------"}};
  std::vector<LedgerEntry> entries;
  r.records = each_record(st, st.PHN(), phn::BILL_KEY, [&](const std::uint8_t* rec, std::int64_t) {
    entries.push_back(ledger_entry(rec));
    r.blocks.push_back({shown(kDate, phn::BILLDATE, rec) + " " + shown(kInvoice, phn::INVOICE, rec) +
                        money(phn::BILLAMOUNT, rec) + " " + shown(kDate, phn::PAIDDATE, rec) +
                        money(phn::AMOUNTPAID, rec) + money(phn::PHONEBAL, rec) + " " +
                        text(phn::HOWPAID, rec) +
                        (phn::CHECKNUM.number(rec) != 0 ? shown(kCheque, phn::CHECKNUM, rec) : "")});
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
  summary.push_back(pad("Total", 9) + pad_left(money_text(s.billed), 11) + pad_left(money_text(s.paid), 11) +
                    pad_left(money_text(s.balance()), 11));
  summary.push_back(plural(s.unpaid, "bill", "bills") + " not paid in full");
  r.ending = summary;
  return r;
}

}  // namespace reports
