// ORLEVAN, the main procedure: prepares the screen, opens the files, runs the main menu.
#pragma once

namespace app {

// Runs the program on the real terminal and files in the current directory; returns the exit code.
int run_program();

}  // namespace app
