// How the archive library tells its caller what happened. The library never
// prints: it hands each event to the reporter, and the program decides what
// to do with it (varnol's console turns events into its messages; a dialog
// would show them in a message box or a status line).
//
// The reporter is a plain record of three function pointers that share one
// context pointer, rather than a class with virtual methods: a caller fills
// in only what it needs (each pointer may be null), copying it is free, it
// crosses no ownership line (the context stays the caller's), and it fits the
// plain records and free functions the rest of the code is made of. Calls
// come from the thread that called into the library, in the order the events
// happen; the Report and every text it points to live only for the call.
#pragma once

#include <cstdint>

namespace varnol {

enum class ReportKind {
    // ---- opening an archive ----
    archiveNotFound,     // file, error: cannot be opened for reading (or is a directory)
    archiveBusy,         // file: another updater holds its lock; it is not opened for update
    notAnArchive,        // file: neither the archive magic nor the trailer tag
    tooManyArchives,     // file: the set holds the most archives it can
    indexNameTooLong,    // file, entry: an index name of 111 bytes or more; count: the field size (112)
    indexDamaged,        // file: the index walk stopped; count: the 1-based record where it stopped
    trailerNameTooLong,  // file, entry: a PAK name that does not fit the table; it is left out;
                         // count: the longest name kept (110)
    indexInflateFailed,  // file: the version-2 index does not inflate; count: the bytes of it
                         // that the file lacks (0: it is whole but damaged)
    allocationFailed,    // file (and entry when reading one): see site; count: the bytes asked for
    // ---- reading an entry ----
    entryOutsideArchive,  // file, entry: its stored bytes lie beyond the end of its archive
    entryLengthsDamaged,  // file, entry: its lengths cannot come from its stored bytes;
                          // count: the real length, limit: the stored length
    entryReadFailed,      // file, entry, error
    lzssDecodeFailed,     // entry; count: bytes produced, limit: the real length
    inflateFailed,        // entry; error: zlib's result
    // ---- writing a new archive ----
    outputWriteFailed,    // file, error
    entryCompressFailed,  // entry (file: the archive being updated, when updating)
    archiveTooLarge,      // entry, file: the archive would grow beyond 4 GiB
    entryNameShortened,   // entry: longer than readers take; stored cut to 110 bytes
    indexCompressFailed,  // file
    // ---- updating an archive in place ----
    updateOpenFailed,   // file, error: nothing is changed
    updateWriteFailed,  // file, error
    updateReadFailed,   // file, error (0: the file is too short): reading its header
    // For the journal's kinds, detail is the journal's name (beside the real
    // file, through symbolic links).
    updateLeftInvalid,      // file: stopped after its first change, and its journal could not put it
                            // back (the journal is kept for the next run)
    updateRolledBack,       // file: stopped after its first change; its journal put it back as it was
    journalCreateFailed,    // file (the archive), error: its journal cannot be created; nothing is changed
    journalRolledBack,      // file: a journal left by an interrupted update put the archive back
    journalRefused,         // file, error: a journal lies beside it but cannot be rolled back; it is not
                            // read
    journalMismatch,        // file: the journal beside it belongs to another file or another state of
                            // it; nothing is changed and the archive is not read
    indexBeyondLimit,       // file: the index would lie beyond 4 GiB
    noTargetArchive,        // file (the patch): no archive is open to take it
    tooManyTargets,         // file (the patch); count: the archives open
    targetIndexDamaged,     // file: its index could not be read whole, so it is not rewritten
    targetEntryOutside,     // file, entry: the entry overlaps the index or lies beyond the end;
                            // the archive is not updated
    removalTargetNotAlone,  // file: entry removal needs a set of exactly one archive
    entryRemoved,           // entry: removed from the archive (after the file was committed)
    // ---- repacking an archive ----
    repackUnsupported,  // file: not a GRF/GPF archive with a version-1 or version-2 index
    repackRefused,      // file: damaged entries (count) or a damaged index (limit 1); nothing is changed
    repackFailed,       // file, error (0: the archive changed while it was read); nothing is changed
    // ---- checking archives ----
    entryDamaged,  // file, entry: it cannot be read; cause: what its read reported, with
                   // that report's error, count and limit
    // ---- extracting entries ----
    // For the failures, count 1 says that this is the first failure with that
    // error in the run: its cause is worth telling once.
    extractStarting,          // entry (when a filter chose it), else count: its number, limit: the entries
    extractDirectoryEntry,    // count: the number of a directory entry, which has no file
    extractNameClimbs,        // entry: a ".." component would climb out of the output folder; not extracted
    extractNoFileName,        // entry: its name ends in a folder, so it has no file; not extracted
    extractNameNotConverted,  // entry: a component that does not convert to Unicode; its bytes are used
    extractFolderIsLink,      // entry, detail: its folders so far (EUC-KR, as in the name), the last of
                              // them a symbolic link; not extracted
    extractFolderFailed,      // entry: the folder's component, file: where it goes, error; count: see above
    extractFileKept,          // entry: the output name, file: its path: it exists and is not replaced
    extractCreateFailed,      // entry: the output name, file: its path, error; count: see above
    extractWriteFailed,       // entry: the output name, file: its path, error; count: see above
};

// Where an allocation failed (ReportKind::allocationFailed).
enum class AllocationSite {
    entryTable,
    trailerIndex,
    version1Index,
    version2Index,
    entryData,
    archiveCheck,  // file: the lists for checking an archive's entries (count: the bytes asked for)
};

struct Report {
    ReportKind kind = ReportKind::archiveNotFound;
    const char* file = nullptr;   // the archive or file concerned
    const char* entry = nullptr;  // an entry name: EUC-KR bytes, NUL-terminated
    int error = 0;                // the system's error number, or zlib's result
    uint64_t count = 0;           // a number whose meaning the kind gives
    uint64_t limit = 0;           // a second number, likewise
    AllocationSite site = AllocationSite::entryTable;
    ReportKind cause = ReportKind::archiveNotFound;  // entryDamaged: why
    const char* detail = nullptr;                    // a text the kind names (the journal kinds: the journal)
};

struct Reporter {
    void* context = nullptr;
    // One event.
    void (*report)(void* context, const Report& report) = nullptr;
    // Long work (a merge, a removal, a repack, a check) is done up to done of
    // total steps, and bytesDone of bytesTotal bytes (both 0 when the work
    // does not count bytes).
    void (*progress)(void* context, uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal) = nullptr;
    // Asked between steps of long work; true stops it as soon as the archive
    // can be left valid.
    bool (*cancelled)(void* context) = nullptr;
    // Asked between two writes of an in-place update: true stops it at once
    // and puts the archive back as it was (the program was interrupted).
    bool (*interrupted)(void* context) = nullptr;
};

inline void report(const Reporter& reporter, const Report& event) {
    if (reporter.report != nullptr) reporter.report(reporter.context, event);
}

// The typed helpers below build the usual reports; a report of another
// shape is a Report filled in and handed to report().

// A report about one archive or file: its kind, its path and, where the
// kind has one, the system's error number.
inline void reportArchive(const Reporter& reporter, ReportKind kind, const char* file, int error = 0) {
    Report event;
    event.kind = kind;
    event.file = file;
    event.error = error;
    report(reporter, event);
}

// A report about one archive with the numbers its kind gives meaning to
// (a record, a count of entries or archives).
inline void reportArchiveCount(const Reporter& reporter, ReportKind kind, const char* file, uint64_t count,
                               uint64_t limit = 0) {
    Report event;
    event.kind = kind;
    event.file = file;
    event.count = count;
    event.limit = limit;
    report(reporter, event);
}

// A report about one entry (file: its archive, or null where the kind names
// none) with the numbers its kind gives meaning to.
inline void reportEntry(const Reporter& reporter, ReportKind kind, const char* file, const char* entry,
                        uint64_t count = 0, uint64_t limit = 0) {
    Report event;
    event.kind = kind;
    event.file = file;
    event.entry = entry;
    event.count = count;
    event.limit = limit;
    report(reporter, event);
}

// A report about one entry with an error number (the system's, or zlib's
// result).
inline void reportEntryError(const Reporter& reporter, ReportKind kind, const char* file, const char* entry,
                             int error) {
    Report event;
    event.kind = kind;
    event.file = file;
    event.entry = entry;
    event.error = error;
    report(reporter, event);
}

// An allocation of bytes that failed at site, for file (and entry, when
// reading one).
inline void reportAllocationFailed(const Reporter& reporter, AllocationSite site, const char* file, uint64_t bytes,
                                   const char* entry = nullptr) {
    Report event;
    event.kind = ReportKind::allocationFailed;
    event.site = site;
    event.file = file;
    event.entry = entry;
    event.count = bytes;
    report(reporter, event);
}

// What a check found about an entry that cannot be read: the kind its read
// reported (cause) with that report's error, count and limit.
inline void reportEntryDamaged(const Reporter& reporter, const char* file, const char* entry, ReportKind cause,
                               int error, uint64_t count, uint64_t limit) {
    Report event;
    event.kind = ReportKind::entryDamaged;
    event.file = file;
    event.entry = entry;
    event.cause = cause;
    event.error = error;
    event.count = count;
    event.limit = limit;
    report(reporter, event);
}

inline void reportProgress(const Reporter& reporter, uint64_t done, uint64_t total, uint64_t bytesDone = 0,
                           uint64_t bytesTotal = 0) {
    if (reporter.progress != nullptr) reporter.progress(reporter.context, done, total, bytesDone, bytesTotal);
}

inline bool cancelRequested(const Reporter& reporter) {
    return reporter.cancelled != nullptr && reporter.cancelled(reporter.context);
}

inline bool interruptRequested(const Reporter& reporter) {
    return reporter.interrupted != nullptr && reporter.interrupted(reporter.context);
}

}  // namespace varnol
