// Writing a new archive: a header with placeholder fields, each file's data
// appended in call order, then the index behind the data and the completed
// header. The archive is written into a temporary file beside the path
// (platform/replacement_file.h) and takes the path's place only when finish
// has written all of it: until then, after any failure and after an
// interrupt, whatever was at the path stays as it was. Every write is
// checked; a failure is reported once (through the reporter) and makes
// finish return false. One archive at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_entry.h"
#include "archive/reporter.h"
#include "platform/file.h"
#include "platform/replacement_file.h"

namespace varnol {

class ArchiveWriter {
public:
    explicit ArchiveWriter(const Reporter& reporter = Reporter()) : reporter_(reporter) {}
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    void setReporter(const Reporter& reporter) { reporter_ = reporter; }

    // Starts the archive that is to replace the file at path (which need not
    // exist) and writes the header. False, without a report, when it cannot
    // be created (lastError() tells why).
    bool create(const char* path, uint16_t version);
    // Compresses (and for version 1 enciphers) the data and appends it. A name
    // longer than readers take (110 bytes) is stored cut to 110 bytes, with a
    // report. False when the archive can no longer be completed.
    bool addFile(const char* name, const uint8_t* data, uint32_t length);
    // Writes the index and the header's fields and puts the archive in the
    // path's place. False when any write of this archive failed: the path
    // then holds what it held before.
    bool finish();
    // Drops the archive being written; the path holds what it held before.
    void abandon();
    bool isWriting() const { return writing_; }
    // The system's error number of the last failure of create.
    int lastError() const { return error_; }

private:
    bool write(const void* bytes, size_t length);
    bool flush();
    void reportWriteFailure(int error);

    Reporter reporter_;
    bool writing_ = false;
    bool failed_ = false;
    uint16_t version_ = 0;
    int error_ = 0;
    std::unique_ptr<platform::ReplacementFile> output_;
    std::string path_;
    uint64_t filePosition_ = 0;     // where the buffered bytes go
    std::vector<uint8_t> buffer_;   // small writes gathered before they go to the file
    uint32_t dataPosition_ = 0;     // entry bytes written: the next entry's offset behind the header
    std::vector<ArchiveEntry> pending_;  // one record per added file, offsets behind the header
    std::vector<uint8_t> stored_;   // the encoded bytes of the entry being added
};

}  // namespace varnol
