/*
 * Tests the CRC-32C routines and the program seal built on them. The plain, slicing and, where the
 * CPU supports it, hardware paths are checked against known values, a bit-level reference, and a
 * checksum continued across two pieces. The seal tests build a small ELF file in all four width
 * and byte-order layouts, seal it, and apply a list of changes. A strip's changes outside the
 * loaded bytes must pass, while changes to the headers that count, to loaded bytes or to the
 * record must fail. Each check runs two ways: from a record held in memory with the file fed in
 * pieces, and from the file's own record found through its section table.
 */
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
    // The reflected CRC-32C polynomial 0x82F63B78, starting from all ones and inverted at the end.
    uint32_t r = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        r ^= p[i];
        for (int bit = 0; bit < 8; ++bit) r = r & 1 ? (r >> 1) ^ 0x82F63B78 : r >> 1;
    }
    return ~r;
}

// A linear congruential generator with fixed seeds, so every run sees the same bytes. Bits 16 to
// 23 of each state are kept, because the low bits of such a generator repeat quickly.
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
    // The empty input gives 0, since the all-ones start is simply inverted back. 0xE3069283 is the
    // standard check value for "123456789".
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
        // The hardware routine is called only where the CPU reports support.
        if (Crc32cHardwareAvailable()) {
            EXPECT_EQ(Crc32cHardware(v.Data.data(), v.Data.size()), v.Crc);
        }
    }
}

// Lengths around the three-stream blocks and start offsets off the 8-byte
// grid, where the hardware path changes gear.
TEST(Crc32c, BothPathsAgreeWithTheDefinitionOnAnyLengthAndAlignment) {
    // Large enough for the longest length at the largest offset: 2*3*8192+40 plus 8 is 49200,
    // under the 49252 bytes made.
    std::vector<uint8_t> data = Pseudorandom(3 * 8192 * 2 + 100, 7);
    const size_t lengths[] = {1, 7, 8, 9, 31, 32, 33, 1000, 3 * 8192 - 1, 3 * 8192, 3 * 8192 + 1,
                              3 * 8192 + 57, 2 * 3 * 8192 + 40};
    // Offsets 0 to 8 start the data at every position relative to an 8-byte boundary, and one past
    // it.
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
    // The first piece's result is passed as the third argument, so the two calls together must
    // equal one call over all 50000 bytes. The plain and slicing paths are both held to this.
    uint32_t whole = Crc32c(data.data(), data.size());
    uint32_t first = Crc32c(data.data(), 12345);
    EXPECT_EQ(Crc32c(data.data() + 12345, data.size() - 12345, first), whole);
    EXPECT_EQ(Crc32cSlicing(data.data() + 12345, data.size() - 12345, Crc32cSlicing(data.data(), 12345)), whole);
}

// A small ELF file as a linker lays one out: the header and the program
// headers at the start of the first loadable segment, a second loadable
// segment holding the seal's section, then bytes that are never loaded
// (symbols, .comment) and the section table, which a strip rewrites.
struct Elf {
    // Wide selects 64-bit offsets and sizes and Big selects big-endian byte order. Together they
    // give the four layouts the seal tests run on.
    bool Wide;
    bool Big;
};

// Every file made here shares this layout: the first segment is [0, 0x400), the second is [0x400,
// 0x800) with the record inside it, unloaded bytes start at 0x840, and the section table starts at
// 0x900.
constexpr uint64_t SecondSegment = 0x400;
constexpr uint64_t LoadedEnd = 0x800;
constexpr uint64_t RecordAt = 0x520;
constexpr uint64_t NotLoaded = 0x840;  // a symbol table, say
constexpr uint64_t SectionTable = 0x900;
// The literal adds a final NUL, making 28 bytes. The three names start at offsets 1, 9 and 19,
// which are the sh_name values used below.
const char SectionNames[] = "\0.qvseal\0.shstrtab\0.comment";

// Writes the low n bytes of value, least significant first, starting at the lowest address for
// little-endian or the highest for big-endian. For example, 0x0102 with n 2 in big-endian gives 01
// 02.
void Put(std::vector<uint8_t>& f, uint64_t at, uint64_t value, size_t n, bool big) {
    for (size_t i = 0; i < n; ++i) f[at + (big ? n - 1 - i : i)] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> MakeElf(Elf e) {
    // The file starts as pseudorandom bytes so that loaded bytes are not all alike. Headers are
    // then written over them.
    std::vector<uint8_t> f = Pseudorandom(SectionTable, 5);
    // Sizes by class as the ELF format fixes them: a word is 8 or 4 bytes, the file header 64 or
    // 52, a program header entry 56 or 32, and a section header entry 64 or 40.
    const size_t word = e.Wide ? 8 : 4, header = e.Wide ? 64 : 52, ph = e.Wide ? 56 : 32, sh = e.Wide ? 64 : 40;
    // The file is extended to hold four section headers with the name table after them.
    f.resize(SectionTable + 4 * sh + sizeof SectionNames);
    std::fill(f.begin(), f.begin() + header, 0);
    // The magic, then class 2 for 64-bit or 1 for 32-bit, data 2 for big-endian or 1 for
    // little-endian, and version 1. The rest of the header is already zero from the fill above.
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', uint8_t(e.Wide ? 2 : 1), uint8_t(e.Big ? 2 : 1), 1};
    std::copy(std::begin(ident), std::end(ident), f.begin());
    auto put = [&](uint64_t at, uint64_t v, size_t n) { Put(f, at, v, n, e.Big); };
    put(0x10, 2, 2);                                 // e_type: an executable
    put(0x18, 0x401000, word);                       // e_entry
    put(e.Wide ? 0x20 : 0x1C, header, word);         // e_phoff
    put(e.Wide ? 0x28 : 0x20, SectionTable, word);   // e_shoff
    put(e.Wide ? 0x36 : 0x2A, ph, 2);                // e_phentsize
    put(e.Wide ? 0x38 : 0x2C, 3, 2);                 // e_phnum
    put(e.Wide ? 0x3A : 0x2E, sh, 2);                // e_shentsize
    put(e.Wide ? 0x3C : 0x30, 4, 2);                 // e_shnum
    put(e.Wide ? 0x3E : 0x32, 2, 2);                 // e_shstrndx
    // PT_LOAD [0, 0x400), PT_NOTE inside it, PT_LOAD [0x400, 0x800).
    const uint64_t segments[3][3] = {{1, 0, SecondSegment}, {4, 0x200, 0x20}, {1, SecondSegment, LoadedEnd - SecondSegment}};
    for (size_t i = 0; i < 3; ++i) {
        uint64_t at = header + i * ph;
        std::fill(f.begin() + at, f.begin() + at + ph, 0);
        put(at, segments[i][0], 4);
        // p_offset follows p_type, and in the 64-bit layout p_flags comes between them. p_filesz
        // sits at byte 32 or 16 of the entry.
        put(at + (e.Wide ? 8 : 4), segments[i][1], word);
        put(at + (e.Wide ? 32 : 16), segments[i][2], word);
    }
    // The record area starts zeroed with only its tag written, which is the state of a build never
    // sealed.
    std::fill(f.begin() + RecordAt, f.begin() + RecordAt + SealRecordSize, 0);
    std::memcpy(&f[RecordAt], "QVSEAL02", 8);
    // Sections: none, .qvseal, .shstrtab, .comment (not loaded).
    const uint64_t names = SectionTable + 4 * sh;
    // Each row gives sh_name, sh_type, sh_offset and sh_size. Type 1 is SHT_PROGBITS and type 3 is
    // SHT_STRTAB, and the sizes land at byte 32 or 20 of each entry.
    const uint64_t sections[4][4] = {{0, 0, 0, 0}, {1, 1, RecordAt, SealRecordSize},
                                     {9, 3, names, sizeof SectionNames}, {19, 1, NotLoaded, 0x40}};
    for (size_t i = 0; i < 4; ++i) {
        uint64_t at = SectionTable + i * sh;
        std::fill(f.begin() + at, f.begin() + at + sh, 0);
        put(at, sections[i][0], 4);
        put(at + 4, sections[i][1], 4);
        put(at + (e.Wide ? 24 : 16), sections[i][2], word);
        put(at + (e.Wide ? 32 : 20), sections[i][3], word);
    }
    std::memcpy(&f[names], SectionNames, sizeof SectionNames);
    return f;
}

// The record is found through the section table and then sealed in place. Both steps must succeed,
// or the tests built on this file test nothing.
std::vector<uint8_t> Sealed(Elf e) {
    std::vector<uint8_t> f = MakeElf(e);
    uint64_t at = 0;
    EXPECT_TRUE(FindSealRecord(f.data(), f.size(), at));
    EXPECT_EQ(at, RecordAt);
    EXPECT_TRUE(SealFile(f.data(), f.size(), at));
    return f;
}

// The check as the program makes it: the record from its memory, the headers
// from the file's first bytes, then the whole file fed in pieces.
bool Passes(const std::vector<uint8_t>& file, const uint8_t* expected, size_t piece) {
    // Up to the first 4096 bytes are passed as the header bytes, together with the file's true
    // size. A size that disagrees with what is fed makes the check fail, as a later test shows.
    SealCheck check = StartSealCheck(file.data(), std::min<size_t>(file.size(), 4096), file.size(), expected);
    for (size_t at = 0; at < file.size(); at += piece)
        FeedSealCheck(check, file.data() + at, std::min(piece, file.size() - at));
    return SealCheckPassed(check);
}

// Warns is true where both kinds of check must fail.
struct Change {
    const char* What;
    bool Warns;
    void (*Apply)(std::vector<uint8_t>& f, Elf e);
};

// Flipping the lowest bit gives a one-bit change, the smallest a CRC must catch.
void Flip(std::vector<uint8_t>& f, uint64_t at) { f[at] ^= 0x01; }

// What a strip does leaves the seal whole; a change to anything loaded breaks it.
const Change Changes[] = {
    {"nothing", false, [](std::vector<uint8_t>&, Elf) {}},
    {"e_shoff rewritten", false, [](std::vector<uint8_t>& f, Elf e) { Flip(f, e.Wide ? 0x29 : 0x21); }},
    {"e_shnum rewritten", false, [](std::vector<uint8_t>& f, Elf e) { Flip(f, e.Wide ? 0x3C : 0x30); }},
    {"e_shstrndx rewritten", false, [](std::vector<uint8_t>& f, Elf e) { Flip(f, e.Wide ? 0x3F : 0x33); }},
    {"a byte never loaded changed", false, [](std::vector<uint8_t>& f, Elf) { Flip(f, NotLoaded + 3); }},
    {"the section table rewritten", false, [](std::vector<uint8_t>& f, Elf) { Flip(f, SectionTable + 70); }},
    {"the bytes never loaded cut off", false, [](std::vector<uint8_t>& f, Elf) { f.resize(LoadedEnd); }},
    {"a byte appended", false, [](std::vector<uint8_t>& f, Elf) { f.push_back(0); }},
    {"e_entry changed", true, [](std::vector<uint8_t>& f, Elf) { Flip(f, 0x18); }},
    {"e_shentsize changed", true, [](std::vector<uint8_t>& f, Elf e) { Flip(f, e.Wide ? 0x3A : 0x2E); }},
    {"a program header changed", true, [](std::vector<uint8_t>& f, Elf e) { Flip(f, (e.Wide ? 64 : 52) + 4 + 1); }},
    {"a byte of the first segment", true, [](std::vector<uint8_t>& f, Elf) { Flip(f, 0x300); }},
    {"the last byte of the first segment", true, [](std::vector<uint8_t>& f, Elf) { Flip(f, SecondSegment - 1); }},
    {"a byte of the second segment", true, [](std::vector<uint8_t>& f, Elf) { Flip(f, RecordAt + SealRecordSize); }},
    {"the last loaded byte", true, [](std::vector<uint8_t>& f, Elf) { Flip(f, LoadedEnd - 1); }},
    {"the checksum", true, [](std::vector<uint8_t>& f, Elf) { Flip(f, RecordAt + 16); }},
    {"the record's offset", true, [](std::vector<uint8_t>& f, Elf) { Flip(f, RecordAt + 9); }},
    {"the tag", true, [](std::vector<uint8_t>& f, Elf) { Flip(f, RecordAt); }},
    {"the record's padding", true, [](std::vector<uint8_t>& f, Elf) { Flip(f, RecordAt + 23); }},
    {"cut inside the loaded bytes", true, [](std::vector<uint8_t>& f, Elf) { f.resize(LoadedEnd - 1); }},
    {"shorter than its header", true, [](std::vector<uint8_t>& f, Elf) { f.resize(40); }},
    {"empty", true, [](std::vector<uint8_t>& f, Elf) { f.clear(); }},
};

class ProgramSealTest : public ::testing::TestWithParam<Elf> {};

// The program's record is copied from the sealed file before any change, so a change to the file's
// own record also shows up as a mismatch against it.
TEST_P(ProgramSealTest, SurvivesAStripButNotAChangeToWhatIsLoaded) {
    const Elf e = GetParam();
    const std::vector<uint8_t> good = Sealed(e);
    uint8_t loaded[SealRecordSize];  // the record the program carries: the sealed file's
    std::memcpy(loaded, &good[RecordAt], SealRecordSize);
    for (const Change& c : Changes) {
        std::vector<uint8_t> file = good;
        c.Apply(file, e);
        // The program's view: its loaded record, the file read in pieces of any size.
        for (size_t piece : {size_t{1}, size_t{7}, size_t{SealRecordSize}, size_t{4096}}) {
            EXPECT_EQ(Passes(file, loaded, piece), !c.Warns) << c.What << ", pieces of " << piece;
        }
        // qvseal --check's view: the file's own record, found by the section table.
        uint64_t at = 0;
        // The section-table route is checked only where a record can still be found, since
        // emptying or cutting the file may leave none.
        bool found = FindSealRecord(file.data(), file.size(), at);
        if (found) {
            EXPECT_EQ(FileSealMatches(file.data(), file.size(), at), !c.Warns) << c.What;
        }
    }
}

TEST_P(ProgramSealTest, ABuildNeverSealedFails) {
    const Elf e = GetParam();
    std::vector<uint8_t> file = MakeElf(e);
    uint8_t unsealed[SealRecordSize];
    std::memcpy(unsealed, &file[RecordAt], SealRecordSize);
    // A record holding only its tag fails both when held in memory and when read from the file.
    EXPECT_FALSE(Passes(file, unsealed, 4096));
    EXPECT_FALSE(FileSealMatches(file.data(), file.size(), RecordAt));
}

TEST_P(ProgramSealTest, AnotherSealedFileInItsPlaceFails) {
    const Elf e = GetParam();
    const std::vector<uint8_t> mine = Sealed(e);
    std::vector<uint8_t> other = MakeElf(e);
    // The other file differs from mine at 0x300 and carries its own seal. It passes against that
    // seal but fails against mine.
    Flip(other, 0x300);
    ASSERT_TRUE(SealFile(other.data(), other.size(), RecordAt));
    EXPECT_TRUE(Passes(other, &other[RecordAt], 4096));
    EXPECT_FALSE(Passes(other, &mine[RecordAt], 4096));
}

TEST_P(ProgramSealTest, AFileThatChangesSizeWhileReadFails) {
    const std::vector<uint8_t> good = Sealed(GetParam());
    // Telling the check a size one byte smaller or larger than what is fed makes it fail, as when
    // a file changes while being read.
    for (size_t told : {good.size() - 1, good.size() + 1}) {
        SealCheck check = StartSealCheck(good.data(), good.size(), told, &good[RecordAt]);
        FeedSealCheck(check, good.data(), good.size());
        EXPECT_FALSE(SealCheckPassed(check)) << told;
    }
}

TEST_P(ProgramSealTest, HeadersBeyondTheFirstPieceAreNotGuessed) {
    const std::vector<uint8_t> good = Sealed(GetParam());
    // Only 70 header bytes are given. The program headers start at 52 or 64 and run past 70, so
    // the check fails instead of taking them from the later feed.
    SealCheck check = StartSealCheck(good.data(), 70, good.size(), &good[RecordAt]);
    FeedSealCheck(check, good.data(), good.size());
    EXPECT_FALSE(SealCheckPassed(check));
}

// Every seal test runs on the 64- and 32-bit layouts in both byte orders.
INSTANTIATE_TEST_SUITE_P(Layouts, ProgramSealTest,
                         ::testing::Values(Elf{true, false}, Elf{false, false}, Elf{true, true}, Elf{false, true}),
                         [](const auto& info) {
                             return std::string(info.param.Wide ? "Elf64" : "Elf32") +
                                    (info.param.Big ? "BigEndian" : "LittleEndian");
                         });

TEST(ProgramSeal, ASealRecordOutsideTheLoadedBytesIsRefused) {
    std::vector<uint8_t> f = MakeElf({true, false});
    // The record is refused in the unloaded bytes at NotLoaded, at 8 bytes before LoadedEnd where
    // it would run past the segment, and at 4 bytes from the end of the file.
    EXPECT_FALSE(SealFile(f.data(), f.size(), NotLoaded));
    EXPECT_FALSE(SealFile(f.data(), f.size(), LoadedEnd - 8));  // straddles the end of the segment
    EXPECT_FALSE(SealFile(f.data(), f.size(), f.size() - 4));
}

TEST(ProgramSeal, ThisProgramCarriesANeverSealedRecord) {
    // The test programs are linked with the record but never sealed.
    uint8_t record[SealRecordSize];
    // The record is copied from this running program. It carries the tag, yet ReadSealRecord
    // rejects it, which is how an unsealed record shows.
    OwnSealRecord(record);
    uint64_t offset = 0;
    uint32_t crc = 0;
    EXPECT_EQ(std::memcmp(record, "QVSEAL02", 8), 0);
    EXPECT_FALSE(ReadSealRecord(record, offset, crc));
}

}  // namespace
