#include "flow/self_check.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/kit.h"
#include "platform/program_seal.h"

void CheckProgramFile() {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // A file that cannot be read, such as an execute-only one, tells nothing either way.
    if (MapOwnExecutable(data, size) != 0) return;
    bool intact = HasValidSeal(data, size);
    UnmapFile(data, size);
    if (intact) return;
    std::printf("Warning: this program file has been altered or damaged.\n\nPress Any Key\n");
    std::fflush(stdout);
    // The whole key counts, an extended key's scan code included.
    if (KitReadKey() == 0 && KitKeyPressed()) KitReadKey();
}
