// Archives for the library's tests, written through the library itself, and
// small helpers to look at files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "temporary_directory.h"
#include "varnol.h"

namespace varnol {

using NamedData = std::pair<std::string, std::string>;

// Builds and inspects the files that the library tests work on. LibraryTest gives each test a
// temporary directory, writeArchive fills archives there through the public writer calls, and
// Lines collects the messages that a call sends through its callbacks. Whole files are read and
// replaced in binary mode, so that tests can compare or damage them byte by byte; a file that
// cannot be opened reads as an empty string.
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void putFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A created writer ends in exactly one of discard or finish. The first status that is not
// VARNOL_OK is returned.
inline varnol_status writeArchive(const std::filesystem::path& path, int version,
                                  const std::vector<NamedData>& entries) {
    varnol_writer* writer = nullptr;
    varnol_status status = varnol_writer_create(path.string().c_str(), version, nullptr, &writer);
    if (status != VARNOL_OK) return status;
    for (const NamedData& entry : entries) {
        status = varnol_writer_add(writer, entry.first.c_str(), entry.second.data(), entry.second.size());
        if (status != VARNOL_OK) {
            varnol_writer_discard(writer);
            return status;
        }
    }
    return varnol_writer_finish(writer);
}

// Every message line of a call, in order.
struct Lines {
    std::vector<std::string> lines;
    // The result points back at this object, so it must outlive the calls that use it and must not
    // be moved meanwhile.
    varnol_callbacks callbacks() {
        varnol_callbacks result{};
        result.context = this;
        result.message = [](void* self, const char* line) { static_cast<Lines*>(self)->lines.push_back(line); };
        return result;
    }
    std::string all() const {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
};

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = makeTemporaryDirectory("varnol-library-");
        // A fatal failure in SetUp makes GoogleTest skip the test body.
        ASSERT_FALSE(directory.empty());
    }
    void TearDown() override {
        // With an error code the removal does not throw when it fails.
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    std::string pathOf(const std::string& name) const { return (directory / name).string(); }

    std::filesystem::path directory;
};

}  // namespace varnol
