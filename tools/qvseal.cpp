// Seals the built program: appends a tag and the CRC-32C of every byte
// before it, which the program checks at start. Run it after anything else
// that changes the file, such as strip.
//
//   qvseal FILE          seal FILE (a file that already carries a valid seal is left alone)
//   qvseal --check FILE  exit 0 when FILE carries a valid seal, 1 when not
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
    bool sealed = HasValidSeal(data.data(), data.size());
    if (check) {
        std::printf("%s: %s\n", path, sealed ? "seal matches" : "no valid seal");
        return sealed ? 0 : 1;
    }
    if (sealed) return 0;
    uint8_t seal[SealSize];
    MakeSeal(data.data(), data.size(), seal);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(seal), SealSize);
    out.close();
    if (!out) {
        std::fprintf(stderr, "qvseal: cannot write %s\n", path);
        return 2;
    }
    return 0;
}
