/*
 * Reads keys through the kit layer into the shared KeyCode, turning an extended key (a zero read
 * followed by a pending scan code) into ExtendedBase plus that scan code. It also upper-cases code
 * page 437 characters, waits for one answer from an allowed set, and shows a console notice that
 * waits for a key.
 */
#include "textui/keyboard.h"

#include <cstdio>

#include "pc/kit.h"

int16_t KeyCode = 0;

namespace {

// Upper-case forms of code page 437 codes 129-167.
constexpr uint8_t UpperFrom129[] = {
    154, 144, 65,  142, 65,  143, 128, 69,  69,  69,  73,  73,  73,   // 129-141
    142, 143, 144, 146, 146, 79,  153, 79,  85,  85,  89,  153, 154,  // 142-154
    155, 156, 157, 158, 159, 65,  73,  79,  85,  165, 165, 65,  79,   // 155-167
};
static_assert(sizeof UpperFrom129 == 167 - 129 + 1);

}  // namespace

// A zero read means an extended key whose scan code is the next read; a scan code of 72 gives
// KeyCode 372. With nothing pending, KeyCode becomes 0.
void ReadKeyCode() {
    int c = KitReadKey();
    if (c != 0) {
        KeyCode = static_cast<int16_t>(c);
    } else if (KitKeyPressed()) {
        KeyCode = static_cast<int16_t>(Keys::ExtendedBase + KitReadKey());
    } else {
        KeyCode = 0;
    }
}

bool ShiftHeld() { return KitShiftHeld(); }

// ASCII letters drop by 32 ('q', 113, gives 81); codes 129-167 go through the table; every other
// code is returned as it is.
uint8_t UpCaseChar(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    if (c >= 129 && c <= 167) return UpperFrom129[c - 129];
    return c;
}

uint8_t ReadAnswer(std::string_view allowed, uint8_t fallback) {
    for (;;) {
        uint8_t c = UpCaseChar(static_cast<uint8_t>(KitReadKey()));
        // Enter is replaced before the check, so the fallback is returned only if it is also in
        // `allowed`.
        if (fallback != 0 && c == Keys::Enter) c = fallback;
        if (c != 0 && allowed.find(static_cast<char>(c)) != std::string_view::npos) return c;
    }
}

void ShowNotice(const char* line) {
    std::printf("%s\n\nPress Any Key\n", line);
    std::fflush(stdout);
    // The whole key counts, an extended key's scan code included.
    if (KitReadKey() == 0 && KitKeyPressed()) KitReadKey();
}
