// ORLEVAN: the program's entry point. Everything else is in app/ (ORLEVAN is the main procedure).
#include "app/orlevan.h"

int main() { return app::run_program(); }
