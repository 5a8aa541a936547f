#pragma once
// The key strings of the terminal description in use, for the key decoder.
#include <cstdint>
#include <span>

#include "terminal/keydecode.h"

// A key capability of terminfo and the PC key it names.
struct KeyCapability {
    const char* Name;
    uint8_t Scan;
    bool Shift;
};
// Every key capability read from a description.
std::span<const KeyCapability> EntryKeyCapabilities();

// Fills `table` from the loaded description (setupterm); leaves it empty
// when none is loaded.
void LoadEntryKeys(EntryKeyTable& table);
