#include "config/config_record.h"

#include <algorithm>

ConfigRecord Config{};

const ColourSet ColourDefaults = {27, 30, 23, 12, 14, 9};
const ColourSet MonoDefaults = {27, 16, 23, 12, 14, 9};

const std::string_view HeaderText = "\x08Quorvelladine 2.00 Configuration File.\x1A";
static_assert(std::string_view("\x08Quorvelladine 2.00 Configuration File.\x1A").size() == 40);

// The colour fields by slot, named rather than reached by counting past the first.
constexpr uint8_t ConfigRecord::* ColourFields[ColourSlotCount] = {
    &ConfigRecord::FrameAttr,      &ConfigRecord::SelectedAttr,  &ConfigRecord::UnselectedAttr,
    &ConfigRecord::StatusTextAttr, &ConfigRecord::StatusBoxAttr, &ConfigRecord::BackgroundAttr,
};

uint8_t& ColourSlot(int slot) { return Config.*ColourFields[slot - 1]; }

void ApplyColourSet(const ColourSet& set) {
    for (int slot = 1; slot <= ColourSlotCount; ++slot) ColourSlot(slot) = set[slot - 1];
}

void OptionDefaults(uint8_t q) {
    Config.QwkStyle = q;
    Config.SeparatorChar = 254;
    Config.StartMode = 'F';
    Config.Signature[0] = 0;
    Config.CustomSignature = 0;
}

std::string_view SignatureText() {
    // A length byte read from a file may claim more than the field holds.
    size_t length = std::min<size_t>(Config.Signature[0], SignatureCapacity);
    return {reinterpret_cast<const char*>(Config.Signature + 1), length};
}

void SetSignature(std::string_view text) {
    size_t length = std::min<size_t>(text.size(), SignatureCapacity);
    Config.Signature[0] = static_cast<uint8_t>(length);
    std::copy_n(text.begin(), length, Config.Signature + 1);
}
