// A new directory below the system's temporary directory for one test, made
// the same way on every system (mkdtemp is POSIX only).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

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
