#pragma once
// The seal inside the program file, so that damage to anything the program
// loads and runs shows at start.
//
// The seal is a record in an allocated section of its own (.qvseal). It holds
// the CRC-32C of every file byte that a loadable segment (PT_LOAD) takes,
// leaving out the three fields of the ELF header that a strip rewrites
// (e_shoff, e_shnum, e_shstrndx) and the record's own bytes. What a strip
// removes or moves (symbols, debug sections, .comment, the section table) is
// never loaded, so a stripped program keeps its seal; a change to its code,
// data or program headers does not.
#include <cstddef>
#include <cstdint>

// "QVSEAL02", the record's own file offset (8 bytes), the checksum (4 bytes),
// 4 zero bytes; numbers least significant byte first. A built program that was
// never sealed holds the tag and zeros.
constexpr size_t SealRecordSize = 24;
constexpr char SealSectionName[] = ".qvseal";

// The file bytes [Start, End) that the checksum covers, in file order.
struct SealSpan {
    uint64_t Start;
    uint64_t End;
};
constexpr size_t MaxSealSpans = 40;

// The check of a file read in order from its first byte, in pieces of any size.
struct SealCheck {
    bool Usable;  // the headers were understood and the record lies in loaded bytes
    uint64_t Size;  // of the whole file
    uint64_t Seen;
    uint32_t Crc;
    uint64_t RecordOffset;
    uint8_t Expected[SealRecordSize];
    uint8_t Found[SealRecordSize];  // the file's bytes where the record should be
    size_t SpanCount;
    SealSpan Spans[MaxSealSpans];
};

// Reads the record: false when the tag is not there or it was never sealed.
bool ReadSealRecord(const uint8_t record[SealRecordSize], uint64_t& offset, uint32_t& crc);
void WriteSealRecord(uint8_t record[SealRecordSize], uint64_t offset, uint32_t crc);

// The covered bytes of an ELF file of `fileSize` bytes whose record sits at
// `recordOffset`; `head` is the start of the file, holding at least the ELF
// header and the program headers. False when the headers are not understood
// or lie outside `head`, a segment reaches past the end of the file, or the
// record is not wholly inside loaded bytes.
bool FindSealSpans(const uint8_t* head, size_t headSize, uint64_t fileSize, uint64_t recordOffset,
                   SealSpan* spans, size_t& count);

// Starts the check of a file of `fileSize` bytes against `expected`, the
// record the program carries; `head` is the file's start, as above. A record
// never sealed, or headers not understood, make a check that fails.
SealCheck StartSealCheck(const uint8_t* head, size_t headSize, uint64_t fileSize,
                         const uint8_t expected[SealRecordSize]);
// The file's next `count` bytes, in order from the first.
void FeedSealCheck(SealCheck& check, const uint8_t* data, size_t count);
// True when exactly the whole file was fed, the record found in it is the one
// expected, and the checksum matches.
bool SealCheckPassed(const SealCheck& check);

// On a whole file in memory (qvseal): where the .qvseal section lies, by the
// section table; whether its seal matches; sealing it in place.
bool FindSealRecord(const uint8_t* file, size_t size, uint64_t& recordOffset);
bool FileSealMatches(const uint8_t* file, size_t size, uint64_t recordOffset);
bool SealFile(uint8_t* file, size_t size, uint64_t recordOffset);

// The record the running program carries, as it was loaded from its file.
// Defined apart (program_seal_record.cpp), so only a program that asks for
// it carries a .qvseal section.
void OwnSealRecord(uint8_t out[SealRecordSize]);
