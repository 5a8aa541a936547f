#pragma once
// The seal at the end of the program file: a tag and the CRC-32C of every
// byte before the seal, so that damage to the file shows at start.
#include <cstddef>
#include <cstdint>

// 8 tag bytes, then the checksum as 4 bytes, least significant first.
constexpr size_t SealSize = 12;

void MakeSeal(const uint8_t* data, size_t size, uint8_t seal[SealSize]);
// True when `data` ends with a seal that matches the bytes before it.
bool HasValidSeal(const uint8_t* data, size_t size);

// The same check on a file read in pieces, so that it need not be held whole.
struct SealCheck {
    uint64_t Size;  // of the whole file, seal included
    uint64_t Seen;
    uint32_t Crc;
    uint8_t Tail[SealSize];
};
SealCheck StartSealCheck(uint64_t fileSize);
// The file's next `count` bytes, in order.
void FeedSealCheck(SealCheck& check, const uint8_t* data, size_t count);
// True when exactly the whole file was fed and it ends with a matching seal.
bool SealCheckPassed(const SealCheck& check);
