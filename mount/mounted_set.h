// The archives behind a mount and what it reads from them. A MountState is
// one opening of the archives: the reader with its table, a file of each
// archive for reads at positions, the file's identity when it was opened,
// and the tree. It never changes; when the archives change the mount builds
// a new one and swaps it in, and file handles opened before keep theirs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_reader.h"
#include "mount/entry_cache.h"
#include "mount/mount_tree.h"

namespace varnol::mount {

// Reads at positions of an open file descriptor (never its file position),
// for the archive library's readers.
ByteSource descriptorSource(const int* fd, uint64_t size);

// What tells one state of an archive file from another.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t mtimeSeconds = 0;
    int64_t mtimeNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};
bool identityOfPath(const std::string& path, FileIdentity& identity);
bool identityOfFile(int fd, FileIdentity& identity);

struct ArchiveFile {
    std::string path;
    int32_t version = 0;
    int fd = -1;
    FileIdentity identity;
};

struct MountState {
    MountState() = default;
    MountState(const MountState&) = delete;
    MountState& operator=(const MountState&) = delete;
    ~MountState();

    uint64_t generation = 0;
    ArchiveReader reader;
    std::vector<ArchiveFile> files;
    std::unique_ptr<MountTree> tree;
};

// Opens the archives in order and builds the tree. nullptr with the reason
// in error (naming the archive) when an archive cannot be opened whole.
std::unique_ptr<MountState> openMountState(const std::vector<std::string>& paths, uint64_t generation,
                                           std::string& error);

// True when any archive's file is no longer the one the state holds and no
// update is half done on it (no journal beside it).
bool archivesChanged(const MountState& state);

enum class ReadOutcome { read, damaged, changed };

// How one failed read is told: the archive, the entry and the cause.
struct ReadFailure {
    std::string archive;
    std::string entry;
    std::string cause;
};

// Reads and inflates one entry whole, holding the archive's read gate, and
// only while the archive file is still the state's.
ReadOutcome readWholeEntry(const MountState& state, const TableEntry& entry, InflatedBytes& bytes,
                           ReadFailure& failure);

// The path shown for a stored name in messages.
std::string shownEntryName(const char* stored);

}  // namespace varnol::mount
