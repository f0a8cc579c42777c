// Writing a new archive: a header with placeholder fields, each file's data
// appended in call order, then the index behind the data and the completed
// header. Every write is checked; a failure is reported once (through the
// reporter) and makes finish return false. One archive at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_entry.h"
#include "archive/reporter.h"
#include "platform/file.h"

class ArchiveWriter {
public:
    explicit ArchiveWriter(const Reporter& reporter = Reporter()) : reporter_(reporter) {}
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    void setReporter(const Reporter& reporter) { reporter_ = reporter; }

    // Creates (or empties) the file and writes the header. False, without a
    // report, when the file cannot be created.
    bool create(const char* path, uint16_t version);
    // Compresses (and for version 1 enciphers) the data and appends it. A name
    // longer than readers take (110 bytes) is stored cut to 110 bytes, with a
    // report. False when the archive can no longer be completed.
    bool addFile(const char* name, const uint8_t* data, uint32_t length);
    // Writes the index and the header's fields and closes the file. False
    // when any write of this archive failed.
    bool finish();
    bool isWriting() const { return writing_; }

private:
    bool write(const void* bytes, size_t length);
    bool flush();
    void reportWriteFailure(int error);

    Reporter reporter_;
    bool writing_ = false;
    bool failed_ = false;
    uint16_t version_ = 0;
    platform::File file_;
    std::string path_;
    uint64_t filePosition_ = 0;     // where the buffered bytes go
    std::vector<uint8_t> buffer_;   // small writes gathered before they go to the file
    uint32_t dataPosition_ = 0;     // entry bytes written: the next entry's offset behind the header
    std::vector<ArchiveEntry> pending_;  // one record per added file, offsets behind the header
    std::vector<uint8_t> stored_;   // the encoded bytes of the entry being added
};
