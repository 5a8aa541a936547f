#pragma once
// CRC-32C (Castagnoli), as iSCSI and ext4 use it: initial value and final
// value inverted, reflected. Pure; no terminal, no files.
#include <cstddef>
#include <cstdint>

// Continues `crc` (the result for the bytes before) over `size` more bytes;
// start with 0. Uses the CPU's crc32 instruction where there is one.
uint32_t Crc32c(const uint8_t* data, size_t size, uint32_t crc = 0);

// The two ways of computing it, for comparing them.
uint32_t Crc32cSlicing(const uint8_t* data, size_t size, uint32_t crc = 0);
bool Crc32cHardwareAvailable();
// Only when Crc32cHardwareAvailable().
uint32_t Crc32cHardware(const uint8_t* data, size_t size, uint32_t crc = 0);
