#pragma once
// Keys as the program sees them: the character of an ordinary key, or 300
// plus the scan code of an extended key.
#include <cstdint>
#include <string_view>

#include "pc/scan_codes.h"

extern int16_t KeyCode;

namespace Keys {
constexpr int16_t Backspace = 8, Tab = 9, Enter = 13, CtrlP = 16, Esc = 27;
constexpr int16_t Digit2 = '2', Digit4 = '4', Digit6 = '6', Digit8 = '8';
constexpr int16_t CtrlBackspace = 127;
constexpr int16_t ExtendedBase = 300;
constexpr int16_t EscapedEdit = 299;
constexpr int16_t Home = ExtendedBase + Scan::Home, Up = ExtendedBase + Scan::Up, Left = ExtendedBase + Scan::Left;
constexpr int16_t Right = ExtendedBase + Scan::Right, End = ExtendedBase + Scan::End, Down = ExtendedBase + Scan::Down;
constexpr int16_t Ins = ExtendedBase + Scan::Ins, Del = ExtendedBase + Scan::Del;
constexpr int16_t CtrlLeft = ExtendedBase + Scan::CtrlLeft, CtrlRight = ExtendedBase + Scan::CtrlRight;
constexpr int16_t FirstExtended = 295, LastExtended = 555;
}  // namespace Keys

void ReadKeyCode();
bool ShiftHeld();
uint8_t UpCaseChar(uint8_t c);
// Waits for a key in `allowed` (upper-case letters); Enter gives `fallback`
// unless it is 0. Returns the answer upper-cased.
uint8_t ReadAnswer(std::string_view allowed, uint8_t fallback);
// A notice on the console, before the editor's screen or without it: `line`,
// an empty line and "Press Any Key", then one whole key read and dropped.
void ShowNotice(const char* line);
