/*
 * Builds and checks a trailing seal: the 8-byte tag followed by the CRC-32C of everything before
 * the seal. HasValidSeal recomputes the seal over the body and compares it.
 */
#include "platform/program_seal.h"

#include <cstring>

#include "platform/crc32c.h"

namespace {
constexpr uint8_t Tag[8] = {'Q', 'V', 'S', 'E', 'A', 'L', '0', '1'};
constexpr size_t TagSize = sizeof Tag;
}  // namespace

void MakeSeal(const uint8_t* data, size_t size, uint8_t seal[SealSize]) {
    std::memcpy(seal, Tag, TagSize);
    uint32_t crc = Crc32c(data, size);
    // The CRC is stored least significant byte first.
    for (size_t i = 0; i < 4; ++i) seal[TagSize + i] = static_cast<uint8_t>(crc >> (8 * i));
}

bool HasValidSeal(const uint8_t* data, size_t size) {
    if (size < SealSize) return false;
    size_t body = size - SealSize;
    // Checking the tag first rejects data without a seal before any CRC is computed.
    if (std::memcmp(data + body, Tag, TagSize) != 0) return false;
    uint8_t expected[SealSize];
    MakeSeal(data, body, expected);
    return std::memcmp(expected, data + body, SealSize) == 0;
}
