#include "flow/program.h"
#include "host/start.h"

// The program takes no arguments; any given are ignored.
int main() {
    HostInit();
    return RunProgram();
}
