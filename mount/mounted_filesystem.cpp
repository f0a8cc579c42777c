#define FUSE_USE_VERSION 31
#include "mount/mounted_filesystem.h"

#include <fuse.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "mount/entry_stream.h"
#include "platform/read_gate.h"

namespace varnol::mount {
namespace {

// One open file: the state it was opened on, and the stream of an entry
// too large for the cache.
struct OpenFile {
    std::shared_ptr<const MountState> state;
    uint32_t node = 0;
    std::string path;
    bool readsThroughKernelCache = false;
    std::mutex mutex;
    std::unique_ptr<EntryStream> stream;
    InflatedBytes whole;  // an entry too large for the cache that cannot be streamed
};

// The files open now: those the kernel never released (a lazy unmount with a
// file still open) are freed when the mount ends.
std::mutex openFilesMutex;
std::set<OpenFile*> openFiles;

// The kernel keeps one page cache for each file, shared by all its handles:
// a handle of one state that reads through it would fill it with bytes that a
// handle of another state then reads. So only the handles of one state read
// through it at a time; a file opened while a handle of another state reads
// through it reads past it (direct_io), straight from its own state. Once no
// handle of the older state is open, opens read through the cache again: each
// open drops the file's cached pages, and only the new state refills them.
// By path, the number of such handles open of each state's generation (under
// openFilesMutex).
std::map<std::string, std::map<uint64_t, int>> cachedReaders;

bool anotherStateReadsThroughKernelCache(const std::string& path, uint64_t generation) {
    const auto found = cachedReaders.find(path);
    if (found == cachedReaders.end()) return false;
    for (const auto& [readerGeneration, count] : found->second) {
        if (readerGeneration != generation && count > 0) return true;
    }
    return false;
}

void forgetCachedReader(const OpenFile& file) {
    if (!file.readsThroughKernelCache) return;
    const auto found = cachedReaders.find(file.path);
    if (found == cachedReaders.end()) return;
    const auto generation = found->second.find(file.state->generation);
    if (generation != found->second.end() && --generation->second <= 0) found->second.erase(generation);
    if (found->second.empty()) cachedReaders.erase(found);
}

constexpr double kCachedSeconds = 86400;

MountedFilesystem& self() { return *static_cast<MountedFilesystem*>(fuse_get_context()->private_data); }

uint64_t cacheKey(const MountState& state, uint32_t node) { return (state.generation << 32) | node; }

void fillStatus(const MountState& state, const TreeNode& node, struct stat& status) {
    std::memset(&status, 0, sizeof status);
    status.st_ino = node.inode;
    status.st_uid = getuid();
    status.st_gid = getgid();
    if (node.isFolder()) {
        status.st_mode = S_IFDIR | 0555;
        status.st_nlink = 2;
        for (const ArchiveFile& file : state.files) {
            if (file.identity.mtimeSeconds > status.st_mtim.tv_sec) {
                status.st_mtim.tv_sec = file.identity.mtimeSeconds;
                status.st_mtim.tv_nsec = file.identity.mtimeNanoseconds;
            }
        }
    } else {
        const ArchiveFile& file = state.files[node.entry->archiveIndex];
        status.st_mode = S_IFREG | 0444;
        status.st_nlink = 1;
        status.st_size = node.entry->realLength;
        status.st_blocks = (static_cast<blkcnt_t>(node.entry->realLength) + 511) / 512;
        status.st_mtim.tv_sec = file.identity.mtimeSeconds;
        status.st_mtim.tv_nsec = file.identity.mtimeNanoseconds;
    }
    status.st_atim = status.st_mtim;
    status.st_ctim = status.st_mtim;
}

void* initMount(fuse_conn_info* connection, fuse_config* config) {
    // Every listing hands over its children's attributes, not only its first
    // part: a program that reads the files after listing them looks none up.
    connection->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
    config->use_ino = 1;
    // The tree never changes while a state lasts: the kernel keeps names and
    // attributes until a new state replaces it, when they are invalidated.
    config->entry_timeout = kCachedSeconds;
    config->attr_timeout = kCachedSeconds;
    config->negative_timeout = 0;
    config->kernel_cache = 0;
    return fuse_get_context()->private_data;
}

int getStatus(const char* path, struct stat* status, fuse_file_info* info) {
    if (info != nullptr && info->fh != 0) {
        const auto* file = reinterpret_cast<OpenFile*>(info->fh);
        fillStatus(*file->state, file->state->tree->node(file->node), *status);
        return 0;
    }
    const std::shared_ptr<const MountState> state = self().current();
    const uint32_t node = state->tree->find(path);
    if (node == kNoNode) return -ENOENT;
    fillStatus(*state, state->tree->node(node), *status);
    return 0;
}

// The children with their attributes, so that the kernel needs no lookup of
// each (and find sees their types). Each entry carries the offset of the
// next, so that a listing goes on where the kernel's last request ended
// (and the library hands the attributes over, which it does only so).
int readFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info*,
               fuse_readdir_flags flags) {
    const std::shared_ptr<const MountState> state = self().current();
    const uint32_t index = state->tree->find(path);
    if (index == kNoNode) return -ENOENT;
    const TreeNode& folder = state->tree->node(index);
    if (!folder.isFolder()) return -ENOTDIR;
    const auto plus = (flags & FUSE_READDIR_PLUS) != 0 ? FUSE_FILL_DIR_PLUS : fuse_fill_dir_flags(0);
    // Offsets: 1 after ".", 2 after "..", 3 + i after child i.
    if (offset < 1 && fill(buffer, ".", nullptr, 1, fuse_fill_dir_flags(0)) != 0) return 0;
    if (offset < 2 && fill(buffer, "..", nullptr, 2, fuse_fill_dir_flags(0)) != 0) return 0;
    const uint32_t* children = state->tree->childrenOf(folder);
    struct stat status;
    for (uint32_t i = offset < 2 ? 0 : static_cast<uint32_t>(offset - 2); i < folder.childCount; ++i) {
        const TreeNode& child = state->tree->node(children[i]);
        fillStatus(*state, child, status);
        if (fill(buffer, child.name.c_str(), &status, static_cast<off_t>(i) + 3, plus) != 0) break;
    }
    return 0;
}

int openEntry(const char* path, fuse_file_info* info) {
    if ((info->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    auto file = std::make_unique<OpenFile>();
    file->state = self().current();
    file->node = file->state->tree->find(path);
    if (file->node == kNoNode) return -ENOENT;
    if (file->state->tree->node(file->node).isFolder()) return -EISDIR;
    file->path = path;
    // Whichever of two handles of different states comes here second reads
    // past the kernel's cache, whatever order they took their states in.
    std::lock_guard<std::mutex> lock(openFilesMutex);
    const uint64_t generation = file->state->generation;
    file->readsThroughKernelCache = !anotherStateReadsThroughKernelCache(file->path, generation);
    if (file->readsThroughKernelCache) ++cachedReaders[file->path][generation];
    info->direct_io = file->readsThroughKernelCache ? 0 : 1;
    openFiles.insert(file.get());
    info->fh = reinterpret_cast<uint64_t>(file.release());
    return 0;
}

int releaseEntry(const char*, fuse_file_info* info) {
    auto* file = reinterpret_cast<OpenFile*>(info->fh);
    {
        std::lock_guard<std::mutex> lock(openFilesMutex);
        forgetCachedReader(*file);
        openFiles.erase(file);
    }
    delete file;
    info->fh = 0;
    return 0;
}

void endMount(void*) {
    std::lock_guard<std::mutex> lock(openFilesMutex);
    for (OpenFile* file : openFiles) delete file;
    openFiles.clear();
    cachedReaders.clear();
}

int copyOut(const InflatedEntry& bytes, char* out, size_t size, off_t offset) {
    if (offset < 0 || static_cast<uint64_t>(offset) >= bytes.size()) return 0;
    const size_t count = std::min(size, bytes.size() - static_cast<size_t>(offset));
    std::memcpy(out, bytes.data() + offset, count);
    return static_cast<int>(count);
}

// The whole entry, from the cache or read once into it.
InflatedBytes wholeEntry(MountedFilesystem& mount, const MountState& state, const TableEntry& entry, uint64_t key,
                         bool holdIt) {
    const auto load = [&]() -> InflatedBytes {
        InflatedBytes bytes;
        ReadFailure failure;
        if (readWholeEntry(state, entry, bytes, failure) == ReadOutcome::damaged) mount.reportDamaged(key, failure);
        return bytes;
    };
    return holdIt ? mount.cache().get(key, load) : load();
}

int streamedRead(MountedFilesystem& mount, OpenFile& file, const TableEntry& entry, char* out, size_t size,
                 off_t offset) {
    const ArchiveFile& archive = file.state->files[entry.archiveIndex];
    std::lock_guard<std::mutex> lock(file.mutex);
    platform::ReadGate gate;
    gate.enter(archive.path, false);
    FileIdentity now;
    if (!identityOfFile(archive.fd, now) || !(now == archive.identity)) return -EIO;
    if (file.stream == nullptr) file.stream = std::make_unique<EntryStream>(entry, archive.version);
    const ByteSource source = descriptorSource(&archive.fd, archive.identity.size);
    const int64_t got = file.stream->read(source, static_cast<uint64_t>(offset), reinterpret_cast<uint8_t*>(out), size);
    if (got < 0) {
        ReadFailure failure;
        failure.archive = archive.path;
        failure.entry = shownEntryName(entry.name);
        failure.cause = "its data does not inflate";
        mount.reportDamaged(cacheKey(*file.state, file.node), failure);
        return -EIO;
    }
    return static_cast<int>(got);
}

int readEntry(const char*, char* out, size_t size, off_t offset, fuse_file_info* info) {
    MountedFilesystem& mount = self();
    auto& file = *reinterpret_cast<OpenFile*>(info->fh);
    const TableEntry& entry = *file.state->tree->node(file.node).entry;
    if (offset < 0) return -EINVAL;
    if (static_cast<uint64_t>(offset) >= entry.realLength) return 0;
    const uint64_t key = cacheKey(*file.state, file.node);
    if (mount.cache().takes(entry.realLength)) {
        const InflatedBytes bytes = wholeEntry(mount, *file.state, entry, key, true);
        return bytes == nullptr ? -EIO : copyOut(*bytes, out, size, offset);
    }
    if (EntryStream::streams(file.state->files[entry.archiveIndex].version)) {
        return streamedRead(mount, file, entry, out, size, offset);
    }
    std::lock_guard<std::mutex> lock(file.mutex);
    if (file.whole == nullptr) file.whole = wholeEntry(mount, *file.state, entry, key, false);
    return file.whole == nullptr ? -EIO : copyOut(*file.whole, out, size, offset);
}

int fileSystemStatus(const char*, struct statvfs* status) {
    std::memset(status, 0, sizeof *status);
    status->f_bsize = 4096;
    status->f_namemax = 255;
    status->f_files = self().current()->tree->nodeCount();
    return 0;
}

fuse_operations makeOperations() {
    fuse_operations operations{};
    operations.init = initMount;
    operations.getattr = getStatus;
    operations.readdir = readFolder;
    operations.open = openEntry;
    operations.read = readEntry;
    operations.release = releaseEntry;
    operations.statfs = fileSystemStatus;
    operations.destroy = endMount;
    return operations;
}

}  // namespace

MountedFilesystem::MountedFilesystem(std::vector<std::string> archives, std::unique_ptr<MountState> first,
                                     uint64_t cacheBytes)
    : archives_(std::move(archives)), state_(std::move(first)), cache_(cacheBytes) {
    generation_ = state_->generation;
}

MountedFilesystem::~MountedFilesystem() { stopWatching(); }

const fuse_operations& MountedFilesystem::operations() {
    static const fuse_operations operations = makeOperations();
    return operations;
}

std::shared_ptr<const MountState> MountedFilesystem::current() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return state_;
}

void MountedFilesystem::reportLine(const std::string& line) {
    if (syslog_) {
        syslog(LOG_ERR, "%s", line.c_str());
    } else {
        std::fprintf(stderr, "varnol-mount: %s\n", line.c_str());
        std::fflush(stderr);
    }
}

void MountedFilesystem::reportDamaged(uint64_t key, const ReadFailure& failure) {
    {
        std::lock_guard<std::mutex> lock(reportMutex_);
        if (!reported_.insert(key).second) return;
    }
    reportLine(failure.archive + ": entry " + failure.entry + " is damaged: " + failure.cause);
}

bool MountedFilesystem::refresh() {
    const std::shared_ptr<const MountState> old = current();
    if (!archivesChanged(*old)) return false;
    std::string error;
    std::unique_ptr<MountState> next = openMountState(archives_, generation_ + 1, error);
    if (next == nullptr) {
        if (error != lastRefreshError_) reportLine("the archives changed but cannot be opened again: " + error);
        lastRefreshError_ = error;
        return false;
    }
    lastRefreshError_.clear();
    ++generation_;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        state_ = std::move(next);
    }
    invalidateKernelCache(*old);
    replaced_ = old;
    return true;
}

void MountedFilesystem::invalidateKernelCache(const MountState& old) {
    fuse_session* const session = session_.load();
    if (session == nullptr) return;
    const MountTree& tree = *old.tree;
    const TreeNode& root = tree.node(kRootNode);
    for (uint32_t i = 0; i < root.childCount; ++i) {
        const std::string& name = tree.node(tree.childrenOf(root)[i]).name;
        fuse_lowlevel_notify_inval_entry(session, FUSE_ROOT_ID, name.c_str(), name.size());
    }
    fuse_lowlevel_notify_inval_inode(session, FUSE_ROOT_ID, 0, 0);
}

void MountedFilesystem::startWatching() {
    watcher_ = std::thread([this] { watch(); });
}

void MountedFilesystem::stopWatching() {
    {
        std::lock_guard<std::mutex> lock(watchMutex_);
        stopping_ = true;
    }
    watchWake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

void MountedFilesystem::watch() {
    std::unique_lock<std::mutex> lock(watchMutex_);
    while (!stopping_) {
        watchWake_.wait_for(lock, std::chrono::milliseconds(500));
        if (stopping_) break;
        lock.unlock();
        if (replaced_ != nullptr) {
            invalidateKernelCache(*replaced_);
            replaced_.reset();
        }
        refresh();
        lock.lock();
    }
}

}  // namespace varnol::mount
