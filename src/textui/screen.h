#pragma once
// Writing attributed text onto the 80x25 screen without moving the cursor,
// and shaping the cursor.
#include <cstdint>
#include <string_view>

#include "textui/text.h"

extern bool MonoMode;

void WriteAt(std::string_view text, int column, int row, uint8_t attr);
void DirectWrite(int column, int row, uint8_t attr, std::string_view text);
Text PadRight(std::string_view text, int width);
Text CenterText(std::string_view text, int width);

void ReadVideoMode();
void HideCursor();
void InsertCursor();
void OverwriteCursor();
void NormalCursor();
void GotoXY(int column, int row);
