#pragma once
// The PC keyboard's scan codes: what an extended key reports after its 0.
// The one list the key decoder, the program's logic, the tests and the fuzz
// targets share.
#include <cstdint>

namespace Scan {

// Keys without a character of their own.
constexpr uint8_t CtrlAt = 3;  // Ctrl+Space, Ctrl+@
constexpr uint8_t ShiftTab = 15, CtrlTab = 148, AltTab = 165;
constexpr uint8_t AltBackspace = 14, AltEnter = 28;

// The editing keys, plain and with Ctrl or Alt. Shift changes no scan code.
constexpr uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80, PgDn = 81;
constexpr uint8_t Ins = 82, Del = 83;
constexpr uint8_t CtrlHome = 119, CtrlUp = 141, CtrlPgUp = 132, CtrlLeft = 115, CtrlRight = 116;
constexpr uint8_t CtrlEnd = 117, CtrlDown = 145, CtrlPgDn = 118, CtrlIns = 146, CtrlDel = 147;
constexpr uint8_t AltHome = 151, AltUp = 152, AltPgUp = 153, AltLeft = 155, AltRight = 157;
constexpr uint8_t AltEnd = 159, AltDown = 160, AltPgDn = 161, AltIns = 162, AltDel = 163;

// F1-F10 are consecutive in each row; F11 and F12 came later.
constexpr uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67, F10 = 68;
constexpr uint8_t F11 = 133, F12 = 134;
constexpr uint8_t ShiftF1 = 84, ShiftF11 = 135, ShiftF12 = 136;
constexpr uint8_t CtrlF1 = 94, CtrlF11 = 137, CtrlF12 = 138;
constexpr uint8_t AltF1 = 104, AltF11 = 139, AltF12 = 140;

// Alt with the letters a-z and the digits 1-9, 0.
constexpr uint8_t AltLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr uint8_t AltX = AltLetters['x' - 'a'];
constexpr uint8_t AltDigits[10] = {129, 120, 121, 122, 123, 124, 125, 126, 127, 128};

// Alt with the other keys that have one.
constexpr uint8_t AltMinus = 130, AltEquals = 131, AltLeftBracket = 26, AltRightBracket = 27;
constexpr uint8_t AltSemicolon = 39, AltQuote = 40, AltBackquote = 41, AltBackslash = 43;
constexpr uint8_t AltComma = 51, AltPeriod = 52, AltSlash = 53;

}  // namespace Scan
