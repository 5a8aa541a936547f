#include "host/crc32c.h"

#include <array>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <nmmintrin.h>
#define QV_CRC32C_X86 1
#endif

namespace {

constexpr uint32_t Polynomial = 0x82F63B78;  // Castagnoli, reflected

using Table = std::array<uint32_t, 256>;

// Slicing tables: Slice[k][b] is the register after byte b and k zero bytes.
constexpr std::array<Table, 8> MakeSlices() {
    std::array<Table, 8> t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t r = b;
        for (int bit = 0; bit < 8; ++bit) r = r & 1 ? (r >> 1) ^ Polynomial : r >> 1;
        t[0][b] = r;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    return t;
}
constexpr std::array<Table, 8> Slice = MakeSlices();

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;  // the CRC is defined on little-endian words here, as on x86
}

// The register without the inversions, so that pieces can be combined.
uint32_t SlicingRaw(uint32_t r, const uint8_t* p, size_t n) {
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w = Load64(p) ^ r;
        r = Slice[7][w & 0xFF] ^ Slice[6][(w >> 8) & 0xFF] ^ Slice[5][(w >> 16) & 0xFF] ^
            Slice[4][(w >> 24) & 0xFF] ^ Slice[3][(w >> 32) & 0xFF] ^ Slice[2][(w >> 40) & 0xFF] ^
            Slice[1][(w >> 48) & 0xFF] ^ Slice[0][w >> 56];
    }
    for (; n > 0; --n, ++p) r = (r >> 8) ^ Slice[0][(r ^ *p) & 0xFF];
    return r;
}

#if QV_CRC32C_X86

// Three streams of this many bytes run side by side: the instruction takes
// three cycles but can start one every cycle.
constexpr size_t Block = 8192, Step = 256;

// Polynomial product modulo the CRC polynomial, in the reflected order
// (bit 31 is x^0).
constexpr uint32_t MultModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = b & 1 ? (b >> 1) ^ Polynomial : b >> 1;
    }
    return product;
}

// x^(8 * bytes) modulo the polynomial: what `bytes` zero bytes do to the register.
constexpr uint32_t ZerosOperator(size_t bytes) {
    uint32_t result = 1u << 31;  // x^0
    uint32_t square = 1u << 23;  // x^8, one byte
    for (; bytes != 0; bytes >>= 1) {
        if (bytes & 1) result = MultModP(square, result);
        square = MultModP(square, square);
    }
    return result;
}

// Moving a register over one block of zeros, a byte of the register at a time.
constexpr std::array<Table, 4> MakeBlockShift() {
    std::array<Table, 4> t{};
    constexpr uint32_t op = ZerosOperator(Block);
    for (int k = 0; k < 4; ++k)
        for (uint32_t b = 0; b < 256; ++b) t[k][b] = MultModP(op, b << (8 * k));
    return t;
}
constexpr std::array<Table, 4> BlockShift = MakeBlockShift();

uint32_t ShiftOverBlock(uint32_t r) {
    return BlockShift[0][r & 0xFF] ^ BlockShift[1][(r >> 8) & 0xFF] ^ BlockShift[2][(r >> 16) & 0xFF] ^
           BlockShift[3][r >> 24];
}

__attribute__((target("sse4.2"))) uint32_t HardwareRaw(uint32_t r, const uint8_t* p, size_t n) {
    for (; n > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; --n, ++p) r = _mm_crc32_u8(r, *p);
    while (n >= 3 * Block) {
        uint64_t a = r, b = 0, c = 0;
        // Wide steps keep the loop's own instructions a small share.
        for (const uint8_t* end = p + Block; p < end; p += Step) {
#pragma GCC unroll 32
            for (size_t i = 0; i < Step; i += 8) {
                a = _mm_crc32_u64(a, Load64(p + i));
                b = _mm_crc32_u64(b, Load64(p + Block + i));
                c = _mm_crc32_u64(c, Load64(p + 2 * Block + i));
            }
        }
        r = ShiftOverBlock(ShiftOverBlock(static_cast<uint32_t>(a)) ^ static_cast<uint32_t>(b)) ^
            static_cast<uint32_t>(c);
        p += 2 * Block;
        n -= 3 * Block;
    }
    uint64_t w = r;
    for (; n >= 32; n -= 32, p += 32) {
        w = _mm_crc32_u64(w, Load64(p));
        w = _mm_crc32_u64(w, Load64(p + 8));
        w = _mm_crc32_u64(w, Load64(p + 16));
        w = _mm_crc32_u64(w, Load64(p + 24));
    }
    for (; n >= 8; n -= 8, p += 8) w = _mm_crc32_u64(w, Load64(p));
    r = static_cast<uint32_t>(w);
    for (; n > 0; --n, ++p) r = _mm_crc32_u8(r, *p);
    return r;
}

#endif

}  // namespace

uint32_t Crc32cSlicing(const uint8_t* data, size_t size, uint32_t crc) {
    return ~SlicingRaw(~crc, data, size);
}

bool Crc32cHardwareAvailable() {
#if QV_CRC32C_X86
    return __builtin_cpu_supports("sse4.2");
#else
    return false;
#endif
}

uint32_t Crc32cHardware(const uint8_t* data, size_t size, uint32_t crc) {
#if QV_CRC32C_X86
    return ~HardwareRaw(~crc, data, size);
#else
    return Crc32cSlicing(data, size, crc);
#endif
}

// Asked on first use. Not a function-local static: its guard would bring the
// C++ runtime's locking and exception support into the program. Any thread
// asking finds the same answer, so relaxed order is enough.
namespace {
std::atomic<int8_t> HardwareKnown{-1};
}  // namespace

uint32_t Crc32c(const uint8_t* data, size_t size, uint32_t crc) {
    int8_t hardware = HardwareKnown.load(std::memory_order_relaxed);
    if (hardware < 0) {
        hardware = Crc32cHardwareAvailable() ? 1 : 0;
        HardwareKnown.store(hardware, std::memory_order_relaxed);
    }
    return hardware ? Crc32cHardware(data, size, crc) : Crc32cSlicing(data, size, crc);
}
