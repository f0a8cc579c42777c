// Files as the rest of the code sees them: opened by name, then read and
// written at explicit positions, with no shared file position and no buffer
// in between. Every operation answers true or false; the system's error
// number of the last failure stays with the file for messages.
//
// Names are byte strings. On POSIX the file system takes them as they are;
// an implementation for another system decides how it turns them into its own
// names (a Windows one reads them as UTF-8 and uses the wide-character calls).
//
// A test can make the Nth write-type operation fail (see injectWriteFailure
// below), as a full or broken disk would, to see that every write is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnol::platform {

// How create() treats a name that exists already.
enum class CreateMode {
    // Create the file, or empty the existing file of that name (a symbolic
    // link at the name is followed, as for any file the user names himself).
    replace,
    // Create the file; fail (EEXIST) when anything exists at the name,
    // a symbolic link included, dangling or not.
    newOnly,
    // Create the file, or empty the existing one; a symbolic link at the name
    // is never followed: the link itself is replaced by the new file.
    replaceNotFollowing,
};

// What tells one file from another on its system, whatever name it is
// reached by: the device and the inode number on POSIX, the volume serial
// number and the file index on Windows.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator==(const FileIdentity& other) const { return volume == other.volume && index == other.index; }
};

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    // Closes a file that is still open, without reporting how it went; call
    // close() where that matters.
    ~File();

    // Opening replaces whatever this object held (closing it first). Only a
    // regular file opens: a directory is refused with EISDIR, a pipe, a
    // device or a socket with EINVAL, without waiting on it or reading it.
    bool openForReading(const std::string& path);
    // An existing regular file, for reading and writing, not truncated. A
    // file whose permissions give its owner no write access is refused
    // (EACCES) even where the system would allow it (as to an
    // administrator); on Windows, one with the read-only attribute.
    bool openForUpdate(const std::string& path);
    // A regular file for writing (and reading), created with the usual
    // permissions (0666 less the umask on POSIX). newOnly and
    // replaceNotFollowing always give a regular file: replaceNotFollowing
    // puts it in the place of a pipe, a device or a socket at the name.
    bool create(const std::string& path, CreateMode mode);

    bool isOpen() const { return handle_ != kNoHandle; }

    // Reads exactly length bytes at position. False on an error and when the
    // file ends first (lastError() then 0).
    bool readAt(uint64_t position, void* buffer, size_t length) const;
    // The same read, safe from several threads at once on one open file:
    // nothing of the object changes, the error number (0 when the file ends
    // first) goes to error instead of lastError().
    bool readAt(uint64_t position, void* buffer, size_t length, int& error) const;
    // Writes all length bytes at position (the file grows as needed).
    bool writeAt(uint64_t position, const void* bytes, size_t length);
    // The current size in bytes.
    bool size(uint64_t& bytes) const;
    // The identity of the open file.
    bool identity(FileIdentity& id) const;
    // Makes everything written so far durable: it reaches the disk.
    bool flush();
    // Cuts the file to bytes (or lengthens it with zeros).
    bool truncate(uint64_t bytes);
    // Closes the file; false when the system reports that written data could
    // not be stored. The object is closed afterwards either way.
    bool close();

    // The system's error number (an errno value) of the last failure, or 0.
    int lastError() const { return error_; }

private:
    friend class ReplacementFile;  // hands over the temporary file it creates

    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;  // the system's handle, kept opaque here
    bool writable_ = false;        // its writes, flushes and close count for fault injection
    mutable int error_ = 0;
};

// Makes the creation or removal of a file in the folder that holds path
// durable (POSIX syncs the folder; on Windows the file's own flush is
// enough). False, with the error number in error, when it cannot be done.
bool flushFolderOf(const std::string& path, int& error);

// ---- fault injection, for tests ----
// Write-type operations are writeAt, flush, truncate and the close of a file
// opened for writing, here and in replaceFileAtomically. After
// injectWriteFailure(n) with n >= 1, the nth such operation from then on
// fails with EIO and does nothing; 0 turns injection off. Counting starts
// again with every call.
void injectWriteFailure(uint64_t n);
// Write-type operations since the last injectWriteFailure call.
uint64_t writeOperationCount();
// True once the injected failure has happened.
bool injectedWriteFailureHappened();
// After stopWriteOperationsAt(n) with n >= 1, the process ends at once (no
// clean-up, status kStoppedStatus) where the nth write-type operation would
// start, as if it were killed there; 0 turns it off. Counted with the
// operations above.
constexpr int kStoppedStatus = 86;
void stopWriteOperationsAt(uint64_t n);
// After callAtWriteOperation(n, hook) with n >= 1, hook runs where the nth
// write-type operation starts (counted with the operations above), and the
// operation goes on after it; 0 turns it off. A test raises a signal there
// to interrupt the program at a chosen point.
void callAtWriteOperation(uint64_t n, void (*hook)());

}  // namespace varnol::platform
