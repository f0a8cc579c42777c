#include "archive/update_journal.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "common/bytes.h"
#include "platform/allocation_faults.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace varnol {

namespace {

constexpr uint8_t kMagic[8] = {'V', 'J', 'O', 'U', 'R', 'N', 'L', '2'};
// The journals of earlier builds, which tell nothing of the file they belong to.
constexpr uint8_t kOldMagic[8] = {'V', 'J', 'O', 'U', 'R', 'N', 'A', 'L'};
constexpr size_t kHeaderLength = 44;
constexpr size_t kRecordHeadLength = 20;
// Old bytes are saved in records of at most this many bytes, so that a
// rollback never needs more memory than one of them; they are a whole
// number of blocks.
constexpr uint64_t kRecordLimit = 1u << 20;
// Records wait in memory up to about this many bytes before they are written.
constexpr size_t kBufferLimit = 1u << 20;

enum RecordKind : uint32_t { kOldBytes = 1, kNewBlocks = 2, kNewLength = 3 };

void writeLe64(uint8_t* p, uint64_t v) {
    writeLe32(p, static_cast<uint32_t>(v));
    writeLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t readLe64(const uint8_t* p) { return readLe32(p) | (static_cast<uint64_t>(readLe32(p + 4)) << 32); }

// Passing an earlier result as crc continues that sum, so two calls over separate buffers give the
// CRC of both joined. With length 0 crc comes back unchanged, even when bytes is null.
uint32_t checksum(const uint8_t* bytes, size_t length, uint32_t crc = 0) {
    // zlib's crc32 takes lengths as uInt: long runs go in pieces.
    uLong value = crc;
    while (length > 0) {
        const size_t piece = std::min<size_t>(length, 1u << 30);
        value = crc32(value, bytes, static_cast<uInt>(piece));
        bytes += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(value);
}

uint64_t blockStartOf(uint64_t position) { return position - position % kJournalBlock; }

// The start of the last block inside length (length > 0).
uint64_t lastBlockOf(uint64_t length) { return blockStartOf(length - 1); }

// The checksum of the archive's bytes at [start, start + length).
bool checksumOfRange(const platform::File& archive, uint64_t start, size_t length, uint32_t& crc) {
    uint8_t block[kJournalBlock];
    if (!archive.readAt(start, block, length)) return false;
    crc = checksum(block, length);
    return true;
}

// The checksums of the first and the last block of the old length.
bool fingerprint(const platform::File& archive, uint64_t oldLength, uint32_t& first, uint32_t& last) {
    first = last = 0;
    if (oldLength == 0) return true;
    const uint64_t lastStart = lastBlockOf(oldLength);
    return checksumOfRange(archive, 0, static_cast<size_t>(std::min(oldLength, kJournalBlock)), first) &&
           checksumOfRange(archive, lastStart, static_cast<size_t>(oldLength - lastStart), last);
}

int errorOf(const platform::File& file) { return file.lastError() != 0 ? file.lastError() : EIO; }

}  // namespace

std::string journalPathOf(const std::string& realPath) { return realPath + "-journal"; }

bool UpdateJournal::begin(const std::string& realPath, const platform::File& archive, uint64_t oldLength,
                          int& error, bool& created) {
    path_ = journalPathOf(realPath);
    oldLength_ = oldLength;
    buffer_.clear();
    created = false;
    platform::FileIdentity identity;
    uint32_t first = 0;
    uint32_t last = 0;
    if (!archive.identity(identity) || !fingerprint(archive, oldLength, first, last)) {
        error = errorOf(archive);
        return false;
    }
    if (!file_.create(path_, platform::CreateMode::newOnly)) {
        error = file_.lastError();
        return false;
    }
    created = true;
    uint8_t header[kHeaderLength];
    std::memcpy(header, kMagic, sizeof kMagic);
    writeLe64(header + 8, oldLength);
    writeLe64(header + 16, identity.volume);
    writeLe64(header + 24, identity.index);
    writeLe32(header + 32, first);
    writeLe32(header + 36, last);
    writeLe32(header + 40, checksum(header, 40));
    if (!file_.writeAt(0, header, sizeof header) || !file_.flush()) {
        error = file_.lastError();
        return false;
    }
    end_ = sizeof header;
    // The journal's name must survive a crash as well as its bytes.
    return platform::flushFolderOf(path_, error);
}

bool UpdateJournal::append(uint64_t position, uint32_t length, uint32_t kind, const uint8_t* bytes, size_t count,
                           int& error) {
    uint8_t head[kRecordHeadLength];
    writeLe64(head, position);
    writeLe32(head + 8, length);
    writeLe32(head + 12, kind);
    writeLe32(head + 16, checksum(bytes, count, checksum(head, 16)));
    try {
        buffer_.insert(buffer_.end(), head, head + sizeof head);
        buffer_.insert(buffer_.end(), bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        return false;
    }
    return buffer_.size() < kBufferLimit || writeOut(error);
}

bool UpdateJournal::writeOut(int& error) {
    if (buffer_.empty()) return true;
    if (!file_.writeAt(end_, buffer_.data(), buffer_.size())) {
        error = file_.lastError();
        return false;
    }
    end_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool UpdateJournal::save(const platform::File& archive, uint64_t position, uint64_t length, int& error) {
    while (length > 0) {
        const uint64_t piece = std::min(length, kRecordLimit);
        try {
            platform::checkAllocation();
            block_.resize(static_cast<size_t>(piece));
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
            return false;
        }
        if (!archive.readAt(position, block_.data(), static_cast<size_t>(piece))) {
            error = errorOf(archive);
            return false;
        }
        if (!append(position, static_cast<uint32_t>(piece), kOldBytes, block_.data(), block_.size(), error)) {
            return false;
        }
        position += piece;
        length -= piece;
    }
    return true;
}

bool UpdateJournal::recordWrite(uint64_t position, const uint8_t* bytes, size_t length, const BlockRead& before,
                                const BlockWritten& after, int& error) {
    const uint64_t end = std::min(position + length, oldLength_);
    if (position >= end) return true;
    const uint64_t first = blockStartOf(position);
    uint8_t block[kJournalBlock];
    try {
        sums_.clear();
        for (uint64_t start = first; start < end; start += kJournalBlock) {
            const size_t blockLength = static_cast<size_t>(std::min(kJournalBlock, oldLength_ - start));
            const uint8_t* now = nullptr;
            if (start >= position && start + blockLength <= position + length) {
                now = bytes + (start - position);  // the write covers the whole block
            } else {
                if (!before(start, blockLength, block)) {
                    error = EIO;
                    return false;
                }
                const uint64_t from = std::max(start, position);
                const uint64_t to = std::min(start + blockLength, position + length);
                std::memcpy(block + (from - start), bytes + (from - position), static_cast<size_t>(to - from));
                now = block;
            }
            uint8_t sum[4];
            writeLe32(sum, checksum(now, blockLength));
            sums_.insert(sums_.end(), sum, sum + 4);
            after(start, now, blockLength);
        }
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        return false;
    }
    const uint64_t covered = std::min(blockStartOf(end - 1) + kJournalBlock, oldLength_) - first;
    // A record's blocks never span more than its 32-bit length.
    if (covered > UINT32_MAX) {
        error = EFBIG;
        return false;
    }
    return append(first, static_cast<uint32_t>(covered), kNewBlocks, sums_.data(), sums_.size(), error);
}

bool UpdateJournal::recordNewLength(uint64_t length, int& error) { return append(length, 0, kNewLength, nullptr, 0, error); }

bool UpdateJournal::flush(int& error) {
    if (!writeOut(error)) return false;
    if (file_.flush()) return true;
    error = file_.lastError();
    return false;
}

void UpdateJournal::drop() {
    file_ = platform::File();
    buffer_.clear();
}

bool UpdateJournal::closeAndRemove(int& error) {
    buffer_.clear();  // what was not written covers no write
    if (!file_.close()) {
        error = file_.lastError();
        return false;
    }
    if (!platform::removeFile(path_)) {
        error = errno != 0 ? errno : EIO;
        return false;
    }
    // The update is complete either way: a journal that comes back after a
    // crash only undoes it whole.
    int ignored = 0;
    platform::flushFolderOf(path_, ignored);
    return true;
}

namespace {

// A block of the archive inside the old length, with the checksum it had.
struct SavedBlock {
    uint64_t start;
    uint32_t length;
    uint32_t crc;
};

// What the whole records of a journal say.
struct JournalContents {
    uint64_t oldLength = 0;
    platform::FileIdentity identity;
    uint32_t firstCrc = 0;
    uint32_t lastCrc = 0;
    bool newLengthKnown = false;
    uint64_t newLength = 0;
    std::vector<SavedBlock> saved;                          // in the journal's order
    std::vector<uint64_t> oldRecords;                       // where each old-bytes record starts in the journal
    std::vector<std::pair<uint64_t, uint32_t>> newBlocks;   // block start, a checksum it had after a write
};

enum class HeaderState { sound, torn, foreign };

HeaderState readHeader(const platform::File& journal, JournalContents& contents) {
    uint8_t header[kHeaderLength];
    std::memset(header, 0, sizeof header);
    if (journal.readAt(0, header, 20) && std::memcmp(header, kOldMagic, sizeof kOldMagic) == 0 &&
        readLe32(header + 16) == checksum(header, 16)) {
        return HeaderState::foreign;
    }
    if (!journal.readAt(0, header, sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
        readLe32(header + 40) != checksum(header, 40)) {
        return HeaderState::torn;
    }
    contents.oldLength = readLe64(header + 8);
    contents.identity.volume = readLe64(header + 16);
    contents.identity.index = readLe64(header + 24);
    contents.firstCrc = readLe32(header + 32);
    contents.lastCrc = readLe32(header + 36);
    return HeaderState::sound;
}

// The number of bytes that follow a record's head; false for a head that
// no journal writes (a torn record).
bool payloadLength(uint32_t kind, uint64_t position, uint32_t length, uint64_t& count) {
    switch (kind) {
    case kOldBytes: count = length; return length <= kRecordLimit && position % kJournalBlock == 0;
    case kNewBlocks:
        count = 4 * ((uint64_t{length} + kJournalBlock - 1) / kJournalBlock);
        return position % kJournalBlock == 0 && count <= 4 * (kRecordLimit + kBufferLimit);
    case kNewLength: count = 0; return length == 0;
    default: return false;
    }
}

// Takes in one whole record, whose head starts at at in the journal.
void takeRecord(uint32_t kind, uint64_t position, uint32_t length, uint64_t at, const std::vector<uint8_t>& bytes,
                JournalContents& contents) {
    if (kind == kOldBytes) {
        contents.oldRecords.push_back(at);
        for (uint32_t offset = 0; offset < length; offset += kJournalBlock) {
            const uint32_t piece = std::min<uint32_t>(static_cast<uint32_t>(kJournalBlock), length - offset);
            contents.saved.push_back({position + offset, piece, checksum(bytes.data() + offset, piece)});
        }
    } else if (kind == kNewBlocks) {
        for (size_t i = 0; i < bytes.size(); i += 4) {
            contents.newBlocks.emplace_back(position + (i / 4) * kJournalBlock, readLe32(bytes.data() + i));
        }
    } else {
        contents.newLengthKnown = true;
        contents.newLength = position;
    }
}

// Reads the records up to the first torn one. False only for a lack of memory.
bool readRecords(const platform::File& journal, JournalContents& contents) {
    std::vector<uint8_t> bytes;
    uint64_t at = kHeaderLength;
    uint8_t head[kRecordHeadLength];
    while (journal.readAt(at, head, sizeof head)) {
        const uint64_t position = readLe64(head);
        const uint32_t length = readLe32(head + 8);
        const uint32_t kind = readLe32(head + 12);
        uint64_t count = 0;
        if (!payloadLength(kind, position, length, count)) break;
        try {
            bytes.resize(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (count > 0 && !journal.readAt(at + sizeof head, bytes.data(), bytes.size())) break;
        if (checksum(bytes.data(), bytes.size(), checksum(head, 16)) != readLe32(head + 16)) break;
        try {
            takeRecord(kind, position, length, at, bytes, contents);
        } catch (const std::bad_alloc&) {
            return false;
        }
        at += sizeof head + count;
    }
    return true;
}

// True when the archive is in a state that the update the journal describes
// can have left it in.
bool archiveMatches(const platform::File& archive, JournalContents& contents) {
    platform::FileIdentity identity;
    uint64_t length = 0;
    if (!archive.identity(identity) || !(identity == contents.identity) || !archive.size(length)) return false;
    if (length < contents.oldLength || (contents.newLengthKnown && length > contents.newLength)) return false;
    std::sort(contents.newBlocks.begin(), contents.newBlocks.end());
    for (const SavedBlock& block : contents.saved) {
        if (block.start + block.length > contents.oldLength) return false;
        uint32_t now = 0;
        if (!checksumOfRange(archive, block.start, block.length, now)) return false;
        if (now == block.crc) continue;
        if (!std::binary_search(contents.newBlocks.begin(), contents.newBlocks.end(), std::make_pair(block.start, now))) {
            return false;
        }
    }
    // The first and the last block, where the update did not save them, are
    // as they were.
    if (contents.oldLength == 0) return true;
    std::vector<uint64_t> savedStarts;
    savedStarts.reserve(contents.saved.size());
    for (const SavedBlock& block : contents.saved) savedStarts.push_back(block.start);
    std::sort(savedStarts.begin(), savedStarts.end());
    const uint64_t lastStart = lastBlockOf(contents.oldLength);
    const std::pair<uint64_t, uint32_t> ends[2] = {{0, contents.firstCrc}, {lastStart, contents.lastCrc}};
    for (const auto& [start, crc] : ends) {
        if (std::binary_search(savedStarts.begin(), savedStarts.end(), start)) continue;
        const size_t blockLength = static_cast<size_t>(std::min(kJournalBlock, contents.oldLength - start));
        uint32_t now = 0;
        if (!checksumOfRange(archive, start, blockLength, now) || now != crc) return false;
    }
    return true;
}

// Writes the old bytes back and cuts the archive to its old length.
bool applyRecords(const platform::File& journal, platform::File& archive, const JournalContents& contents,
                  int& error) {
    std::vector<uint8_t> bytes;
    for (const uint64_t at : contents.oldRecords) {
        uint8_t head[kRecordHeadLength];
        if (!journal.readAt(at, head, sizeof head)) {
            error = errorOf(journal);
            return false;
        }
        try {
            bytes.resize(readLe32(head + 8));
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
            return false;
        }
        if (!journal.readAt(at + sizeof head, bytes.data(), bytes.size())) {
            error = errorOf(journal);
            return false;
        }
        if (!archive.writeAt(readLe64(head), bytes.data(), bytes.size())) {
            error = archive.lastError();
            return false;
        }
    }
    if (!archive.truncate(contents.oldLength) || !archive.flush() || !archive.close()) {
        error = archive.lastError();
        return false;
    }
    return true;
}

}  // namespace

RollBack rollBackArchive(const std::string& realPath, int& error) {
    const std::string path = journalPathOf(realPath);
    platform::File journal;
    if (!journal.openForReading(path)) {
        if (journal.lastError() == ENOENT) return RollBack::done;
        error = journal.lastError();
        return RollBack::failed;
    }
    JournalContents contents;
    const HeaderState header = readHeader(journal, contents);
    if (header == HeaderState::foreign) return RollBack::mismatch;
    if (header == HeaderState::sound) {
        platform::File archive;
        if (!archive.openForUpdate(realPath)) {
            error = archive.lastError();
            return RollBack::failed;
        }
        if (!readRecords(journal, contents)) {
            error = ENOMEM;
            return RollBack::failed;
        }
        bool matches = false;
        try {
            matches = archiveMatches(archive, contents);
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
            return RollBack::failed;
        }
        if (!matches) return RollBack::mismatch;
        if (!applyRecords(journal, archive, contents, error)) return RollBack::failed;
    }
    journal = platform::File();
    if (!platform::removeFile(path)) {
        error = errno != 0 ? errno : EIO;
        return RollBack::failed;
    }
    int ignored = 0;
    platform::flushFolderOf(path, ignored);
    return RollBack::done;
}

namespace {

void reportJournal(const Reporter& reporter, ReportKind kind, const char* path, const std::string& journal,
                   int error = 0) {
    Report event;
    event.kind = kind;
    event.file = path;
    event.detail = journal.c_str();
    event.error = error;
    report(reporter, event);
}

}  // namespace

bool settleArchive(const char* path, bool holdsUpdateLock, platform::ReadGate& gate, const Reporter& reporter) {
    // The journal, the lock and the gate are the real file's, whatever name
    // leads to it.
    const std::string real = platform::realFilePath(path);
    const std::string journal = journalPathOf(real);
    // Another program that holds the update lock is either updating the
    // archive (then the gate waits for it) or putting it back itself.
    constexpr int kAttempts = 1000;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!gate.enter(real, false)) return true;  // the open that follows reports a missing file
        if (!platform::nameExists(journal)) return true;
        gate.leave();
        platform::FileLock lock;
        if (!holdsUpdateLock) {
            const platform::LockResult locked = lock.lock(real);
            if (locked == platform::LockResult::busy) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (locked != platform::LockResult::locked) {
                reportJournal(reporter, ReportKind::journalRefused, path, journal, lock.lastError());
                return false;
            }
        }
        platform::ReadGate exclusive;
        if (!exclusive.enter(real, true)) {
            reportJournal(reporter, ReportKind::journalRefused, path, journal, exclusive.lastError());
            return false;
        }
        if (platform::nameExists(journal)) {
            int error = 0;
            switch (rollBackArchive(real, error)) {
            case RollBack::done: break;
            case RollBack::mismatch: reportJournal(reporter, ReportKind::journalMismatch, path, journal); return false;
            case RollBack::failed:
                reportJournal(reporter, ReportKind::journalRefused, path, journal, error);
                return false;
            }
            // The index's scratch file of the interrupted update goes too.
            platform::removeLeftoverReplacements(real);
            reportJournal(reporter, ReportKind::journalRolledBack, path, journal);
        }
    }
    reportJournal(reporter, ReportKind::journalRefused, path, journal, EWOULDBLOCK);
    return false;
}

}  // namespace varnol
