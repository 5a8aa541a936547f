#pragma once
// Editing one text in place in a fixed-width field on one screen row.
#include <cstdint>
#include <string_view>

#include "textui/text.h"

constexpr int EditTextCapacity = 80;

extern uint8_t InsertMode;  // 1 insert, 0 overwrite; kept between edits
extern uint8_t FieldAttr;   // the field's colour once editing has ended

// Empty `allowed` means every character from space to tilde. On return
// KeyCode tells how editing ended: 13 Enter, 299 Esc, else the extended key.
void EditLine(int column, int row, int capacity, std::string_view allowed, Text& text,
              uint8_t attr);

void Beep();

Text Replicate(std::string_view s, int n);
Text FitText(std::string_view s, int n);
void OverwriteAt(std::string_view src, Text& s, int index);
