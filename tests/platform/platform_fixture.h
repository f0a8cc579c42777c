// A scratch directory and small file helpers for the tests of platform/,
// written with the standard library so that they do not lean on the code
// under test.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>

#include "temporary_directory.h"

namespace varnol {

class PlatformScratch {
public:
    PlatformScratch() : path_(makeTemporaryDirectory("varnol-platform-")) {}
    ~PlatformScratch() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    PlatformScratch(const PlatformScratch&) = delete;
    PlatformScratch& operator=(const PlatformScratch&) = delete;

    // The path of name inside the directory, in the system's form.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

private:
    std::filesystem::path path_;
};

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace varnol
