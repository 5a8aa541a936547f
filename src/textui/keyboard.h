#pragma once
// Keys as the program sees them: the character of an ordinary key, or 300
// plus the scan code of an extended key.
#include <cstdint>
#include <string_view>

extern int16_t KeyCode;

namespace Keys {
constexpr int16_t Backspace = 8, Tab = 9, Enter = 13, CtrlP = 16, Esc = 27;
constexpr int16_t Digit2 = '2', Digit4 = '4', Digit6 = '6', Digit8 = '8';
constexpr int16_t CtrlBackspace = 127;
constexpr int16_t EscapedEdit = 299;
constexpr int16_t Home = 371, Up = 372, Left = 375, Right = 377, End = 379, Down = 380;
constexpr int16_t Ins = 382, Del = 383, CtrlLeft = 415, CtrlRight = 416;
constexpr int16_t FirstExtended = 295, LastExtended = 555;
}  // namespace Keys

void ReadKeyCode();
bool ShiftHeld();
uint8_t UpCaseChar(uint8_t c);
// Waits for a key in `allowed` (upper-case letters); Enter gives `fallback`
// unless it is 0. Returns the answer upper-cased.
uint8_t ReadAnswer(std::string_view allowed, uint8_t fallback);
