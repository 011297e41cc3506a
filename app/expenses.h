// The cost analysis's own parts, for tests: the ledger table and its monthly summary window.
#pragma once

#include "app/browse_table.h"
#include "app/program.h"

namespace app {

extern const BrowseTableDef kExpensesTable;  // EXPENSES: BBSPHONE.DAT in PHN:BILL_KEY order
// The monthly summary window (F10 in the ledger) until Esc or Enter; F10 in it prints COSTRPT.
void EXPENSES_SUMMARY(Program& p);

}  // namespace app
