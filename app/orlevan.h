// ORLEVAN, the main procedure: prepares the screen, opens the files, runs the main menu.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/printer.h"
#include "platform/speaker.h"

namespace app {

struct Services {
  platform::Console& console;
  platform::Clock& clock;
  platform::Speaker& speaker;
  platform::FileSystem& files;
  std::string folder = {};               // where the record files are; empty: the current directory
  platform::Printer* printer = nullptr;  // the printouts' printer; null: platform::system_printer()
  int century_pivot = 0;                 // typed two-digit years below it mean 20yy (0: all 19yy)
};

// Runs the whole program on the given services, with the record files in services.folder. Returns normally at
// an ordinary end; ends through platform::ProgramEnd from a STOP box or a halt.
void ORLEVAN(const Services& services);

}  // namespace app
