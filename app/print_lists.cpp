// The F10 printouts of the two printing tables. They print the whole file in key order, so the
// sheet is the same whichever row the bar is on; the highlighted record is only marked. The table
// re-reads its page afterwards, so reading the file here may move its position.
#include "app/print_lists.h"

#include "reports/listings.h"
#include "reports/printout.h"

namespace app {

platform::Printer& printer_of(Program& p) {
  return p.services.printer != nullptr ? *p.services.printer : platform::system_printer();
}

void print_to(Program& p, const char* name, const reports::Report& report) {
  reports::print_report(p.ui, printer_of(p), p.station.path_of(name), report);
}

void print_user_list(Program& p) {
  data::Station& st = p.station;
  const std::int64_t marked = st.POINTER(st.BBS());
  print_to(p, reports::kUserListFile, reports::user_list(st, marked));
}

void print_catalogue(Program& p) {
  data::Station& st = p.station;
  const std::int64_t marked = st.POINTER(st.PRG());
  print_to(p, reports::kCatalogFile, reports::catalogue_list(st, marked));
}

}  // namespace app
