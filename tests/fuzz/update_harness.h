// What the harnesses of the in-place updates and the repack share. Each run
// writes its archives from the input into a folder of this process (made at
// the first run, emptied at every run, removed at exit), runs the update the
// way the programs do, with every report dropped, and then holds the result
// against what the update had to do: the archive's entries afterwards, or,
// when the update did not complete, the very bytes it had before. Any
// mismatch aborts, so that libFuzzer reports the input.
//
// Input: one byte of options, then (with bit 6 of the options) the number n
// of the write the update is to see fail, as a full or broken disk would
// make it fail (the nth write-type operation of platform/file.h), then (with
// bit 7) the number of the write where the update is killed, then (for two
// archives) the length of the first one in two bytes, little-endian,
// then its bytes, then the second archive's. A length beyond the input takes
// all of it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/grf_format.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace varnol::update_harness {

using Bytes = std::vector<uint8_t>;

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "update harness: %s\n", what);
    std::abort();
}

// The options byte: the low two bits force the version of the first
// archive, the next two that of the second (0 and 3 keep what the header
// says, 1 is 0x103, 2 is 0x200); bit 4 and bit 5 are the harness's own;
// bit 6 says that a byte naming a failing write follows, bit 7 one naming
// the write where the update is killed.
constexpr uint8_t kOptionBit4 = 0x10;
constexpr uint8_t kOptionBit5 = 0x20;
constexpr uint8_t kFailingWrite = 0x40;
constexpr uint8_t kKilledAtWrite = 0x80;

inline void forceVersion(Bytes& image, unsigned choice) {
    if (image.size() < kHeaderSize || (choice != 1 && choice != 2)) return;
    const uint32_t version = choice == 1 ? 0x103 : 0x200;
    for (int i = 0; i < 4; ++i) image[42 + i] = static_cast<uint8_t>(version >> (8 * i));
}

struct Input {
    uint8_t options = 0;
    uint8_t failingWrite = 0;  // 0: every write succeeds
    uint8_t killedAtWrite = 0;  // 0: the update runs to its end
    Bytes first;
    Bytes second;
};

inline Input splitInput(const uint8_t* data, size_t size, bool twoArchives) {
    Input input;
    if (size == 0) return input;
    input.options = data[0];
    ++data;
    --size;
    if ((input.options & kFailingWrite) != 0 && size > 0) {
        input.failingWrite = data[0];
        ++data;
        --size;
    }
    if ((input.options & kKilledAtWrite) != 0 && size > 0) {
        input.killedAtWrite = data[0];
        ++data;
        --size;
    }
    size_t firstLength = size;
    if (twoArchives && size >= 2) {
        firstLength = std::min<size_t>(size - 2, size_t{data[0]} | size_t{data[1]} << 8);
        data += 2;
        size -= 2;
    }
    input.first.assign(data, data + firstLength);
    input.second.assign(data + firstLength, data + size);
    forceVersion(input.first, input.options & 3);
    forceVersion(input.second, (input.options >> 2) & 3);
    return input;
}

// The folder of this process's runs.
class WorkFolder {
public:
    explicit WorkFolder(const char* harness) {
        // A folder in memory where there is one: the updates make their
        // journals durable, which costs nothing there.
        std::string base = platform::isDirectory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        path_ = platform::joinPath(base, std::string("varnol-") + harness + "-" + std::to_string(::getpid()));
        if (!platform::makeDirectory(path_)) fail("cannot make the work folder");
    }
    ~WorkFolder() {
        empty();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    std::string file(const char* name) const { return platform::joinPath(path_, name); }

    void empty() const {
        std::vector<std::string> names;
        platform::listDirectory(path_, [&names](const std::string& name, bool) { names.push_back(name); });
        for (const std::string& name : names) platform::removeFile(platform::joinPath(path_, name));
    }

    std::vector<std::string> names() const {
        std::vector<std::string> names;
        platform::listDirectory(path_, [&names](const std::string& name, bool) { names.push_back(name); });
        std::sort(names.begin(), names.end());
        return names;
    }

    // Aborts unless the folder holds exactly these files: an update leaves
    // no journal, lock or temporary file behind.
    void expectOnly(std::vector<std::string> expected) const {
        std::sort(expected.begin(), expected.end());
        if (names() != expected) fail("files were left behind in the work folder");
    }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write an input archive");
}

inline std::string readFile(const std::string& path) {
    std::string contents;
    if (!platform::readWholeFile(path, contents)) fail("cannot read an archive back");
    return contents;
}

// The descriptors this process holds.
inline size_t openDescriptors() {
    size_t count = 0;
    platform::listDirectory("/proc/self/fd", [&count](const std::string&, bool) { ++count; });
    return count;
}

// Aborts when a run ends with more descriptors than it started with: an
// update must close everything it opens. (Between runs libFuzzer may open
// its own, to name the code it reaches.)
class DescriptorWatch {
public:
    DescriptorWatch() : start_(openDescriptors()) {}
    ~DescriptorWatch() {
        if (openDescriptors() <= start_) return;
        platform::listDirectory("/proc/self/fd", [](const std::string& name, bool) {
            char target[512] = {};
            if (::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1) < 0) return;
            std::fprintf(stderr, "  descriptor %s: %s\n", name.c_str(), target);
        });
        fail("a run left a file descriptor open");
    }
    DescriptorWatch(const DescriptorWatch&) = delete;
    DescriptorWatch& operator=(const DescriptorWatch&) = delete;

private:
    size_t start_;
};

// Makes the input's failing write fail during the update that runs while it
// lives, and no other.
class FailingWrite {
public:
    explicit FailingWrite(uint8_t n) { platform::injectWriteFailure(n); }
    ~FailingWrite() { platform::injectWriteFailure(0); }
    FailingWrite(const FailingWrite&) = delete;
    FailingWrite& operator=(const FailingWrite&) = delete;

    // Whether the write has failed by now.
    bool happened() const { return platform::injectedWriteFailureHappened(); }
};

// How an update run in a child process ended.
enum class ChildEnd { finished, notFinished, killed };

// Runs update (which answers whether it finished) in a child process that
// ends at once where its nth write-type operation would start, as a program
// killed there would end.
template <typename Update>
ChildEnd runKilledAt(uint8_t n, Update update) {
    constexpr int kFinished = 40;
    constexpr int kNotFinished = 41;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) fail("cannot start a child process");
    if (child == 0) {
        platform::stopWriteOperationsAt(n);
        ::_exit(update() ? kFinished : kNotFinished);
    }
    int status = 0;
    // libFuzzer's timer interrupts the wait every second.
    pid_t waited = 0;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child) fail("cannot wait for the child process");
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case kFinished: return ChildEnd::finished;
        case kNotFinished: return ChildEnd::notFinished;
        case platform::kStoppedStatus: return ChildEnd::killed;
        default: std::fprintf(stderr, "the child process ended with status %d\n", WEXITSTATUS(status));
        }
    } else if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "the child process ended with signal %d\n", WTERMSIG(status));
    }
    fail("the update in the child process crashed");
}

// What the next program finds after a killed update: before it reads or
// changes the archive it rolls back a journal left beside it, and removes
// the temporary files of a replacement that was killed.
inline void settleAfterKill(const std::string& path) {
    ArchiveReader reader;
    reader.openForUpdate(path.c_str());
}

// What one entry of an archive gives a reader: its name, whether it is a
// directory, and for a file the bytes it reads to (or that it cannot be read).
struct EntryState {
    std::string name;
    bool directory = false;
    bool readable = false;
    Bytes bytes;

    bool operator<(const EntryState& other) const {
        return std::tie(name, directory, readable, bytes) <
               std::tie(other.name, other.directory, other.readable, other.bytes);
    }
    bool operator==(const EntryState& other) const {
        return std::tie(name, directory, readable, bytes) ==
               std::tie(other.name, other.directory, other.readable, other.bytes);
    }
};

inline EntryState stateOf(ArchiveReader& reader, const TableEntry& entry) {
    EntryState state;
    state.name = entry.name;
    state.directory = isDirectory(entry);
    if (state.directory) return state;
    EntryBuffer buffer;
    state.readable = reader.readEntry(entry, buffer);
    if (state.readable) state.bytes.assign(buffer.bytes.get(), buffer.bytes.get() + buffer.length);
    return state;
}

// Every entry in table order.
inline std::vector<EntryState> statesOf(ArchiveReader& reader) {
    std::vector<EntryState> states;
    for (size_t i = 0; i < reader.entryCount(); ++i) states.push_back(stateOf(reader, reader.entryAt(i)));
    return states;
}

// The entries as a user sees them: in no particular order (the order of
// equal names is not kept by the table's sort).
inline std::vector<EntryState> sorted(std::vector<EntryState> states) {
    std::sort(states.begin(), states.end());
    return states;
}

inline void printStates(const char* title, const std::vector<EntryState>& states) {
    std::fprintf(stderr, "%s:\n", title);
    for (const EntryState& state : states) {
        if (state.directory) {
            std::fprintf(stderr, "  %s (directory)\n", state.name.c_str());
        } else if (!state.readable) {
            std::fprintf(stderr, "  %s (cannot be read)\n", state.name.c_str());
        } else {
            std::fprintf(stderr, "  %s (%zu bytes)\n", state.name.c_str(), state.bytes.size());
        }
    }
}

// Aborts, naming both sides, unless the entries are the same.
inline void expectSameEntries(const std::vector<EntryState>& actual, const std::vector<EntryState>& expected,
                              const char* what) {
    const std::vector<EntryState> left = sorted(actual);
    const std::vector<EntryState> right = sorted(expected);
    if (left == right) return;
    printStates("held", left);
    printStates("expected", right);
    fail(what);
}

// Keeps each run fast: few entries, and few bytes to inflate.
constexpr size_t kMaxEntries = 64;
constexpr uint64_t kMaxBytesToInflate = 4u << 20;

inline bool smallEnough(const ArchiveReader& reader) {
    if (reader.entryCount() > kMaxEntries) return false;
    uint64_t bytes = 0;
    for (const TableEntry& entry : reader.entries()) {
        const OpenedArchive& archive = reader.archive(entry.archiveIndex);
        if (checkStoredPlace(entry, archive.version, archive.size) == StoredPlace::ok) bytes += entry.realLength;
    }
    return bytes <= kMaxBytesToInflate;
}

// Whether an update rewrites the archive: only its version's family counts
// (the PAK and headerless marks, -1 and 0, belong to neither family).
inline bool isRewritable(const ArchiveReader& reader) {
    const uint32_t family = versionFamily(static_cast<uint32_t>(reader.archive(0).version));
    return family == kVersion1Family || family == kVersion2Family;
}

// Opens the archive afresh: it must open whole, and read as expected.
inline void expectArchiveHolds(const std::string& path, const std::vector<EntryState>& expected) {
    ArchiveReader reader;
    if (reader.open(path.c_str()) != OpenResult::opened) fail("the archive does not open whole afterwards");
    expectSameEntries(statesOf(reader), expected, "the archive does not hold what it should");
}

// After an update that was killed: the archive is what it was, or, when the
// update got to its end, what it had to become. An update that did not
// finish, or that has nothing to change, leaves it as it was.
inline void expectKilledOutcome(ChildEnd end, const std::string& path, const std::string& oldBytes,
                                const std::vector<EntryState>& expected, bool mayChange) {
    settleAfterKill(path);
    const std::string newBytes = readFile(path);
    if (end == ChildEnd::notFinished || !mayChange) {
        if (newBytes != oldBytes) fail("a killed update that had nothing to change, or did not finish, changed the archive");
        return;
    }
    if (end == ChildEnd::killed && newBytes == oldBytes) return;
    expectArchiveHolds(path, expected);
}

}  // namespace varnol::update_harness
