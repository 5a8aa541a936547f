#include "flow/program.h"

// The program takes no arguments; any given are ignored.
int main() { return RunProgram(); }
