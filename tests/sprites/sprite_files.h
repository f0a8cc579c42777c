// Helpers for the tests of sprite files: a scratch directory, whole-file
// reads and writes, and fields read straight from a file image.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../temporary_directory.h"
#include "act_fixture.h"

namespace varnol {

// Owns one directory for the length of a test: the constructor makes it and the destructor removes
// it. Copies are deleted because two owners would remove the same directory.
class ScratchDirectory {
public:
    ScratchDirectory() { path_ = makeTemporaryDirectory("quillet-test-"); }
    ~ScratchDirectory() {
        std::error_code ignored;
        // The path is empty when no directory could be made. The error_code overload keeps a
        // failed removal from throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        // The order is unspecified, so sort the result before comparing it with a fixed list.
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Layer fields straight from a file image, to check what was written.
inline int32_t int32At(const std::vector<uint8_t>& bytes, size_t at) {
    // Little-endian: bytes 01 02 00 00 give 513. The caller must make sure that at + 3 lies inside
    // the image.
    return static_cast<int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                (static_cast<uint32_t>(bytes[at + 3]) << 24));
}

inline float floatAt(const std::vector<uint8_t>& bytes, size_t at) {
    const uint32_t bits = static_cast<uint32_t>(int32At(bytes, at));
    float value;
    // Copies the bit pattern, so 00 00 80 3F reads as 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace varnol
