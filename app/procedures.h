// The program's procedures. Each lives in its own source beside its screen table.
#pragma once

#include "app/program.h"
#include "platform/version.h"
#include "screen/box.h"

namespace app {

// The version as the title screen and the main menu show it, with the two blanks after it.
inline constexpr auto kVersionLabel = screen::text_row<6>("v", platform::kVersion);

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
