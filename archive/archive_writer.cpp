/*
 * Builds an archive front to back through one small write buffer. Between create and finish,
 * addFile encodes each entry, sends its bytes to the buffer and keeps a record in pending_, from
 * which finish makes the index. The one step back is the last write, which fills in header fields.
 * A failure sets failed_, and from then on write and flush refuse, so nothing later reaches the
 * file and commit is not called.
 */
#include "archive/archive_writer.h"

#include <cstring>

#include "archive/grf_format.h"
#include "archive/grf_writer.h"
#include "archive/index_builder.h"

namespace varnol {

namespace {

// Small writes are gathered up to this many bytes before they go to the file.
constexpr size_t kBufferSize = 1 << 16;

}  // namespace

// Only the first failure is reported; addFile and finish set failed_ after their own reports,
// which keeps this one quiet too.
void ArchiveWriter::reportWriteFailure(int error) {
    if (!failed_) reportArchive(reporter_, ReportKind::outputWriteFailed, path_.c_str(), error);
    failed_ = true;
}

bool ArchiveWriter::flush() {
    if (failed_) return false;
    if (!buffer_.empty() && !output_->file().writeAt(filePosition_, buffer_.data(), buffer_.size())) {
        reportWriteFailure(output_->file().lastError());
        return false;
    }
    // Advances only after a successful write, so filePosition_ is always where the first buffered
    // byte belongs.
    filePosition_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool ArchiveWriter::write(const void* bytes, size_t length) {
    if (failed_) return false;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    if (buffer_.size() + length <= kBufferSize) {
        buffer_.insert(buffer_.end(), from, from + length);
        return true;
    }
    // What is buffered precedes these bytes in the file, so it goes out first: with 60000 bytes
    // held, 6000 more would make 66000, over 65536, so the 60000 are written and the 6000 start a
    // new buffer.
    if (!flush()) return false;
    if (length < kBufferSize) {
        buffer_.assign(from, from + length);
        return true;
    }
    if (!output_->file().writeAt(filePosition_, bytes, length)) {
        reportWriteFailure(output_->file().lastError());
        return false;
    }
    filePosition_ += length;
    return true;
}

bool ArchiveWriter::create(const char* path, uint16_t version) {
    abandon();
    auto output = std::make_unique<platform::ReplacementFile>();
    if (!output->begin(path)) {
        error_ = output->lastError();
        return false;
    }
    error_ = 0;
    output_ = std::move(output);
    path_ = path;
    filePosition_ = 0;
    buffer_.clear();
    writing_ = true;
    failed_ = false;
    version_ = version;
    pending_.clear();
    dataPosition_ = 0;

    GrfHeader header;
    header.version = version;
    uint8_t bytes[kHeaderSize];
    formatGrfHeader(bytes, header);
    return write(bytes, sizeof bytes);
}

bool ArchiveWriter::addFile(const char* name, const uint8_t* data, uint32_t length) {
    if (!writing_) return false;
    // A version without a GRF index accepts files but stores nothing; finish then commits the
    // header alone.
    if (!hasGrfIndex(version_)) return true;
    const uint32_t family = versionFamily(version_);

    uint32_t compressedLength = 0;
    uint32_t alignedLength = 0;
    if (!encodeEntryData(name, data, length, family, stored_, compressedLength, alignedLength)) {
        reportEntry(reporter_, ReportKind::entryCompressFailed, nullptr, name);
        failed_ = true;
        return false;
    }
    // Summed in 64 bits, since 32 would wrap: 4294967000 + 400 would come out as 104 and pass.
    if (static_cast<uint64_t>(dataPosition_) + alignedLength + kHeaderSize > UINT32_MAX) {
        reportEntry(reporter_, ReportKind::archiveTooLarge, path_.c_str(), name);
        failed_ = true;
        return false;
    }
    if (!write(stored_.data(), alignedLength)) return false;

    const uint8_t flags = placedFileFlags(family, name, Placement::newArchive);
    pending_.push_back(placedEntry(name, compressedLength, alignedLength, length, flags, dataPosition_));
    dataPosition_ += alignedLength;

    if (std::strlen(name) > kMaxEntryNameLength) {
        reportEntry(reporter_, ReportKind::entryNameShortened, nullptr, name);
    }
    return true;
}

bool ArchiveWriter::finish() {
    if (!writing_) return false;
    const uint32_t family = versionFamily(version_);
    if (hasGrfIndex(family)) {
        uint64_t rawLength = 0;
        for (const ArchiveEntry& entry : pending_) rawLength += indexRecordLength(family, entry);
        IndexBuilder builder;
        beginIndex(builder, family, rawLength);
        // A pending record's offset counts from the end of the header already.
        for (const ArchiveEntry& entry : pending_) addIndexRecord(builder, entry, entry.offset);
        std::vector<uint8_t> block;
        if (!finishIndex(builder, block)) {
            reportArchive(reporter_, ReportKind::indexCompressFailed, path_.c_str());
            // With failed_ set, the writes below do nothing and the commit is skipped.
            failed_ = true;
        }
        uint8_t fields[kIndexFieldsLength];
        indexHeaderFields(fields, family, dataPosition_, builder.count, 0);
        write(block.data(), block.size());
        if (flush()) {
            // The flush has emptied the buffer, so moving back to the header sends only the fields
            // there; the next flush writes them.
            filePosition_ = kIndexOffsetField;
            write(fields, sizeof fields);
        }
    }
    // Only a complete archive takes the path's place.
    if (flush() && !failed_ && !output_->commit()) reportWriteFailure(output_->lastError());
    // Leaves failed_ alone, so the result below still holds.
    abandon();
    return !failed_;
}

void ArchiveWriter::abandon() {
    output_.reset();  // a temporary file not yet committed goes with it
    writing_ = false;
    buffer_.clear();
    pending_.clear();
}

}  // namespace varnol
