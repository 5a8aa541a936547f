/*
 * Holds the run's single Config record and the helpers that set parts of it in place. Colour sets
 * are copied over the six adjacent slots. OptionDefaults fills the options after an old file is
 * converted. The signature's length-prefixed field is read and written within its 13-character
 * capacity.
 */
#include "config/config_record.h"

#include <algorithm>
#include <cstring>

ConfigRecord Config{};

const ColourSet ColourDefaults = {27, 30, 23, 12, 14, 9};
const ColourSet MonoDefaults = {27, 16, 23, 12, 14, 9};

const std::string_view HeaderText = "\x08Quorvelladine 2.00 Configuration File.\x1A";
static_assert(std::string_view("\x08Quorvelladine 2.00 Configuration File.\x1A").size() == 40);

// Relies on the header's static_asserts that the six colour slots lie side by side from FrameAttr
// on.
uint8_t* ColourSlots() { return reinterpret_cast<uint8_t*>(&Config) + offsetof(ConfigRecord, FrameAttr); }

void ApplyColourSet(const ColourSet& set) { std::memcpy(ColourSlots(), set, sizeof set); }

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
    // A 20-character text stores length 13 and its first 13 characters; the rest is dropped.
    size_t length = std::min<size_t>(text.size(), SignatureCapacity);
    Config.Signature[0] = static_cast<uint8_t>(length);
    std::copy_n(text.begin(), length, Config.Signature + 1);
}
