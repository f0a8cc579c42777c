// Writing new archives and changing archives in place.
#include <memory>
#include <string>

#include "archive/archive_check.h"
#include "archive/archive_repack.h"
#include "archive/entry_removal.h"
#include "archive/patch_merge.h"
#include "lib/include/varnol.h"
#include "lib/library_handles.h"
#include "platform/file_create.h"
#include "platform/file_system.h"

namespace varnol {

namespace {

// Maps anything but 1 to 0x200, so the caller has to rule out other numbers first, as
// varnol_writer_create does.
uint16_t headerVersion(int indexVersion) { return indexVersion == 1 ? 0x103 : 0x200; }

varnol_status repackStatus(const RepackSummary& summary, const LibraryReporter& messages) {
    switch (summary.outcome) {
    // A repack that finished can still have lost something: either a dropped entry or a cut index
    // is enough for the partial status, even when the other did not happen.
    case RepackOutcome::repacked: return summary.dropped > 0 || summary.indexCut ? VARNOL_ERROR_PARTIAL : VARNOL_OK;
    case RepackOutcome::refused: return VARNOL_ERROR_REFUSED;
    case RepackOutcome::unsupported: return VARNOL_ERROR_UNSUPPORTED;
    case RepackOutcome::notOpened: return messages.lastReportStatus(VARNOL_ERROR_NOT_FOUND);
    case RepackOutcome::busy: return VARNOL_ERROR_BUSY;
    case RepackOutcome::unreadable: return VARNOL_ERROR_DAMAGED;
    case RepackOutcome::failed: return VARNOL_ERROR_IO;
    }
    // Only an outcome outside the cases above gets here; it counts as a failure.
    return VARNOL_ERROR_IO;
}

// Opens the one archive an update changes, locked against other updaters.
varnol_status openTarget(ArchiveSet& target, LibraryReporter& messages, const char* path) {
    // A damaged index is singled out before statusOf sees it. Calls that only read, such as
    // varnol_verify, go on with such an archive; an update must stop here.
    const OpenResult opened = target.openArchiveForUpdate(path);
    if (opened == OpenResult::damaged) return VARNOL_ERROR_DAMAGED;  // its index is never rewritten
    return messages.statusOf(opened);
}

}  // namespace

}  // namespace varnol

using namespace varnol;

extern "C" {

varnol_status varnol_writer_create(const char* path, int version, const varnol_callbacks* callbacks,
                                   varnol_writer** writer) {
    // Checked on its own because the next line writes through it. From then on the caller finds
    // null in *writer after every failure.
    if (writer == nullptr) return VARNOL_ERROR_ARGUMENT;
    *writer = nullptr;
    if (path == nullptr || (version != 1 && version != 2)) return VARNOL_ERROR_ARGUMENT;
    return guarded([&] {
        // The unique_ptr owns the writer until release hands it to the caller, so a failed create
        // frees it on return. A handle given out must end in either varnol_writer_finish or
        // varnol_writer_discard.
        auto made = std::make_unique<varnol_writer>(callbacks);
        made->path = path;
        if (!made->writer.create(path, headerVersion(version))) {
            made->messages.message("can not create " + made->path + ".");
            return VARNOL_ERROR_IO;
        }
        *writer = made.release();
        return VARNOL_OK;
    });
}

varnol_status varnol_writer_add(varnol_writer* writer, const char* name, const void* data, size_t length) {
    // Null data is accepted together with length 0, which adds an empty file.
    if (writer == nullptr || name == nullptr || (data == nullptr && length != 0)) return VARNOL_ERROR_ARGUMENT;
    // The length is narrowed to 32 bits below. Without this check a length of 4294967296 would be
    // passed on as 0.
    if (name[0] == '\0' || length > UINT32_MAX) return VARNOL_ERROR_ARGUMENT;
    return guarded([&] {
        if (writer->writer.addFile(name, static_cast<const uint8_t*>(data), static_cast<uint32_t>(length))) {
            return VARNOL_OK;
        }
        return writer->messages.lastReportStatus(VARNOL_ERROR_IO);
    });
}

varnol_status varnol_writer_finish(varnol_writer* writer) {
    if (writer == nullptr) return VARNOL_ERROR_ARGUMENT;
    // Ownership is taken before anything can fail, so the writer is freed whether finishing works
    // or not. The caller must not use the handle again, nor pass it to varnol_writer_discard.
    std::unique_ptr<varnol_writer> owned(writer);
    return guarded([&] {
        if (owned->writer.finish()) return VARNOL_OK;
        // An archive that could not be completed is not left half made.
        const varnol_status status = owned->messages.lastReportStatus(VARNOL_ERROR_IO);
        // The status and the path are copied out first because both come from the object that
        // reset destroys. Destroying it before the removal closes the file, which Windows would
        // otherwise usually refuse to delete.
        const std::string path = owned->path;
        owned.reset();
        platform::removeRegularFile(path);
        return status;
    });
}

void varnol_writer_discard(varnol_writer* writer) {
    if (writer == nullptr) return;
    // Copied because the path belongs to the writer deleted on the next line.
    const std::string path = writer->path;
    delete writer;  // closes the file
    platform::removeRegularFile(path);  // never a device or a link given as the path
}

varnol_status varnol_merge(const char* patch, const char* target, const varnol_callbacks* callbacks) {
    if (patch == nullptr || target == nullptr) return VARNOL_ERROR_ARGUMENT;
    return guarded([&] {
        // Declared before the archive that is given its reporter, so it is destroyed after it. The
        // other calls here keep the same order.
        LibraryReporter messages(callbacks);
        ArchiveSet archive(messages.reporter());
        // The target is opened and locked before the patch is touched; if that fails, mergePatch
        // is not called.
        const varnol_status opened = openTarget(archive, messages, target);
        if (opened != VARNOL_OK) return opened;
        const UpdateResult result =
            mergePatch(archive.reader(), patch, messages.reporter(), MergeCancel::rollBack);
        return messages.statusOf(result);
    });
}

varnol_status varnol_subtract(const char* target, const char* other, int mode, const varnol_callbacks* callbacks,
                              varnol_u64* removed) {
    // Set before the argument checks, so each early return leaves a count of 0 rather than an old
    // value.
    if (removed != nullptr) *removed = 0;
    if (target == nullptr || other == nullptr || (mode != 1 && mode != 2)) return VARNOL_ERROR_ARGUMENT;
    return guarded([&] {
        LibraryReporter messages(callbacks);
        ArchiveSet others(messages.reporter());
        const OpenResult otherOpened = others.openArchive(other);
        // The archive to subtract is only read, so a damaged index is accepted here, while
        // openTarget refuses one in the target. Opening it first also means that a missing file
        // ends the call before the target is locked.
        if (otherOpened != OpenResult::opened && otherOpened != OpenResult::damaged) {
            return messages.statusOf(otherOpened);
        }
        ArchiveSet base(messages.reporter());
        const varnol_status opened = openTarget(base, messages, target);
        if (opened != VARNOL_OK) return opened;
        // An empty target has nothing to remove, so this is a success with the count still 0.
        if (base.entryCount() == 0) return VARNOL_OK;
        const UpdateResult result = base.removeEntries(others, mode);
        // The count comes from the entryRemoved reports gathered in messages, not from
        // removeEntries itself. It is stored before the result is looked at, so the caller gets it
        // with a failure status too.
        if (removed != nullptr) *removed = messages.count(ReportKind::entryRemoved);
        return messages.statusOf(result);
    });
}

varnol_status varnol_repack(const char* path, int drop_damaged, const varnol_callbacks* callbacks) {
    if (path == nullptr) return VARNOL_ERROR_ARGUMENT;
    return guarded([&] {
        LibraryReporter messages(callbacks);
        // An archive an interrupted update left is put back from its journal
        // first, as opening it does; the repack would copy it half made.
        if (platform::nameExists(std::string(path) + "-journal")) {
            // The inner scope closes this reader before repackArchive opens the same path. Its
            // result is not used: the status comes from the repack alone.
            ArchiveReader settle(messages.reporter());
            settle.open(path);
        }
        RepackOptions options;
        options.dropDamaged = drop_damaged != 0;
        return repackStatus(repackArchive(path, options, messages.reporter()), messages);
    });
}

varnol_status varnol_verify(const char* const* paths, size_t count, const varnol_callbacks* callbacks,
                            varnol_u64* damaged) {
    if (damaged != nullptr) *damaged = 0;
    if (paths == nullptr || count == 0) return VARNOL_ERROR_ARGUMENT;
    return guarded([&] {
        LibraryReporter messages(callbacks);
        ArchiveSet archives(messages.reporter());
        bool indexDamaged = false;
        for (size_t i = 0; i < count; ++i) {
            // Paths are checked as they are reached, so a null in the middle ends the call after
            // the earlier archives were opened, with nothing checked yet.
            if (paths[i] == nullptr) return VARNOL_ERROR_ARGUMENT;
            const OpenResult opened = archives.openArchive(paths[i]);
            // A damaged index is remembered instead of ending the call, so the remaining archives
            // are still opened and checked.
            if (opened == OpenResult::damaged) indexDamaged = true;
            else if (opened != OpenResult::opened) return messages.statusOf(opened);
        }
        uint64_t bad = 0;
        for (const ArchiveCheck& check : checkArchives(archives.reader(), 1, messages.reporter())) {
            // Adds up over the archives: 0, 2 and 1 damaged give 3. The sum is stored only after
            // the loop, so running out of memory leaves the caller's count at 0.
            bad += check.damaged;
            if (check.outOfMemory) return VARNOL_ERROR_NO_MEMORY;
        }
        if (damaged != nullptr) *damaged = bad;
        // A damaged index alone is enough for the damaged status, even when the count is 0.
        return bad > 0 || indexDamaged ? VARNOL_ERROR_DAMAGED : VARNOL_OK;
    });
}

}  // extern "C"
