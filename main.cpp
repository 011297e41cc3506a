// ORLEVAN's entry point: checks the terminal, sets it up, runs the main procedure, restores it.
#include <cstdio>
#include <exception>

#include "app/orlevan.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/options.h"
#include "platform/program_end.h"
#include "platform/terminal.h"

int main(int argc, char**) {
  // The program works on the files of its current folder and takes nothing on its command line.
  if (argc > 1) {
    std::fprintf(
        stderr,
        "orlevan: takes no arguments; start it in the folder of its files (./run FOLDER does that)\n");
    return 2;
  }
  // The environment first: a value it may not have stops the program before any file is opened.
  const platform::EnvironmentChoices env = platform::read_environment(platform::process_environment());
  if (!env.problem.empty()) {
    std::fprintf(stderr, "orlevan: %s\n", env.problem.c_str());
    return 2;
  }
  if (const char* problem = platform::terminal_problem()) {
    std::fprintf(stderr, "orlevan: %s\n", problem);
    return 2;
  }
  const platform::Settings settings = platform::with_environment(platform::read_options("OPTIONS.CTL"), env);
  platform::Terminal terminal(settings);
  platform::RealConsole console(terminal);
  platform::RealSpeaker speaker(terminal);
  app::Services services{console, platform::real_clock(), speaker, platform::real_file_system()};
  services.century_pivot = settings.century_pivot;
  try {
    app::ORLEVAN(services);
  } catch (const platform::ProgramEnd& end) {
    terminal.restore();
    return end.code;
  } catch (const std::exception& e) {
    terminal.restore();
    std::fprintf(stderr, "orlevan: stopped by an unexpected error: %s\n", e.what());
    return 1;
  } catch (...) {
    terminal.restore();
    std::fprintf(stderr, "orlevan: stopped by an unexpected error\n");
    return 1;
  }
  terminal.restore();
  return 0;
}
