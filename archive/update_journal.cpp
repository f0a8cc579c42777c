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

namespace {

constexpr uint8_t kMagic[8] = {'V', 'J', 'O', 'U', 'R', 'N', 'A', 'L'};
constexpr size_t kHeaderLength = 20;
constexpr size_t kRecordHeadLength = 16;
// Old bytes are saved in records of at most this many bytes, so that a
// rollback never needs more memory than one of them.
constexpr uint64_t kRecordLimit = 1u << 20;

void writeLe64(uint8_t* p, uint64_t v) {
    writeLe32(p, static_cast<uint32_t>(v));
    writeLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t readLe64(const uint8_t* p) { return readLe32(p) | (static_cast<uint64_t>(readLe32(p + 4)) << 32); }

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

}  // namespace

std::string journalPathOf(const std::string& archivePath) { return archivePath + "-journal"; }

bool UpdateJournal::begin(const std::string& archivePath, uint64_t oldLength, int& error, bool& created) {
    path_ = journalPathOf(archivePath);
    created = false;
    if (!file_.create(path_, platform::CreateMode::newOnly)) {
        error = file_.lastError();
        return false;
    }
    created = true;
    uint8_t header[kHeaderLength];
    std::memcpy(header, kMagic, sizeof kMagic);
    writeLe64(header + 8, oldLength);
    writeLe32(header + 16, checksum(header, 16));
    if (!file_.writeAt(0, header, sizeof header) || !file_.flush()) {
        error = file_.lastError();
        return false;
    }
    end_ = sizeof header;
    // The journal's name must survive a crash as well as its bytes.
    return platform::flushFolderOf(path_, error);
}

bool UpdateJournal::save(const platform::File& archive, uint64_t position, uint64_t length, int& error) {
    while (length > 0) {
        const uint64_t piece = std::min(length, kRecordLimit);
        try {
            platform::checkAllocation();
            record_.resize(kRecordHeadLength + piece);
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
            return false;
        }
        uint8_t* head = record_.data();
        if (!archive.readAt(position, head + kRecordHeadLength, static_cast<size_t>(piece))) {
            error = archive.lastError() != 0 ? archive.lastError() : EIO;
            return false;
        }
        writeLe64(head, position);
        writeLe32(head + 8, static_cast<uint32_t>(piece));
        const uint32_t crc = checksum(head, 12);
        writeLe32(head + 12, checksum(head + kRecordHeadLength, static_cast<size_t>(piece), crc));
        if (!file_.writeAt(end_, head, record_.size())) {
            error = file_.lastError();
            return false;
        }
        end_ += record_.size();
        position += piece;
        length -= piece;
    }
    return true;
}

bool UpdateJournal::flush(int& error) {
    if (file_.flush()) return true;
    error = file_.lastError();
    return false;
}

bool UpdateJournal::closeAndRemove(int& error) {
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

bool rollBackArchive(const std::string& archivePath, int& error) {
    const std::string path = journalPathOf(archivePath);
    platform::File journal;
    if (!journal.openForReading(path)) {
        if (journal.lastError() == ENOENT) return true;
        error = journal.lastError();
        return false;
    }
    uint8_t header[kHeaderLength];
    const bool sound = journal.readAt(0, header, sizeof header) && std::memcmp(header, kMagic, sizeof kMagic) == 0 &&
                       readLe32(header + 16) == checksum(header, 16);
    if (sound) {
        platform::File archive;
        if (!archive.openForUpdate(archivePath)) {
            error = archive.lastError();
            return false;
        }
        std::vector<uint8_t> bytes;
        uint64_t at = kHeaderLength;
        uint8_t head[kRecordHeadLength];
        while (journal.readAt(at, head, sizeof head)) {
            const uint32_t length = readLe32(head + 8);
            if (length > kRecordLimit) break;
            try {
                bytes.resize(length);
            } catch (const std::bad_alloc&) {
                error = ENOMEM;
                return false;
            }
            if (!journal.readAt(at + sizeof head, bytes.data(), length)) break;
            if (checksum(bytes.data(), length, checksum(head, 12)) != readLe32(head + 12)) break;
            if (!archive.writeAt(readLe64(head), bytes.data(), length)) {
                error = archive.lastError();
                return false;
            }
            at += sizeof head + length;
        }
        if (!archive.truncate(readLe64(header + 8)) || !archive.flush() || !archive.close()) {
            error = archive.lastError();
            return false;
        }
    }
    journal = platform::File();
    if (!platform::removeFile(path)) {
        error = errno != 0 ? errno : EIO;
        return false;
    }
    int ignored = 0;
    platform::flushFolderOf(path, ignored);
    return true;
}

bool settleArchive(const char* path, bool holdsUpdateLock, platform::ReadGate& gate, const Reporter& reporter) {
    const std::string journal = journalPathOf(path);
    // Another program that holds the update lock is either updating the
    // archive (then the gate waits for it) or putting it back itself.
    constexpr int kAttempts = 1000;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!gate.enter(path, false)) return true;  // the open that follows reports a missing file
        if (!platform::nameExists(journal)) return true;
        gate.leave();
        platform::FileLock lock;
        if (!holdsUpdateLock) {
            const platform::LockResult locked = lock.lock(path);
            if (locked == platform::LockResult::busy) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (locked != platform::LockResult::locked) {
                reportFile(reporter, ReportKind::journalRefused, path, nullptr, lock.lastError());
                return false;
            }
        }
        platform::ReadGate exclusive;
        if (!exclusive.enter(path, true)) {
            reportFile(reporter, ReportKind::journalRefused, path, nullptr, exclusive.lastError());
            return false;
        }
        if (platform::nameExists(journal)) {
            int error = 0;
            if (!rollBackArchive(path, error)) {
                reportFile(reporter, ReportKind::journalRefused, path, nullptr, error);
                return false;
            }
            reportFile(reporter, ReportKind::journalRolledBack, path);
        }
    }
    reportFile(reporter, ReportKind::journalRefused, path, nullptr, EWOULDBLOCK);
    return false;
}
