// A file rewritten whole without ever being left half-written: the new
// contents go to a temporary file beside the one the path finally names
// (through symbolic links, so a link stays a link and the rename never
// crosses file systems), written at positions like any platform::File. Only
// commit puts it in the old file's place, in one rename, once everything has
// reached the disk; until then, and after any failure, the old file is as it
// was. The new file keeps the old one's permissions (on Windows its hidden,
// system and archive attributes; on POSIX its owner and group too, where the
// system lets us give them, and its set-user-ID and set-group-ID bits with
// them).
//
// The temporary file is named after the file it replaces:
// replacementPrefix(name) and six letters or digits, so that the next updater
// of that file recognises one that a killed program left behind
// (removeLeftoverReplacements). While it exists, an interrupt of the program
// removes it (platform/interrupt_cleanup.h).
//
// A file that must not be written is refused at begin (EACCES): one the user
// may not write, one whose permissions give its owner no write access (even
// for an administrator, whom the system would let write it), one with the
// read-only attribute on Windows.
//
// The writes, the flush and the close of the temporary file and the final
// rename count as write-type operations for platform/file.h's fault
// injection.
#pragma once

#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/file_lock.h"

namespace varnol::platform {

class ReplacementFile {
public:
    ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // A replacement still open is abandoned.
    ~ReplacementFile();

    // Creates the empty temporary file for the file at path (which need not
    // exist yet). False, with lastError() set, when it cannot be made or the
    // file at path must not be written.
    bool begin(const std::string& path);

    // The temporary file, open for writing (and reading back) between begin
    // and commit.
    File& file() { return file_; }

    // Makes the temporary file durable, closes it and renames it over the
    // file at path. False, with lastError() set and the temporary file
    // removed, when any step fails: the file at path is then unchanged.
    // heldLock, when given, is the caller's lock on the file
    // (platform/file_lock.h); it stays held through the rename.
    bool commit(FileLock* heldLock = nullptr);

    // Closes and removes the temporary file; the file at path stays as it was.
    void abandon();

    bool isOpen() const { return open_; }
    // The system's error number (an errno value) of the last failure.
    int lastError() const { return error_; }

private:
    struct Names;  // the target and the temporary file, in the system's form

    // The first step of commit on every system: the temporary file made
    // durable and closed. False, with error_ set, when either fails.
    bool closeTemporary();

    File file_;
    std::unique_ptr<Names> names_;
    int interruptTicket_ = -1;  // platform/interrupt_cleanup.h
    bool open_ = false;
    int error_ = 0;
};

// The start of the name of every temporary file that replaces the file
// named fileName (its last component): "." and the name and ".replace-"; for
// a name longer than 200 bytes, its first 100 bytes and a hash of the whole
// name in its place, so that the temporary name stays within the limits of
// the file systems.
std::string replacementPrefix(const std::string& fileName);

// True when candidate (a name in the same directory) is the temporary file of
// a replacement of fileName: its prefix and six letters or digits.
bool isReplacementOf(const std::string& candidate, const std::string& fileName);

// Removes the temporary files that replacements of the file at path (through
// symbolic links) left beside it when their program was killed. Only the
// holder of the file's lock may call it: another holder could be writing one.
void removeLeftoverReplacements(const std::string& path);

// ---- for tests ----
// hook, when not null, runs at the start of every commit, with the temporary
// file written and still open (a test holds the program there to interrupt
// it).
void setCommitHook(void (*hook)());

}  // namespace varnol::platform
