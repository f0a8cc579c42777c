// Pieces of the mount's tests: archives made with our writer, damaged
// ones, and a mount of varnol-mount that is always taken down again (and
// killed when it does not answer), so that a failing test leaves no mount.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive/archive_set.h"
#include "temporary_directory.h"

namespace varnol {

using NamedContent = std::pair<std::string, std::string>;  // stored name, bytes

inline void writeArchive(const std::string& path, const std::vector<NamedContent>& entries,
                         uint16_t version = 0x200) {
    ArchiveSet set;
    ASSERT_TRUE(set.createArchive(path.c_str(), version)) << path;
    for (const NamedContent& entry : entries) {
        ASSERT_TRUE(set.addFile(entry.first.c_str(), reinterpret_cast<const uint8_t*>(entry.second.data()),
                                static_cast<uint32_t>(entry.second.size())))
            << entry.first;
    }
    ASSERT_TRUE(set.finishArchive()) << path;
}

// Bytes that zlib packs to about half: 16 letters at random.
inline std::string patternedContent(size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string content(length, '\0');
    for (char& c : content) c = static_cast<char>('a' + random() % 16);
    return content;
}

inline std::string fileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Overwrites the middle of an entry's stored bytes, so that it no longer inflates.
inline void damageEntry(const std::string& archive, const char* name) {
    uint32_t offset = 0, length = 0;
    {
        ArchiveSet set;
        ASSERT_EQ(set.openArchive(archive.c_str()), OpenResult::opened);
        const TableEntry* entry = set.findEntry(name);
        ASSERT_NE(entry, nullptr) << name;
        offset = entry->offset;
        length = entry->compressedLength;
    }
    ASSERT_GT(length, 16u);
    std::FILE* file = std::fopen(archive.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, static_cast<long>(offset + 2), SEEK_SET);
    const std::string garbage(length - 8, '\xFF');
    std::fwrite(garbage.data(), 1, garbage.size(), file);
    std::fclose(file);
}

inline bool isMountPoint(const std::string& path) {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    const std::string wanted = " " + std::filesystem::canonical(path).string() + " ";
    while (std::getline(mounts, line)) {
        if (line.find(wanted) != std::string::npos && line.find("fuse") != std::string::npos) return true;
    }
    return false;
}

inline void unmountQuietly(const std::string& mountPoint) {
    const std::string quoted = "'" + mountPoint + "'";
    if (std::system(("fusermount3 -u " + quoted + " 2>/dev/null").c_str()) != 0) {
        std::system(("fusermount3 -uz " + quoted + " 2>/dev/null").c_str());
    }
}

// The result of running a program: its exit status and what it wrote to stderr.
struct RunResult {
    int status = -1;
    std::string errors;
};

// Runs a shell command (cut after 60 seconds), its stderr captured.
inline RunResult runCommand(const std::string& command, const TempDir& dir) {
    const std::string errors = dir.file("stderr.txt");
    RunResult result;
    const int status = std::system(("timeout 60 " + command + " 2>'" + errors + "'").c_str());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.errors = fileContent(errors);
    return result;
}

// Mounts and programs alive now, for the watchdog: a test that hangs on a
// mount that does not answer is ended, its mounts taken down lazily and its
// programs killed, rather than hanging the whole run.
struct LiveMounts {
    std::mutex mutex;
    std::map<std::string, pid_t> mounts;
    static LiveMounts& get() {
        static LiveMounts live;
        return live;
    }
    void add(const std::string& path, pid_t pid) {
        std::lock_guard<std::mutex> lock(mutex);
        mounts[path] = pid;
    }
    void remove(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        mounts.erase(path);
    }
    void takeDown() {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [path, pid] : mounts) {
            std::system(("fusermount3 -uz '" + path + "' 2>/dev/null").c_str());
            if (pid > 0) kill(pid, SIGKILL);
        }
    }
};

// varnol-mount -f running on its own process, mounted on a folder of dir.
class ForegroundMount {
public:
    ForegroundMount(const TempDir& dir, std::vector<std::string> arguments) : mountPoint_(dir.file("mnt")) {
        std::filesystem::create_directory(mountPoint_);
        errorsPath_ = dir.file("mount-stderr.txt");
        arguments.insert(arguments.begin(), "-f");
        arguments.push_back(mountPoint_);
        pid_ = fork();
        if (pid_ == 0) {
            std::freopen(errorsPath_.c_str(), "w", stderr);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(VARNOL_MOUNT_BINARY));
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(VARNOL_MOUNT_BINARY, argv.data());
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (isMountPoint(mountPoint_)) {
                mounted_ = true;
                LiveMounts::get().add(mountPoint_, pid_);
                return;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~ForegroundMount() {
        LiveMounts::get().remove(mountPoint_);
        unmountQuietly(mountPoint_);
        waitForExit(10);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            unmountQuietly(mountPoint_);
        }
    }
    bool mounted() const { return mounted_; }
    // Sends SIGINT, as Ctrl-C on the terminal does.
    bool interrupt() { return pid_ > 0 && kill(pid_, SIGINT) == 0; }
    const std::string& path() const { return mountPoint_; }
    std::string at(const std::string& relative) const { return mountPoint_ + "/" + relative; }
    std::string errors() const { return fileContent(errorsPath_); }
    // The program's exit status once it ends within the time, else -1.
    int waitForExit(int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return pid_ > 0 ? -1 : exitStatus_;
    }

private:
    std::string mountPoint_;
    std::string errorsPath_;
    pid_t pid_ = -1;
    bool mounted_ = false;
    int exitStatus_ = -1;
};

// Why mounts cannot be tested here, or empty when they can.
inline std::string whyNoMounts() {
    static const std::string reason = [] {
        if (access("/dev/fuse", R_OK | W_OK) != 0) return std::string("/dev/fuse is missing or not usable");
        if (std::system("command -v fusermount3 >/dev/null 2>&1") != 0) return std::string("fusermount3 is missing");
        TempDir dir;
        const std::string archive = dir.file("probe.grf");
        writeArchive(archive, {{"probe.txt", "probe"}});
        ForegroundMount probe(dir, {archive});
        if (!probe.mounted()) return "mounting is not permitted here: " + probe.errors();
        return std::string();
    }();
    return reason;
}

}  // namespace varnol

#define SKIP_WITHOUT_MOUNTS()                          \
    do {                                               \
        const std::string why = whyNoMounts();         \
        if (!why.empty()) GTEST_SKIP() << why;         \
    } while (0)
