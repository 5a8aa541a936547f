/*
 * Computes and checks a CRC-32C seal over the file bytes that an ELF file's loadable segments
 * take. ReadHeader pulls the needed header fields from either class and byte order. FindSealSpans
 * turns the program headers into sorted, merged byte spans, then cuts out e_shoff, e_shnum with
 * e_shstrndx, and the record itself. A streaming check is built by StartSealCheck, fed the file in
 * order by FeedSealCheck and judged by SealCheckPassed. The whole-file helpers find the record
 * through the section table, and both sealing and checking take their spans from FindSealSpans.
 */
#include "host/program_seal.h"

#include <algorithm>
#include <cstring>

#include "host/crc32c.h"

namespace {

// The record is the tag at bytes 0-7, its own file offset at 8-15, the CRC at 16-19 and zero
// padding at 20-23.
constexpr uint8_t Tag[8] = {'Q', 'V', 'S', 'E', 'A', 'L', '0', '2'};
constexpr size_t TagSize = sizeof Tag;
constexpr size_t OffsetAt = TagSize;
constexpr size_t CrcAt = OffsetAt + 8;

constexpr uint32_t LoadableSegment = 1;  // PT_LOAD
constexpr uint32_t NoBits = 8;           // SHT_NOBITS: a section without file bytes
constexpr uint16_t ExtendedCount = 0xFFFF;  // PN_XNUM: the count kept elsewhere

// Walks from the last byte down, so the first byte ends up least significant: bytes 34 12 with n =
// 2 give 0x1234.
uint64_t Little(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = v << 8 | p[i];
    return v;
}

// The fields of the ELF header this needs, for 32- and 64-bit files of either
// byte order, at the offsets the ELF format gives them.
struct ElfHeader {
    // Wide is set when e_ident[4] is 2 (64-bit class), and Big when e_ident[5] is 2 (big-endian
    // data).
    bool Wide;
    bool Big;
    uint64_t PhOff, ShOff;
    uint64_t PhEntSize, PhNum, ShEntSize, ShNum, ShStrNdx;
    // These two byte ranges of the header are later subtracted from the covered spans.
    SealSpan ShOffField;       // e_shoff
    SealSpan ShNumAndStrNdx;   // e_shnum and e_shstrndx, side by side
};

// Where the two classes keep those fields: e_phoff, e_shoff (an address
// wide), then e_phentsize, e_phnum, e_shentsize, e_shnum and e_shstrndx,
// two bytes each, one after the other.
struct ElfLayout {
    // HeaderSize is the least number of bytes to accept, and Address is the width of e_phoff and
    // e_shoff. PhEntSize is the offset of e_phentsize; the other four two-byte fields follow it at
    // +2, +4, +6 and +8.
    size_t HeaderSize, Address, PhOff, ShOff, PhEntSize;
};
constexpr ElfLayout Elf32{52, 4, 0x1C, 0x20, 0x2A};
constexpr ElfLayout Elf64{64, 8, 0x20, 0x28, 0x36};

// For big-endian files the first byte is the most significant; little-endian files are read
// through Little.
uint64_t Field(const ElfHeader& h, const uint8_t* p, size_t n) {
    if (!h.Big) return Little(p, n);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// The first size test of 52 bytes covers the 32-bit header, and a 64-bit one then needs 64. For
// ELF64, e_phentsize is at 0x36, so e_shnum is at 0x3C and e_shstrndx at 0x3E, and ShNumAndStrNdx
// becomes [0x3C, 0x40). For ELF32 the same span is [0x30, 0x34).
bool ReadHeader(const uint8_t* head, size_t size, ElfHeader& h) {
    if (size < 52 || head[0] != 0x7F || head[1] != 'E' || head[2] != 'L' || head[3] != 'F') return false;
    if (head[4] != 1 && head[4] != 2) return false;
    if (head[5] != 1 && head[5] != 2) return false;
    h.Wide = head[4] == 2;
    h.Big = head[5] == 2;
    const ElfLayout& at = h.Wide ? Elf64 : Elf32;
    if (size < at.HeaderSize) return false;
    h.PhOff = Field(h, head + at.PhOff, at.Address);
    h.ShOff = Field(h, head + at.ShOff, at.Address);
    h.PhEntSize = Field(h, head + at.PhEntSize, 2);
    h.PhNum = Field(h, head + at.PhEntSize + 2, 2);
    h.ShEntSize = Field(h, head + at.PhEntSize + 4, 2);
    h.ShNum = Field(h, head + at.PhEntSize + 6, 2);
    h.ShStrNdx = Field(h, head + at.PhEntSize + 8, 2);
    h.ShOffField = {at.ShOff, at.ShOff + at.Address};
    h.ShNumAndStrNdx = {at.PhEntSize + 6, at.PhEntSize + 10};
    return true;
}

// True when [offset, offset + length) lies within `size` bytes.
bool Inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// Takes `cut` out of the sorted, disjoint spans: what lies left and right of
// it stays, so a span may become two.
bool Subtract(SealSpan* spans, size_t& count, SealSpan cut) {
    // Results are built in kept, so a failure leaves spans untouched. Each span splits into the
    // part before cut and the part after it, and empty parts are dropped, which keeps the spans
    // sorted and disjoint. For example, [0,100) cut by [40,48) gives [0,40) and [48,100), while
    // [0,10) comes through whole. The function fails when the pieces outnumber MaxSealSpans.
    SealSpan kept[MaxSealSpans];
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        const SealSpan s = spans[i];
        const SealSpan parts[2] = {{s.Start, std::min(s.End, cut.Start)}, {std::max(s.Start, cut.End), s.End}};
        for (const SealSpan& part : parts) {
            if (part.Start >= part.End) continue;
            if (n == MaxSealSpans) return false;
            kept[n++] = part;
        }
    }
    std::copy(kept, kept + n, spans);
    count = n;
    return true;
}

}  // namespace

// offset and crc are written before the padding and zero-offset tests, so they may hold values
// even when this returns false.
bool ReadSealRecord(const uint8_t record[SealRecordSize], uint64_t& offset, uint32_t& crc) {
    if (std::memcmp(record, Tag, TagSize) != 0) return false;
    offset = Little(record + OffsetAt, 8);
    crc = static_cast<uint32_t>(Little(record + CrcAt, 4));
    for (size_t i = CrcAt + 4; i < SealRecordSize; ++i)
        if (record[i] != 0) return false;
    return offset != 0;  // the ELF header is there: never sealed
}

// Zeroing first leaves the padding at zero, which ReadSealRecord requires.
void WriteSealRecord(uint8_t record[SealRecordSize], uint64_t offset, uint32_t crc) {
    std::memset(record, 0, SealRecordSize);
    std::memcpy(record, Tag, TagSize);
    for (size_t i = 0; i < 8; ++i) record[OffsetAt + i] = static_cast<uint8_t>(offset >> (8 * i));
    for (size_t i = 0; i < 4; ++i) record[CrcAt + i] = static_cast<uint8_t>(crc >> (8 * i));
}

bool FindSealSpans(const uint8_t* head, size_t headSize, uint64_t fileSize, uint64_t recordOffset,
                   SealSpan* spans, size_t& count) {
    count = 0;
    ElfHeader h{};
    if (!ReadHeader(head, headSize, h)) return false;
    // These are the least program header sizes that still hold p_type (at 0), p_offset (at 8 or 4)
    // and p_filesz (at 32 or 16).
    const uint64_t entry = h.Wide ? 56 : 32;
    // A count of PN_XNUM means the real count sits in section 0, which is not read here, so such
    // files are refused.
    if (h.PhNum == 0 || h.PhNum == ExtendedCount || h.PhEntSize < entry) return false;
    // Both factors are at most 0xFFFF, so the product cannot overflow.
    if (!Inside(h.PhOff, h.PhNum * h.PhEntSize, headSize)) return false;

    SealSpan loads[MaxSealSpans];
    size_t n = 0;
    for (uint64_t i = 0; i < h.PhNum; ++i) {
        const uint8_t* ph = head + h.PhOff + i * h.PhEntSize;
        if (Field(h, ph, 4) != LoadableSegment) continue;
        uint64_t offset = h.Wide ? Field(h, ph + 8, 8) : Field(h, ph + 4, 4);
        // p_filesz is read, not p_memsz, so zero-filled memory with no file bytes is not counted.
        uint64_t size = h.Wide ? Field(h, ph + 32, 8) : Field(h, ph + 16, 4);
        if (size == 0) continue;
        if (!Inside(offset, size, fileSize) || n == MaxSealSpans) return false;
        loads[n++] = {offset, offset + size};
    }
    // After sorting, overlapping or touching segments merge: [0,0x1000) and [0x1000,0x3000) become
    // [0,0x3000).
    std::sort(loads, loads + n, [](SealSpan a, SealSpan b) { return a.Start < b.Start; });
    for (size_t i = 0; i < n; ++i) {
        if (count > 0 && loads[i].Start <= spans[count - 1].End)
            spans[count - 1].End = std::max(spans[count - 1].End, loads[i].End);
        else
            spans[count++] = loads[i];
    }

    // The record must lie wholly inside one merged span, so the bytes the running program reads of
    // itself come from a loaded segment.
    if (!Inside(recordOffset, SealRecordSize, fileSize)) return false;
    const SealSpan record{recordOffset, recordOffset + SealRecordSize};
    bool loaded = std::any_of(spans, spans + count, [&](SealSpan s) {
        return s.Start <= record.Start && record.End <= s.End;
    });
    if (!loaded) return false;
    // Each cut may split a span, and any overflow fails the whole call. A header field outside
    // every span leaves the spans as they are.
    return Subtract(spans, count, h.ShOffField) && Subtract(spans, count, h.ShNumAndStrNdx) &&
           Subtract(spans, count, record);
}

// The CRC read from expected is dropped here. It is checked later through Found, against the
// file's own record. Seen and Crc start at zero.
SealCheck StartSealCheck(const uint8_t* head, size_t headSize, uint64_t fileSize,
                         const uint8_t expected[SealRecordSize]) {
    SealCheck check{};
    check.Size = fileSize;
    std::memcpy(check.Expected, expected, SealRecordSize);
    uint32_t crc = 0;
    check.Usable = ReadSealRecord(expected, check.RecordOffset, crc) &&
                   FindSealSpans(head, headSize, fileSize, check.RecordOffset, check.Spans, check.SpanCount);
    return check;
}

// A chunk covers file bytes [from, to). Its overlap with the record goes into Found, and its
// overlap with each span goes into the CRC. For example, span [100,200) and chunk [150,300) add
// data[0..50). Since spans are sorted and chunks arrive in order, the CRC runs in file order, as
// in SealFile, whatever the chunk sizes.
void FeedSealCheck(SealCheck& check, const uint8_t* data, size_t count) {
    if (!check.Usable) return;
    const uint64_t from = check.Seen, to = from + count;
    check.Seen = to;
    const uint64_t recordEnd = check.RecordOffset + SealRecordSize;
    for (uint64_t at = std::max(from, check.RecordOffset); at < std::min(to, recordEnd); ++at)
        check.Found[at - check.RecordOffset] = data[at - from];
    for (size_t i = 0; i < check.SpanCount; ++i) {
        const SealSpan& s = check.Spans[i];
        uint64_t start = std::max(from, s.Start), end = std::min(to, s.End);
        if (start < end) check.Crc = Crc32c(data + (start - from), static_cast<size_t>(end - start), check.Crc);
    }
}

// Seen must equal Size exactly, so both a short feed and an overlong one fail. The record must
// also point at the offset the spans were built for.
bool SealCheckPassed(const SealCheck& check) {
    if (!check.Usable || check.Seen != check.Size) return false;
    if (std::memcmp(check.Found, check.Expected, SealRecordSize) != 0) return false;
    uint64_t offset = 0;
    uint32_t crc = 0;
    return ReadSealRecord(check.Found, offset, crc) && offset == check.RecordOffset && crc == check.Crc;
}

// Section headers are read at sh_name 0, sh_type 4, sh_offset 24 or 16 and sh_size 32 or 20, with
// least entries of 64 or 40 bytes. ShStrNdx >= ShNum also refuses ShNum 0. The name comparison
// includes the terminating NUL, and the first section so named decides the result: a NOBITS
// section, one too small or one out of range gives false without searching further.
bool FindSealRecord(const uint8_t* file, size_t size, uint64_t& recordOffset) {
    ElfHeader h{};
    if (!ReadHeader(file, size, h)) return false;
    const uint64_t entry = h.Wide ? 64 : 40;
    if (h.ShEntSize < entry || h.ShStrNdx >= h.ShNum || !Inside(h.ShOff, h.ShNum * h.ShEntSize, size))
        return false;
    auto section = [&](uint64_t i) { return file + h.ShOff + i * h.ShEntSize; };
    auto offsetOf = [&](const uint8_t* s) { return h.Wide ? Field(h, s + 24, 8) : Field(h, s + 16, 4); };
    auto sizeOf = [&](const uint8_t* s) { return h.Wide ? Field(h, s + 32, 8) : Field(h, s + 20, 4); };
    const uint8_t* names = section(h.ShStrNdx);
    const uint64_t namesAt = offsetOf(names), namesSize = sizeOf(names);
    if (!Inside(namesAt, namesSize, size)) return false;
    for (uint64_t i = 0; i < h.ShNum; ++i) {
        const uint8_t* s = section(i);
        uint64_t name = Field(h, s, 4);
        if (name >= namesSize || namesSize - name < sizeof SealSectionName) continue;
        if (std::memcmp(file + namesAt + name, SealSectionName, sizeof SealSectionName) != 0) continue;
        if (Field(h, s + 4, 4) == NoBits || sizeOf(s) < SealRecordSize || !Inside(offsetOf(s), SealRecordSize, size))
            return false;
        recordOffset = offsetOf(s);
        return true;
    }
    return false;
}

// The file's own record is taken as the expected one, and the whole file is fed in a single piece.
bool FileSealMatches(const uint8_t* file, size_t size, uint64_t recordOffset) {
    if (!Inside(recordOffset, SealRecordSize, size)) return false;
    SealCheck check = StartSealCheck(file, size, size, file + recordOffset);
    FeedSealCheck(check, file, size);
    return SealCheckPassed(check);
}

// The spans exclude the record, so writing it after the CRC does not change the sum. The CRC is
// chained from 0 over the spans in file order, as FeedSealCheck computes it.
bool SealFile(uint8_t* file, size_t size, uint64_t recordOffset) {
    SealSpan spans[MaxSealSpans];
    size_t count = 0;
    if (!FindSealSpans(file, size, size, recordOffset, spans, count)) return false;
    uint32_t crc = 0;
    for (size_t i = 0; i < count; ++i)
        crc = Crc32c(file + spans[i].Start, static_cast<size_t>(spans[i].End - spans[i].Start), crc);
    WriteSealRecord(file + recordOffset, recordOffset, crc);
    return true;
}
