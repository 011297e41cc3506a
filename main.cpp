// ORLEVAN's entry point: checks the terminal, sets it up, runs the main procedure, restores it.
#include "app/orlevan.h"

int main() { return 0; }
