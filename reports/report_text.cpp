/*
 * Turns a Report into text: formatReport gives the main message, and explainReport a second one on
 * the cause for the few kinds that have more to tell. Both return the text without printing it,
 * and an empty string means there is nothing to say. What count, limit, error and detail mean
 * depends on the kind, so each case reads them in its own way. The helpers above them word system
 * errors, journal names and damage, and null file, entry and detail pointers are replaced before
 * they reach a format.
 */
#include "reports/report_text.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "common/text_format.h"

namespace varnol {

namespace {

// formatReport words entryData and archiveCheck itself, so from there only the index and table
// sites arrive. The return after the switch covers a value outside the enumeration.
const char* allocationPlace(AllocationSite site) {
    switch (site) {
    case AllocationSite::entryTable: return "entry table";
    case AllocationSite::trailerIndex: return "trailer index";
    case AllocationSite::version1Index: return "version 1 index";
    case AllocationSite::version2Index: return "version 2 index";
    case AllocationSite::entryData: return "reading";
    case AllocationSite::archiveCheck: return "checking";
    }
    return "";
}

// strerror may reuse its buffer on the next call, so the result has to be copied into a string at
// once, as the callers here do.
const char* errorText(int error) { return std::strerror(error); }

// Why a file cannot be opened for reading, in the same words on every system.
const char* openFailure(int error) {
    switch (error) {
    case ENOENT: return "there is no such file";
    case EISDIR: return "it is a directory";
    // EINVAL stands for a file of the wrong type here; the system's own text would speak of an
    // invalid argument.
    case EINVAL: return "it is not a regular file (a pipe, a device or a socket)";
    default: return errorText(error);
    }
}

// The journal a report names: beside the real file when the update gave it.
std::string journalName(const Report& r) {
    // Without a detail the name is built from the file: "data.grf" gives "data.grf-journal". It is
    // returned as a string, so a caller's c_str() holds only until the end of that statement.
    if (r.detail != nullptr) return r.detail;
    return std::string(r.file != nullptr ? r.file : "") + "-journal";
}

// Why an entry cannot be read, from what its read reported.
std::string damageText(const Report& r) {
    // The cause is itself a ReportKind, and it decides how count, limit and error are read. With
    // lzssDecodeFailed, count 900 and limit 1000 give "its LZSS data gives 900 of 1000 bytes".
    switch (r.cause) {
    case ReportKind::entryOutsideArchive: return "its stored bytes lie beyond the end of the archive";
    case ReportKind::entryLengthsDamaged:
        return formatText("%" PRIu64 " bytes can not come from %" PRIu64 " stored bytes", r.count, r.limit);
    case ReportKind::lzssDecodeFailed:
        return formatText("its LZSS data gives %" PRIu64 " of %" PRIu64 " bytes", r.count, r.limit);
    case ReportKind::inflateFailed: return formatText("it does not inflate (Zret = %d)", r.error);
    case ReportKind::allocationFailed: return formatText("no memory for its %" PRIu64 " bytes", r.count);
    case ReportKind::entryReadFailed:
        // An error of 0 means that the system reported no failure and the data simply ended early.
        return formatText("it can not be read (%s)", r.error != 0 ? errorText(r.error) : "the file is shorter");
    default: return "it can not be read";
    }
}

}  // namespace

// `show` converts an entry name, stored as EUC-KR, for display; when it is null the bytes go out
// unchanged. File names do not pass through it.
std::string formatReport(const Report& r, std::string (*show)(const char* eucKr)) {
    const std::string entry =
        r.entry == nullptr ? std::string() : (show != nullptr ? show(r.entry) : std::string(r.entry));
    // `name` points into `entry`, so that string has to live as long as the switch below uses it.
    const char* name = entry.c_str();
    const char* file = r.file != nullptr ? r.file : "";
    const char* detail = r.detail != nullptr ? r.detail : "";
    switch (r.kind) {
    case ReportKind::archiveNotFound: return formatText("file %s not found.\n", file);
    case ReportKind::archiveBusy:
        return formatText("%s is busy: another program is updating it. Nothing is changed.\n", file);
    case ReportKind::notAnArchive: return "file is not .grf file.\n";
    case ReportKind::tooManyArchives: return formatText("too many archives. %s is not opened.\n", file);
    case ReportKind::indexNameTooLong:
        // Here count carries the length limit that the name exceeds, not the length of the name.
        // The cast matches %d.
        return formatText("grf entry filename too long. strlen(\"%s\") > %d\n", name, static_cast<int>(r.count));
    case ReportKind::indexDamaged:
        return formatText("index of %s is damaged at record %" PRIu64 ". The rest of the index is ignored.\n", file,
                          r.count);
    case ReportKind::trailerNameTooLong:
        return formatText("entry filename too long, skipped. strlen(\"%s\") > %d\n", name, static_cast<int>(r.count));
    case ReportKind::indexInflateFailed: return "index uncompress failed.\n";
    case ReportKind::allocationFailed:
        // These two sites have their own sentences because they name the entry and its size, or
        // the file; the other sites are told by place alone.
        if (r.site == AllocationSite::entryData) {
            return formatText("can not memory allocate. At reading %s (%" PRIu64 " bytes)\n", name, r.count);
        }
        if (r.site == AllocationSite::archiveCheck) {
            return formatText("can not memory allocate. At checking %s: it is not checked.\n", file);
        }
        return formatText("can not memory allocate. At %s\n", allocationPlace(r.site));
    case ReportKind::entryOutsideArchive: return formatText("entry %s lies outside its archive %s.\n", name, file);
    case ReportKind::entryLengthsDamaged:
        // count is the size the entry claims and limit its stored size: 5000 and 3 read as "5000
        // bytes can not come from 3 stored bytes".
        return formatText("entry %s is damaged: %" PRIu64 " bytes can not come from %" PRIu64 " stored bytes.\n", name,
                          r.count, r.limit);
    case ReportKind::entryReadFailed: return formatText("can not read %s from %s.\n", name, file);
    case ReportKind::lzssDecodeFailed:
        return formatText("lzss decode error. file %s, %" PRIu64 " of %" PRIu64 " bytes\n", name, r.count, r.limit);
    case ReportKind::inflateFailed: return formatText("uncompress error. file %s, Zret = %d\n", name, r.error);
    case ReportKind::outputWriteFailed: return formatText("can not write %s.\n", file);
    case ReportKind::entryCompressFailed:
        // The archive is named only when the report has one; otherwise the shorter sentence avoids
        // an empty name.
        if (r.file != nullptr) return formatText("can not compress %s for %s.\n", name, file);
        return formatText("can not compress %s.\n", name);
    case ReportKind::archiveTooLarge: return formatText("can not add %s: %s would grow beyond 4 GiB.\n", name, file);
    case ReportKind::entryNameShortened:
        return formatText("WARNING: Filename %s is long. Change ENTRY_FILENAME_LEN\n", name);
    case ReportKind::indexCompressFailed: return formatText("can not compress the index of %s.\n", file);
    case ReportKind::updateOpenFailed:
        return formatText("can not open %s for update: %s. Nothing is changed.\n", file, errorText(r.error));
    case ReportKind::updateWriteFailed: return formatText("can not write %s: %s.\n", file, errorText(r.error));
    case ReportKind::updateReadFailed:
        // An error of 0 stands for a short read, for which strerror would have no useful words.
        return formatText("can not read the header of %s: %s.\n", file,
                          r.error != 0 ? errorText(r.error) : "the file is too short");
    case ReportKind::updateLeftInvalid:
        // The temporary from journalName lives until the whole return expression is done, so its
        // c_str() is valid while the text is formatted.
        return formatText(
            "%s may no longer be a valid archive: the update stopped and could not be undone; the next "
            "run puts it back from %s.\n",
            file, journalName(r).c_str());
    case ReportKind::updateRolledBack:
        return formatText("%s is as it was before: the update stopped and what it had written was put back.\n", file);
    case ReportKind::journalCreateFailed:
        return formatText("can not create the journal %s: %s. Nothing is changed.\n", journalName(r).c_str(),
                          errorText(r.error));
    case ReportKind::journalRolledBack:
        return formatText("%s is put back as it was before an interrupted update.\n", file);
    case ReportKind::journalRefused:
        return formatText("%s was left by an interrupted update and can not be put back from %s: %s.\n", file,
                          journalName(r).c_str(), errorText(r.error));
    case ReportKind::journalMismatch:
        return formatText(
            "can not put back %s: it belongs to another file or another state of %s. Nothing is "
            "changed.\n",
            journalName(r).c_str(), file);
    case ReportKind::indexBeyondLimit:
        return formatText("can not write the index of %s: it would lie beyond 4 GiB.\n", file);
    case ReportKind::noTargetArchive: return formatText("can not merge %s: no archive to patch is open.\n", file);
    case ReportKind::tooManyTargets:
        // count is the number of open archives.
        return formatText("can not merge %s: a patch goes into exactly one archive, but %" PRIu64
                          " are open. Nothing is changed.\n",
                          file, r.count);
    case ReportKind::targetIndexDamaged:
        return formatText("the index of %s is damaged: it is not rewritten. Nothing is changed.\n", file);
    case ReportKind::targetEntryOutside:
        return formatText(
            "%s can not be updated: entry %s overlaps its index or lies beyond its end. Nothing is "
            "changed.\n",
            file, name);
    case ReportKind::removalTargetNotAlone:
        return formatText(
            "can not remove entries from %s: it must be the only archive of its set. Nothing is changed.\n", file);
    case ReportKind::entryRemoved: return formatText("%s is deleted.\n", name);
    case ReportKind::repackUnsupported:
        return formatText("can not repack %s: only GRF and GPF archives with a version 1 or 2 index are rewritten.\n",
                          file);
    case ReportKind::repackRefused:
        // limit serves as a flag here, not as a size: non-zero means the index itself is damaged.
        // Otherwise count tells how many entries are, as in "1 damaged entry" or "3 damaged
        // entries".
        if (r.limit != 0) {
            return formatText(
                "%s is not repacked: its index is damaged. Nothing is changed; -D drops what can not be "
                "read.\n",
                file);
        }
        return formatText("%s is not repacked: %" PRIu64 " damaged %s. Nothing is changed; -D drops them.\n", file,
                          r.count, r.count == 1 ? "entry" : "entries");
    case ReportKind::repackFailed:
        // Without a system error, the failure is put down to the archive having changed during the
        // read.
        return formatText("can not repack %s: %s. The archive is unchanged.\n", file,
                          r.error != 0 ? errorText(r.error) : "it changed while it was read");
    // damageText reads the same report again, so count, limit and error must fit r.cause rather
    // than r.kind.
    case ReportKind::entryDamaged: return formatText("%s: %s is damaged: %s.\n", file, name, damageText(r).c_str());
    case ReportKind::extractStarting:
        // One kind serves two messages: with an entry it names it, without one it shows progress,
        // so count 3 and limit 120 give "Now extract 3/120".
        if (r.entry != nullptr) return formatText("Now extract %s\n", name);
        return formatText("Now extract %d/%d\n", static_cast<int>(r.count), static_cast<int>(r.limit));
    case ReportKind::extractDirectoryEntry: return formatText("No.%d is directory\n", static_cast<int>(r.count));
    case ReportKind::extractNameClimbs:
        return formatText("%s is not extracted: its name climbs out of the output directory.\n", name);
    case ReportKind::extractNoFileName: return formatText("can not create %s.\n", name);
    case ReportKind::extractNameNotConverted: return formatText("can not convert %s to UTF16\n", name);
    case ReportKind::extractFolderIsLink: {
        // The directory comes from detail and is converted like the entry name, so both appear in
        // one encoding. detail is never null at this point, so `show` gets a valid string.
        const std::string folders = show != nullptr ? show(detail) : std::string(detail);
        return formatText("%s is not extracted: its directory %s is a symbolic link.\n", name, folders.c_str());
    }
    // This and the create and write failures below name only the entry; the system's reason comes
    // from explainReport.
    case ReportKind::extractFolderFailed: return formatText("can not create directory %s.\n", name);
    case ReportKind::extractFileKept: return formatText("%s is exist.\n", name);
    case ReportKind::extractCreateFailed: return formatText("can not create %s.\n", name);
    case ReportKind::extractWriteFailed: return formatText("can not write %s.\n", name);
    }
    // A kind without a case above gives an empty string.
    return std::string();
}

// With error 0 and "varnol: can not write out", the text starts "varnol: can not write out: the
// system gives no reason."
std::string failureCause(int error, const std::string& what) {
    return what + ": " + (error != 0 ? errorText(error) : "the system gives no reason") +
           ". (Said once for every entry that fails so.)\n";
}

// Adds to the message of formatReport and does not replace it. It names only the file, never the
// entry, and so needs no conversion function.
std::string explainReport(const Report& r) {
    const char* file = r.file != nullptr ? r.file : "";
    switch (r.kind) {
    case ReportKind::extractFileKept:
        return formatText("varnol: %s is kept: it exists, and -f would overwrite it.\n", file);
    // The cause of a failure only with the first failure of its kind.
    case ReportKind::extractFolderFailed:
        // count works as a mark here: 0 means the cause was already given and nothing is added.
        // The create and write cases follow the same rule.
        if (r.count == 0) return std::string();
        return failureCause(r.error, std::string("varnol: can not create directories in ") + file);
    case ReportKind::extractCreateFailed:
        if (r.count == 0) return std::string();
        return failureCause(r.error, std::string("varnol: can not create ") + file);
    case ReportKind::extractWriteFailed:
        if (r.count == 0) return std::string();
        return failureCause(r.error, std::string("varnol: can not write ") + file);
    case ReportKind::archiveNotFound:
        if (r.error == 0) return std::string();  // no cause is known
        return formatText("varnol: %s can not be read: %s.\n", file, openFailure(r.error));
    case ReportKind::notAnArchive:
        return formatText("varnol: %s is not an archive: it has neither an archive header nor a trailer index.\n",
                          file);
    case ReportKind::indexInflateFailed:
        // count is the number of index bytes the file lacks. 0 means that the index is complete,
        // so its content must be at fault and not its length.
        if (r.count != 0) {
            return formatText("varnol: the index of %s is cut short: the file lacks %" PRIu64 " of its bytes.\n", file,
                              r.count);
        }
        return formatText("varnol: the index of %s is damaged: its bytes are all there but do not inflate.\n", file);
    // For the other kinds the main message already says everything.
    default: return std::string();
    }
}

}  // namespace varnol
