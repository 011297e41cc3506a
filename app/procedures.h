// The program's procedures. Each lives in its own source beside its screen table.
#pragma once

#include "app/program.h"

namespace app {

void MAIN(Program& p);      // main menu
void LOGO(Program& p);      // title screen, shown once by MAIN
void CLRIT(Program& p);     // an instant of blank screen
void USERS(Program& p);     // users menu
void REPORTS(Program& p);   // reports menu
void EXPENSES(Program& p);  // cost analysis
void PROGRAMS(Program& p);  // program catalogue table
void USRLST(Program& p);    // user list
void USREDIT(Program& p);   // users table
void USRRPT(Program& p);    // report of the users
void COSTRPT(Program& p);   // cost report
void PRGRPT(Program& p);    // report of the program catalogue

}  // namespace app
