#include "host/program_seal.h"

#include <algorithm>
#include <cstring>

#include "host/crc32c.h"

namespace {
constexpr uint8_t Tag[8] = {'Q', 'V', 'S', 'E', 'A', 'L', '0', '1'};
constexpr size_t TagSize = sizeof Tag;
}  // namespace

void MakeSeal(const uint8_t* data, size_t size, uint8_t seal[SealSize]) {
    std::memcpy(seal, Tag, TagSize);
    uint32_t crc = Crc32c(data, size);
    for (size_t i = 0; i < 4; ++i) seal[TagSize + i] = static_cast<uint8_t>(crc >> (8 * i));
}

bool HasValidSeal(const uint8_t* data, size_t size) {
    SealCheck check = StartSealCheck(size);
    FeedSealCheck(check, data, size);
    return SealCheckPassed(check);
}

SealCheck StartSealCheck(uint64_t fileSize) { return SealCheck{fileSize, 0, 0, {}}; }

void FeedSealCheck(SealCheck& check, const uint8_t* data, size_t count) {
    uint64_t body = check.Size < SealSize ? 0 : check.Size - SealSize;
    if (check.Seen < body) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(count, body - check.Seen));
        check.Crc = Crc32c(data, n, check.Crc);
        check.Seen += n;
        data += n;
        count -= n;
    }
    for (; count > 0; ++data, --count, ++check.Seen)
        if (check.Seen - body < SealSize) check.Tail[check.Seen - body] = *data;
}

bool SealCheckPassed(const SealCheck& check) {
    if (check.Size < SealSize || check.Seen != check.Size) return false;
    if (std::memcmp(check.Tail, Tag, TagSize) != 0) return false;
    for (size_t i = 0; i < 4; ++i)
        if (check.Tail[TagSize + i] != static_cast<uint8_t>(check.Crc >> (8 * i))) return false;
    return true;
}
