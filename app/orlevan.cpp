// ORLEVAN, the main procedure: white on black and a blank screen while the files are opened, then
// the main menu. Its return ends the program.
#include "app/orlevan.h"

#include "app/g_openfiles.h"
#include "app/procedures.h"

namespace app {

void ORLEVAN(const Services& services) {
  Program p(services);
  screen::Ui& ui = p.ui;
  ui.force_hue(7, 0);
  ui.blank_area();
  ui.set_help("ORLEVAN.HLP");
  G_OPENFILES(p);
  ui.release_hue();
  MAIN(p);
}

}  // namespace app
