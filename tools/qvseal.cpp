// Seals the built program: writes into its .qvseal section the checksum of
// every byte the system loads from the file, which the program checks at
// start. A strip afterwards keeps the seal; a change to anything loaded
// (code, data, program headers) breaks it, and sealing again makes it whole.
//
//   qvseal FILE          seal FILE (a file whose seal already matches is left alone)
//   qvseal --check FILE  exit 0 when FILE carries a matching seal, 1 when not
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/program_seal.h"

namespace {

bool ReadAll(const char* path, std::vector<uint8_t>& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int Usage() {
    std::fputs("usage: qvseal [--check] FILE\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) return Usage();
    const char* path = argv[argc - 1];
    std::vector<uint8_t> data;
    if (!ReadAll(path, data)) {
        std::fprintf(stderr, "qvseal: cannot read %s\n", path);
        return 2;
    }
    uint64_t at = 0;
    bool found = FindSealRecord(data.data(), data.size(), at);
    bool sealed = found && FileSealMatches(data.data(), data.size(), at);
    if (check) {
        std::printf("%s: %s\n", path, sealed ? "seal matches" : found ? "no valid seal" : "no .qvseal section");
        return sealed ? 0 : 1;
    }
    if (sealed) return 0;
    if (!found) {
        std::fprintf(stderr, "qvseal: %s has no %s section to seal\n", path, SealSectionName);
        return 2;
    }
    if (!SealFile(data.data(), data.size(), at)) {
        std::fprintf(stderr, "qvseal: %s: the %s section is not in a loaded segment\n", path, SealSectionName);
        return 2;
    }
    // Only the record's bytes change; the rest of the file stays as it is.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(at));
    out.write(reinterpret_cast<const char*>(data.data() + at), SealRecordSize);
    out.close();
    if (!out) {
        std::fprintf(stderr, "qvseal: cannot write %s\n", path);
        return 2;
    }
    return 0;
}
