// Writing a new archive: a header with placeholder fields, each file's data
// appended in call order, then the index behind the data and the completed
// header. Every write is checked; a failure is reported once and makes
// finishArchive return false.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "archive/archive_set.h"
#include "archive/grf_format.h"
#include "common/bytes.h"

void ArchiveSet::reportWriteFailure() {
    if (!writeFailed_) std::printf("can not write %s.\n", outputPath_.c_str());
    writeFailed_ = true;
}

namespace {
// Small writes are gathered up to this many bytes before they go to the file.
constexpr size_t kOutputBufferSize = 1 << 16;
}  // namespace

bool ArchiveSet::flushOutput() {
    if (writeFailed_) return false;
    if (!outputBuffer_.empty() && !outputFile_.writeAt(outputPosition_, outputBuffer_.data(), outputBuffer_.size())) {
        reportWriteFailure();
        return false;
    }
    outputPosition_ += outputBuffer_.size();
    outputBuffer_.clear();
    return true;
}

bool ArchiveSet::writeOutput(const void* bytes, size_t length) {
    if (writeFailed_) return false;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    if (outputBuffer_.size() + length <= kOutputBufferSize) {
        outputBuffer_.insert(outputBuffer_.end(), from, from + length);
        return true;
    }
    if (!flushOutput()) return false;
    if (length < kOutputBufferSize) {
        outputBuffer_.assign(from, from + length);
        return true;
    }
    if (!outputFile_.writeAt(outputPosition_, bytes, length)) {
        reportWriteFailure();
        return false;
    }
    outputPosition_ += length;
    return true;
}

bool ArchiveSet::createArchive(const char* path, uint16_t version) {
    platform::File file;
    if (!file.create(path, platform::CreateMode::replace)) return false;
    outputFile_ = std::move(file);
    outputPosition_ = 0;
    outputBuffer_.clear();
    outputPath_ = path;
    writing_ = true;
    writeFailed_ = false;
    writeVersion_ = version;
    pendingEntries_.clear();
    writePosition_ = 0;

    GrfHeader header;
    header.version = version;
    uint8_t bytes[kHeaderSize];
    formatGrfHeader(bytes, header);
    return writeOutput(bytes, sizeof bytes);
}

bool ArchiveSet::addFile(const char* name, const uint8_t* data, uint32_t length) {
    if (!writing_) return false;
    const uint32_t family = versionFamily(writeVersion_);
    if (family != kVersion1Family && family != kVersion2Family) return true;

    std::vector<uint8_t> stored;
    uint32_t compressedLength = 0;
    uint32_t alignedLength = 0;
    if (!encodeEntryData(name, data, length, family, stored, compressedLength, alignedLength)) {
        std::printf("can not compress %s.\n", name);
        writeFailed_ = true;
        return false;
    }
    if (static_cast<uint64_t>(writePosition_) + alignedLength + kHeaderSize > UINT32_MAX) {
        std::printf("can not add %s: %s would grow beyond 4 GiB.\n", name, outputPath_.c_str());
        writeFailed_ = true;
        return false;
    }
    if (!writeOutput(stored.data(), alignedLength)) return false;

    const ArchiveEntry entry = placedEntry(name, compressedLength, alignedLength, length, 1, writePosition_);
    pendingEntries_.push_back(entry);
    writePosition_ += alignedLength;

    if (std::strlen(name) > kMaxEntryNameLength) {
        std::printf("WARNING: Filename %s is long. Change ENTRY_FILENAME_LEN\n", name);
    }
    return true;
}

bool ArchiveSet::finishArchive() {
    if (!writing_) return false;
    const uint32_t family = versionFamily(writeVersion_);
    const uint32_t count = static_cast<uint32_t>(pendingEntries_.size());
    GrfHeader header;
    header.version = writeVersion_;
    header.indexOffset = writePosition_;

    std::vector<uint8_t> index;
    if (family == kVersion2Family) {
        std::vector<uint8_t> raw;
        for (const ArchiveEntry& entry : pendingEntries_) appendVersion2IndexRecord(raw, entry, entry.offset);
        uLongf compressedLength = compressBound(raw.size());
        index.resize(8 + compressedLength);
        if (compress(index.data() + 8, &compressedLength, raw.data(), raw.size()) != Z_OK) {
            std::printf("can not compress the index of %s.\n", outputPath_.c_str());
            writeFailed_ = true;
        }
        index.resize(8 + compressedLength);
        writeLe32(index.data(), static_cast<uint32_t>(compressedLength));
        writeLe32(index.data() + 4, static_cast<uint32_t>(raw.size()));
        header.countField = count + 7;
    } else if (family == kVersion1Family) {
        for (const ArchiveEntry& entry : pendingEntries_) appendVersion1IndexRecord(index, entry, entry.offset);
        header.countBias = (count + 7) * kVersion1CountBiasFactor;
        header.countField = header.countBias + count + 7;
    }

    if (family == kVersion1Family || family == kVersion2Family) {
        uint8_t bytes[kHeaderSize];
        formatGrfHeader(bytes, header);
        writeOutput(index.data(), index.size());
        if (flushOutput()) {
            outputPosition_ = 30;
            writeOutput(bytes + 30, 12);
        }
    }
    flushOutput();
    if (!outputFile_.close()) reportWriteFailure();
    writing_ = false;
    pendingEntries_.clear();
    return !writeFailed_;
}
