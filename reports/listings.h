// The printouts over the record files, built as Reports (reports/page.h) from a station's files:
// the F10 lists of the user list and the program catalogue, the three reports of the reports menu.
// Each reads its file in key order from the start (SET, NEXT to the end) and gives the record
// buffer back as it found it; the file's position and current record are the reading's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/station.h"
#include "reports/ledger.h"
#include "reports/page.h"

namespace reports {

// Calls fn(record image, record number) for every record of the file in the order of key `key`
// (0-based), and restores the record buffer afterwards. Returns the number of records read.
template <class Fn>
int each_record(data::Station& st, data::RecordFile& f, int key, Fn fn) {
  const std::vector<std::uint8_t> saved = f.buffer;
  int n = 0;
  st.SET(st.key(f, key));
  while (st.EOF_(f) == 0) {
    st.NEXT(f);
    if (st.error_code() != data::Err::None) break;  // gone under another station's feet: the list ends there
    fn(static_cast<const std::uint8_t*>(f.data()), st.POINTER(f));
    ++n;
  }
  f.buffer = saved;
  return n;
}

// A ledger entry's amounts and dates, as the summary counts them.
LedgerEntry ledger_entry(const std::uint8_t* phn_record);
// Every entry of BBSPHONE.DAT in PHN:BILL_KEY order.
std::vector<LedgerEntry> read_ledger(data::Station& st);

// The users list of F10 in the user list: one line a user in name order; the user with record
// number `marked` (0: none) is marked with ">" in the margin, and the first heading line then says
// what the mark means. Blank phone numbers print as blanks.
Report user_list(data::Station& st, std::int64_t marked);
// The catalogue of F10 in the program catalogue, one line a program, the same way.
Report catalogue_list(data::Station& st, std::int64_t marked);
// USRRPT: every user with all fields, in name order, with the count. Phone numbers never entered
// print as blanks, ZIP codes as five digits (02108).
Report user_report(data::Station& st);
// PRGRPT: the catalogue with the description lines and where each program is stored, with the count
// and the total of file sizes. Blank description lines and storage values are left out.
Report program_report(data::Station& st);
// COSTRPT: the ledger entries in bill order, then the monthly summary with its bar chart.
Report cost_report(data::Station& st);
// The monthly summary's lines (month, billed, paid, balance, bar pair), shared by the report and
// the summary window's layout.
std::string summary_line(const MonthTotal& m, std::int64_t largest);

}  // namespace reports
