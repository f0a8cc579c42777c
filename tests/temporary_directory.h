// A new directory below the system's temporary directory for one test, made
// the same way on every system (mkdtemp is POSIX only).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace varnol {

// The path of the new directory, or an empty path when none could be made.
inline std::filesystem::path makeTemporaryDirectory(const std::string& prefix) {
    static std::mt19937_64 random(std::random_device{}() ^
                                  static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path = base / (prefix + std::to_string(random() % 1000000000000ull));
        if (std::filesystem::create_directory(path, error)) return path;
    }
    return {};
}

// A fresh directory below the system's temporary directory, removed with
// everything in it at the end.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "varnol-test-") { path_ = makeTemporaryDirectory(prefix).string(); }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace varnol
