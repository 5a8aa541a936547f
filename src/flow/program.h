#pragma once
// The program's single run from start to end.
#include <cstdint>

extern uint8_t MonoDisplay;

struct DisplayInfo {
    uint8_t AdapterClass;  // 1 MDA, 2 Hercules, 3 CGA, 4 EGA, 5 MCGA, 6 VGA
    uint8_t Monochrome;
};

DisplayInfo DetectDisplay();
void SetTextMode(int mode);
void ClearScreen();
void StartUp();
// Everything from start-up to the end; returns the exit code.
int RunProgram();
