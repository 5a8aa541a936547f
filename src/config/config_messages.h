#pragma once
// What the user sees of QV.CFG: the notice after reading an older format,
// and the runtime error line that ends the program on any fault of the file
// steps in config_file.h, with the reason in words.
#include "config/config_file.h"

// Called once at start: finds and reads QV.CFG, or ends the program.
void LoadConfig();
// Called after the save question's Y: saves, or ends the program.
void SaveConfig();

void ShowVersionNotice(const char* version);

// What went wrong, in words, from the failing call's own error.
struct ReasonText {
    char Text[200] = {};
};
ReasonText FaultReason(const IoFault& fault);

// Ends the program with the runtime error line and the number as exit code;
// standard error gets the path and the reason in words.
[[noreturn]] void RuntimeError(IoFault fault);
