#pragma once
// The editor screen: a live imitation of the selector's screen above, the
// menu, help and palette below. Painting only reads the state.
#include <cstdint>
#include <string_view>

#include "config/config_record.h"
#include "pc/video.h"

// The screen's fixed places, column before row.
constexpr int MenuTop = 10, MenuLeft = 5, MenuRight = 30;
constexpr int MenuTextColumn = MenuLeft + 1;
constexpr int HelpColumn = 33, HelpTop = 12;
constexpr int SampleColumn = 62, SampleTop = 13;
constexpr int StatusBoxColumns[] = {3, 24, 43, 78};

// What a colour item's change repaints besides the sample, in this order.
enum Repaint : uint8_t {
    RepaintTitleBar = 1,
    RepaintBackground = 2,
    RepaintPreview = 4,
    RepaintMenuBox = 8,
    RepaintMenuItems = 16,
};

enum class ItemAction : uint8_t { Colour, LoadDefaults, TaglineStyle, StartupMode, Signature, Quit };

struct MenuItem {
    std::string_view Text;  // as stored: 22 characters, trailing spaces included
    ItemAction Action;
    uint8_t ConfigRecord::* Slot;  // a colour item's slot in the record
    uint8_t Repaints;              // a colour item's areas
    bool IsFieldColour;            // the line editor takes this colour for its field
};

// The menu, top to bottom: six colour items, four actions, Quit last.
inline constexpr MenuItem Menu[] = {
    {"Tagline Window Frame  ", ItemAction::Colour, &ConfigRecord::FrameAttr, RepaintPreview | RepaintMenuBox, false},
    {"Selected Tagline      ", ItemAction::Colour, &ConfigRecord::SelectedAttr, RepaintPreview | RepaintMenuItems,
     false},
    {"Unselected Taglines   ", ItemAction::Colour, &ConfigRecord::UnselectedAttr,
     RepaintPreview | RepaintMenuItems, true},
    {"Status Bar Text       ", ItemAction::Colour, &ConfigRecord::StatusTextAttr, RepaintTitleBar, false},
    {"Status Bar Boxes      ", ItemAction::Colour, &ConfigRecord::StatusBoxAttr, RepaintTitleBar, false},
    {"Background Lines      ", ItemAction::Colour, &ConfigRecord::BackgroundAttr,
     RepaintBackground | RepaintPreview, false},
    {"Color/B&W Defaults    ", ItemAction::LoadDefaults, nullptr, 0, false},
    {"Tagline Style         ", ItemAction::TaglineStyle, nullptr, 0, false},
    {"Startup Position Mode ", ItemAction::StartupMode, nullptr, 0, false},
    {"Edit QV Signature     ", ItemAction::Signature, nullptr, 0, false},
    {"Quit                  ", ItemAction::Quit, nullptr, 0, false},
};

constexpr uint8_t ItemCount = static_cast<uint8_t>(std::size(Menu));
constexpr int MenuBottom = MenuTop + 1 + ItemCount;
static_assert(MenuBottom < BlankRow, "the menu box would reach the blank row that 24-line terminals leave out");
static_assert(Menu[ItemCount - 1].Action == ItemAction::Quit, "Quit is the last item");

struct ItemTextList {
    std::string_view Text[ItemCount];
    constexpr std::string_view operator[](int i) const { return Text[i]; }
};
constexpr ItemTextList MakeItemTexts() {
    ItemTextList list{};
    for (int i = 0; i < ItemCount; ++i) list.Text[i] = Menu[i].Text;
    return list;
}
// The menu texts, in menu order.
inline constexpr ItemTextList ItemTexts = MakeItemTexts();

// Item 1-ItemCount of the menu.
constexpr const MenuItem& ItemAt(int item) { return Menu[item - 1]; }
constexpr bool IsColourItem(int item) {
    return item >= 1 && item <= ItemCount && ItemAt(item).Action == ItemAction::Colour;
}
// The record's colour byte of a colour item.
uint8_t& ItemColour(int item);

struct EditorStateRecord {
    uint8_t CurrentItem;
    int8_t FgCursor;
    int8_t BgCursor;
};

extern EditorStateRecord EditorState;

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
