#include <cstring>

#include "host/program_seal.h"

namespace {

// qvseal fills in the offset and the checksum in the built file; the
// section is allocated, so the loader maps the filled-in bytes with the
// rest and a strip keeps them.
alignas(8) __attribute__((section(".qvseal"), used)) const uint8_t Record[SealRecordSize] = {
    'Q', 'V', 'S', 'E', 'A', 'L', '0', '2'};

}  // namespace

void OwnSealRecord(uint8_t out[SealRecordSize]) {
    // The compiler knows the record only as built; read what was loaded.
    const uint8_t* loaded = Record;
    asm("" : "+r"(loaded));
    std::memcpy(out, loaded, SealRecordSize);
}
