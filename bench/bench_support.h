// Pieces shared by the benchmark programs: a seeded random source and the
// plain reading of a version-2 index that the floor programs do.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/bytes.h"

// splitmix64: small, fast, and the same on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform enough in [0, bound) for bounds far below 2^32.
    uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }

private:
    uint64_t state_;
};

// Reads the 46-byte header and the compressed index of a version-2 archive
// (two lengths at 46 + index offset, then the zlib stream) and inflates it
// into raw. Reports on stderr and returns false when that fails.
inline bool readVersion2Index(const char* program, const char* path, std::vector<uint8_t>& raw) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: can not open %s\n", program, path);
        return false;
    }
    uint8_t header[46];
    uint8_t sizes[8];
    bool ok = std::fread(header, 1, sizeof header, file) == sizeof header &&
              std::memcmp(header, "Master of Magic", 15) == 0 && (readLe32(header + 42) & 0xFF00) == 0x0200;
    if (!ok) {
        std::fprintf(stderr, "%s: %s is not a version-2 archive\n", program, path);
        std::fclose(file);
        return false;
    }
    ok = std::fseek(file, 46L + static_cast<long>(readLe32(header + 30)), SEEK_SET) == 0 &&
         std::fread(sizes, 1, sizeof sizes, file) == sizeof sizes;
    const uint32_t compressedLength = ok ? readLe32(sizes) : 0;
    const uint32_t rawLength = ok ? readLe32(sizes + 4) : 0;
    std::vector<uint8_t> compressed(compressedLength);
    raw.resize(rawLength);
    ok = ok && std::fread(compressed.data(), 1, compressedLength, file) == compressedLength;
    std::fclose(file);
    uLongf produced = rawLength;
    if (!ok || uncompress(raw.data(), &produced, compressed.data(), compressedLength) != Z_OK ||
        produced != rawLength) {
        std::fprintf(stderr, "%s: can not read or inflate the index of %s\n", program, path);
        return false;
    }
    return true;
}
