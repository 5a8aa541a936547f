#pragma once
// The configuration record. Its memory layout is the file layout of QV.CFG
// (format 2.00), byte for byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

struct ConfigRecord {
    uint8_t Header[51];     // string of capacity 50
    uint8_t Reserved[64];   // never interpreted
    uint8_t Signature[14];  // string of capacity 13
    uint8_t FrameAttr;
    uint8_t SelectedAttr;
    uint8_t UnselectedAttr;
    uint8_t StatusTextAttr;
    uint8_t StatusBoxAttr;
    uint8_t BackgroundAttr;
    uint8_t SeparatorChar;
    uint8_t StartMode;
    uint8_t QwkStyle;
    uint8_t CustomSignature;
};

constexpr size_t ConfigSize = 139;
constexpr size_t ConfigV100Size = 121;
constexpr size_t ConfigV110Size = 122;
constexpr int SignatureCapacity = 13;
constexpr int ColourSlotCount = 6;

static_assert(sizeof(ConfigRecord) == ConfigSize);
static_assert(offsetof(ConfigRecord, Header) == 0);
static_assert(offsetof(ConfigRecord, Reserved) == 51);
static_assert(offsetof(ConfigRecord, Signature) == 115);
static_assert(offsetof(ConfigRecord, FrameAttr) == 129);
static_assert(offsetof(ConfigRecord, SelectedAttr) == 130);
static_assert(offsetof(ConfigRecord, UnselectedAttr) == 131);
static_assert(offsetof(ConfigRecord, StatusTextAttr) == 132);
static_assert(offsetof(ConfigRecord, StatusBoxAttr) == 133);
static_assert(offsetof(ConfigRecord, BackgroundAttr) == 134);
static_assert(offsetof(ConfigRecord, SeparatorChar) == 135);
static_assert(offsetof(ConfigRecord, StartMode) == 136);
static_assert(offsetof(ConfigRecord, QwkStyle) == 137);
static_assert(offsetof(ConfigRecord, CustomSignature) == 138);
static_assert(offsetof(ConfigRecord, BackgroundAttr) - offsetof(ConfigRecord, FrameAttr) == ColourSlotCount - 1,
              "the colour slots lie side by side");

// The one configuration of the run. Bytes not set from a file are zero.
extern ConfigRecord Config;

using ColourSet = uint8_t[ColourSlotCount];
// Slot order: frame, selected, unselected, status text, status boxes, background.
extern const ColourSet ColourDefaults;
extern const ColourSet MonoDefaults;

// Backspace, the 38 characters of the identification, end-of-file mark.
extern const std::string_view HeaderText;

void ApplyColourSet(const ColourSet& set);
void OptionDefaults(uint8_t q);

// The colour slots, side by side in slot order from FrameAttr on.
uint8_t* ColourSlots();

std::string_view SignatureText();
void SetSignature(std::string_view text);  // cut to the field's capacity
