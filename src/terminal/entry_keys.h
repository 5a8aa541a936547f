#pragma once
// The key strings of the terminal description in use, for the key decoder.
#include "terminal/keydecode.h"

// Fills `table` from the loaded description (setupterm); leaves it empty
// when none is loaded.
void LoadEntryKeys(EntryKeyTable& table);
