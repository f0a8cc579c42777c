/*
 * Opens a mount's archives into one MountState and reads entries back from it, refusing data once
 * a file no longer matches the identity noted at opening. openMountState works path by path
 * through openOne, builds the tree only when every archive is in, and starts over with an empty
 * state if one changed meanwhile. readWholeEntry then reads through the descriptors kept in the
 * state, while archivesChanged looks at the paths again, so a file renamed over an archive shows
 * up there although the old descriptor still reads the old file.
 */
#include "mount/mounted_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "archive/update_journal.h"
#include "mount/mount_name.h"
#include "platform/read_gate.h"

namespace varnol::mount {
namespace {

FileIdentity identityOf(const struct stat& status) {
    FileIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = static_cast<uint64_t>(status.st_size);
    identity.mtimeSeconds = status.st_mtim.tv_sec;
    identity.mtimeNanoseconds = status.st_mtim.tv_nsec;
    return identity;
}

// Keeps the kind of the first problem reported while an archive is opened
// or an entry read.
struct FirstReport {
    // Until any is set, kind holds only its initial value and says nothing about a failure.
    bool any = false;
    ReportKind kind = ReportKind::archiveNotFound;
    static void record(void* context, const Report& report) {
        auto* self = static_cast<FirstReport*>(context);
        if (self->any) return;
        self->any = true;
        self->kind = report.kind;
    }
    // The Reporter carries a bare pointer to this object, so it must not be used after the
    // FirstReport is gone.
    Reporter reporter() {
        Reporter r;
        r.context = this;
        r.report = &FirstReport::record;
        return r;
    }
};

// A reported kind gives the more exact text; with no report, or a kind not listed here, only the
// result decides between damaged and unreadable.
std::string openFailureText(const FirstReport& first, OpenResult result) {
    if (!first.any) return result == OpenResult::damaged ? "its index is damaged" : "it cannot be read";
    switch (first.kind) {
    case ReportKind::archiveNotFound: return "it cannot be opened for reading";
    case ReportKind::notAnArchive: return "it is not an archive";
    case ReportKind::tooManyArchives: return "too many archives";
    case ReportKind::indexInflateFailed: return "its index does not inflate";
    case ReportKind::indexDamaged: return "its index is damaged";
    case ReportKind::journalRefused: return "an interrupted update's journal cannot be rolled back";
    case ReportKind::allocationFailed: return "out of memory for its index";
    default: return result == OpenResult::damaged ? "its index is damaged" : "it cannot be read";
    }
}

// An unreported failure arrives as archiveNotFound, the initial kind, and so falls to the default
// text.
std::string readFailureText(ReportKind kind) {
    switch (kind) {
    case ReportKind::entryOutsideArchive: return "its data lies beyond the end of the archive";
    case ReportKind::entryLengthsDamaged: return "its lengths cannot come from its stored bytes";
    case ReportKind::entryReadFailed: return "its stored bytes cannot be read";
    case ReportKind::lzssDecodeFailed: return "its LZSS data is broken";
    case ReportKind::inflateFailed: return "its data does not inflate";
    case ReportKind::allocationFailed: return "out of memory";
    default: return "it cannot be read";
    }
}

// One archive opened into the state: its index, and a file for reads whose
// identity is the one the index was read from (tried again when the archive
// changes meanwhile).
bool openOne(MountState& state, const std::string& path, std::string& error) {
    {
        // Three looks at the file bracket the opening: the path before the reader opens it, the
        // descriptor kept for reads, and the path once more. If a rename puts inode 11 in place of
        // inode 10 after the reader is done but before the descriptor is opened, before has 10 and
        // opened has 11, so index and data would come from different files and the opening is
        // rejected.
        FileIdentity before, opened, after;
        if (!identityOfPath(path, before)) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        FirstReport first;
        state.reader.setReporter(first.reporter());
        // The count before opening is the index the new archive gets in the reader, used below to
        // fetch its version.
        const int countBefore = state.reader.archiveCount();
        const OpenResult result = state.reader.open(path.c_str());
        // The reader outlives first, which is local to this call, so its pointer is taken out
        // again before any return.
        state.reader.setReporter(Reporter());
        if (result != OpenResult::opened) {
            error = path + ": " + openFailureText(first, result);
            return false;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool same = fd >= 0 && identityOfFile(fd, opened) && identityOfPath(path, after) && before == opened &&
                          opened == after;
        if (same) {
            ArchiveFile file;
            file.path = path;
            file.version = state.reader.archive(countBefore).version;
            file.fd = fd;
            file.identity = opened;
            // From here the state owns the descriptor, and its destructor closes it.
            state.files.push_back(file);
            return true;
        }
        if (fd >= 0) ::close(fd);
        // The archive changed while it was opened: open the whole set again.
        error.clear();
        return false;
    }
}

}  // namespace

// The source keeps the pointer, not the descriptor's value, so the int must live as long as the
// source is used.
ByteSource descriptorSource(const int* fd, uint64_t size) {
    ByteSource source;
    source.context = fd;
    source.size = size;
    source.readAt = [](const void* context, uint64_t position, void* buffer, size_t length) {
        const int descriptor = *static_cast<const int*>(context);
        auto* bytes = static_cast<uint8_t*>(buffer);
        while (length > 0) {
            const ssize_t got = pread(descriptor, bytes, length, static_cast<off_t>(position));
            if (got < 0 && errno == EINTR) continue;
            // Zero means the file ended before length bytes came, which fails the read like an
            // error does. A shorter read goes on: 60 of 100 bytes leave 40 to read at position +
            // 60.
            if (got <= 0) return false;
            bytes += got;
            length -= static_cast<size_t>(got);
            position += static_cast<uint64_t>(got);
        }
        return true;
    };
    return source;
}

bool identityOfPath(const std::string& path, FileIdentity& identity) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return false;
    identity = identityOf(status);
    return true;
}

bool identityOfFile(int fd, FileIdentity& identity) {
    struct stat status;
    if (::fstat(fd, &status) != 0) return false;
    identity = identityOf(status);
    return true;
}

MountState::~MountState() {
    // ArchiveFile is a plain copyable record that closes nothing itself. This also releases the
    // archives already opened when an attempt is given up halfway.
    for (const ArchiveFile& file : files) ::close(file.fd);
}

std::unique_ptr<MountState> openMountState(const std::vector<std::string>& paths, uint64_t generation,
                                           std::string& error) {
    // Twenty attempts with 50 ms after each give a changing archive about a second to settle,
    // besides the time the openings take.
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto state = std::make_unique<MountState>();
        state->generation = generation;
        bool opened = true;
        for (const std::string& path : paths) {
            struct stat status;
            // A path that stat cannot reach passes this test and is left to openOne, which reports
            // the system's reason.
            if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
                error = path + ": it is not a regular file";
                return nullptr;
            }
            // Archives enter state->files in the order of paths, and readWholeEntry relies on that
            // order when it indexes files by an entry's archiveIndex.
            if (!openOne(*state, path, error)) {
                opened = false;
                break;
            }
        }
        if (opened) {
            state->tree = std::make_unique<MountTree>(state->reader);
            return state;
        }
        // An empty error is openOne's sign that the archive changed underneath it, which is worth
        // another attempt; a text is final.
        if (!error.empty()) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = paths.empty() ? "no archive" : paths.front() + ": it keeps changing while it is opened";
    return nullptr;
}

// One archive that is missing or has a journal beside it makes the whole answer false, even if an
// earlier one was already found changed, so a new state is not built from a half-updated set.
bool archivesChanged(const MountState& state) {
    bool changed = false;
    for (const ArchiveFile& file : state.files) {
        FileIdentity now;
        if (!identityOfPath(file.path, now)) return false;  // gone for a moment (a rename): look again later
        if (::access(journalPathOf(file.path).c_str(), F_OK) == 0) return false;
        changed = changed || !(now == file.identity);
    }
    return changed;
}

ReadOutcome readWholeEntry(const MountState& state, const TableEntry& entry, InflatedBytes& bytes,
                           ReadFailure& failure) {
    const ArchiveFile& file = state.files[entry.archiveIndex];
    platform::ReadGate gate;
    gate.enter(file.path, false);  // a missing file (renamed over) has no gate to wait for
    FileIdentity now;
    // Checked after entering the gate and on the descriptor, not the path: a file renamed over the
    // archive leaves this one readable, while a write into it alters size or modification time and
    // gives changed. Neither bytes nor failure is touched then.
    if (!identityOfFile(file.fd, now) || !(now == file.identity)) return ReadOutcome::changed;
    auto inflated = std::make_shared<InflatedEntry>();
    std::vector<uint8_t> stored;
    FirstReport first;
    const ByteSource source = descriptorSource(&file.fd, file.identity.size);
    if (!readEntryFrom(source, file.version, entry, inflated->buffer, stored, first.reporter(), file.path.c_str())) {
        failure.archive = file.path;
        failure.entry = shownEntryName(entry.name);
        failure.cause = readFailureText(first.kind);
        return ReadOutcome::damaged;
    }
    // The caller's bytes are set only after the entry has been read whole, so a damaged entry
    // leaves them as they were.
    bytes = std::move(inflated);
    return ReadOutcome::read;
}

std::string shownEntryName(const char* stored) {
    std::vector<std::string_view> components;
    std::string shown;
    // A name that does not split into safe components is shown as one single component instead of
    // a path.
    if (!safeComponents(stored, true, components)) return shownComponent(stored);
    for (const std::string_view component : components) {
        if (!shown.empty()) shown += '/';
        shown += shownComponent(std::string(component));
    }
    return shown;
}

}  // namespace varnol::mount
