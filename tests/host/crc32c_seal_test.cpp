#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/crc32c.h"
#include "host/program_seal.h"

namespace {

// Bit by bit, straight from the definition.
uint32_t ReferenceCrc32c(const uint8_t* p, size_t n) {
    uint32_t r = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        r ^= p[i];
        for (int bit = 0; bit < 8; ++bit) r = r & 1 ? (r >> 1) ^ 0x82F63B78 : r >> 1;
    }
    return ~r;
}

std::vector<uint8_t> Pseudorandom(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

struct Vector {
    std::vector<uint8_t> Data;
    uint32_t Crc;
};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Crc32c, KnownVectorsOnEveryPath) {
    std::vector<uint8_t> ascending(32), descending(32);
    for (int i = 0; i < 32; ++i) {
        ascending[i] = static_cast<uint8_t>(i);
        descending[i] = static_cast<uint8_t>(31 - i);
    }
    const Vector vectors[] = {
        {{}, 0x00000000},
        {Bytes("a"), 0xC1D04330},
        {Bytes("123456789"), 0xE3069283},
        {std::vector<uint8_t>(32, 0x00), 0x8A9136AA},
        {std::vector<uint8_t>(32, 0xFF), 0x62A8AB43},
        {ascending, 0x46DD794E},
        {descending, 0x113FDB5C},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(Crc32c(v.Data.data(), v.Data.size()), v.Crc);
        EXPECT_EQ(Crc32cSlicing(v.Data.data(), v.Data.size()), v.Crc);
        if (Crc32cHardwareAvailable()) {
            EXPECT_EQ(Crc32cHardware(v.Data.data(), v.Data.size()), v.Crc);
        }
    }
}

// Lengths around the three-stream blocks and start offsets off the 8-byte
// grid, where the hardware path changes gear.
TEST(Crc32c, BothPathsAgreeWithTheDefinitionOnAnyLengthAndAlignment) {
    std::vector<uint8_t> data = Pseudorandom(3 * 8192 * 2 + 100, 7);
    const size_t lengths[] = {1, 7, 8, 9, 31, 32, 33, 1000, 3 * 8192 - 1, 3 * 8192, 3 * 8192 + 1,
                              3 * 8192 + 57, 2 * 3 * 8192 + 40};
    for (size_t offset = 0; offset < 9; ++offset) {
        for (size_t n : lengths) {
            const uint8_t* p = data.data() + offset;
            uint32_t want = ReferenceCrc32c(p, n);
            EXPECT_EQ(Crc32cSlicing(p, n), want) << "offset " << offset << " length " << n;
            if (Crc32cHardwareAvailable()) {
                EXPECT_EQ(Crc32cHardware(p, n), want) << "offset " << offset << " length " << n;
            }
        }
    }
}

TEST(Crc32c, ContinuesOverPieces) {
    std::vector<uint8_t> data = Pseudorandom(50000, 3);
    uint32_t whole = Crc32c(data.data(), data.size());
    uint32_t first = Crc32c(data.data(), 12345);
    EXPECT_EQ(Crc32c(data.data() + 12345, data.size() - 12345, first), whole);
    EXPECT_EQ(Crc32cSlicing(data.data() + 12345, data.size() - 12345, Crc32cSlicing(data.data(), 12345)), whole);
}

std::vector<uint8_t> Sealed(std::vector<uint8_t> body) {
    uint8_t seal[SealSize];
    MakeSeal(body.data(), body.size(), seal);
    body.insert(body.end(), seal, seal + SealSize);
    return body;
}

TEST(ProgramSeal, MatchesOnlyTheFileItWasMadeFor) {
    std::vector<uint8_t> good = Sealed(Pseudorandom(40000, 11));
    EXPECT_TRUE(HasValidSeal(good.data(), good.size()));

    struct Case {
        const char* What;
        std::vector<uint8_t> File;
    };
    std::vector<Case> cases;
    auto flipped = good;
    flipped[20000] ^= 0x01;
    cases.push_back({"one bit changed in the body", flipped});
    auto badSum = good;
    badSum.back() ^= 0x80;
    cases.push_back({"checksum changed", badSum});
    auto appended = good;
    appended.push_back(0);
    cases.push_back({"one byte appended", appended});
    cases.push_back({"one byte cut off", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"no seal", Pseudorandom(40000, 11)});
    cases.push_back({"shorter than a seal", std::vector<uint8_t>(good.end() - 11, good.end())});
    cases.push_back({"empty", {}});
    for (const Case& c : cases) EXPECT_FALSE(HasValidSeal(c.File.data(), c.File.size())) << c.What;

    // Read in pieces of any size, each file gets the same verdict.
    cases.push_back({"intact", good});
    for (const Case& c : cases) {
        for (size_t piece : {size_t{1}, size_t{5}, size_t{4096}, c.File.size() + 1}) {
            SealCheck check = StartSealCheck(c.File.size());
            for (size_t at = 0; at < c.File.size(); at += piece)
                FeedSealCheck(check, c.File.data() + at, std::min(piece, c.File.size() - at));
            EXPECT_EQ(SealCheckPassed(check), HasValidSeal(c.File.data(), c.File.size())) << c.What << ", " << piece;
        }
    }
}

TEST(ProgramSeal, AFileThatChangesSizeWhileReadFails) {
    std::vector<uint8_t> good = Sealed(Pseudorandom(1000, 3));
    for (size_t told : {good.size() - 1, good.size() + 1}) {
        SealCheck check = StartSealCheck(told);
        FeedSealCheck(check, good.data(), good.size());
        EXPECT_FALSE(SealCheckPassed(check)) << told;
    }
}

TEST(ProgramSeal, ASealAloneSealsTheEmptyBody) {
    std::vector<uint8_t> seal = Sealed({});
    EXPECT_EQ(seal.size(), SealSize);
    EXPECT_TRUE(HasValidSeal(seal.data(), seal.size()));
}

}  // namespace
