#pragma once
// The editor screen: a live imitation of the selector's screen above, the
// menu, help and palette below. Painting only reads the state.
#include <cstdint>
#include <string_view>

struct EditorStateRecord {
    uint8_t ItemCount;
    uint8_t CurrentItem;
    int8_t FgCursor;
    int8_t BgCursor;
};

extern EditorStateRecord EditorState;

constexpr int MaxItems = 11;
constexpr int ColourItemCount = 6;
extern std::string_view ItemTexts[MaxItems];
extern const std::string_view DefaultItemTexts[MaxItems];

// The maker's notice in the status bar (at most 32 characters).
extern const std::string_view MakerNotice;

void PaintTitleBar();
void PaintBackground();
void PaintPreview();
void PaintMenuBox();
void PaintHelp();
void PaintPalette();
void PaintMenuItems();
void PaintSample(uint8_t attr);
void PaintFgMarker(bool show);
void PaintBgMarker(bool show);
void PaintAll();
