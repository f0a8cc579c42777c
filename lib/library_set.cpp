// Reading a set of archives: opening, the entry table, reads.
#include <cstring>
#include <new>

#include "codecs/charset.h"
#include "lib/include/varnol.h"
#include "lib/library_handles.h"

namespace varnol {

namespace {

// Copies the name's pointer and not its characters, so the record depends on the text the table
// entry refers to.
void fillEntry(const TableEntry& from, varnol_entry& to) {
    to.name = from.name;
    to.stored_length = from.compressedLength;
    to.aligned_length = from.alignedLength;
    to.real_length = from.realLength;
    to.offset = from.offset;
    to.flags = from.flags;
    to.archive_index = from.archiveIndex;
}

// Forgetting first ties the status to this archive alone; otherwise a report from the archive
// before it could decide the result.
varnol_status addArchive(varnol_set& set, const char* path) {
    set.messages.forget();
    const OpenResult result = set.archives.openArchive(path);
    // An archive whose index is damaged is in the set with what could be
    // read; one whose index had no room in memory gave nothing.
    if (result == OpenResult::damaged) {
        // Only the out-of-memory status is singled out. Whatever else was reported becomes
        // partial, which varnol_set_open accepts, while out of memory makes it give up.
        return set.messages.lastReportStatus(VARNOL_ERROR_PARTIAL) == VARNOL_ERROR_NO_MEMORY ? VARNOL_ERROR_NO_MEMORY
                                                                                            : VARNOL_ERROR_PARTIAL;
    }
    return set.messages.statusOf(result);
}

// Converts with one of the charset functions; each output character takes at
// most three bytes per input byte.
varnol_status convertName(int (*convert)(char*, size_t, const char*, size_t), const char* from, char* buffer,
                          size_t capacity, size_t* needed) {
    // A null buffer is allowed with capacity 0, which is how a caller asks for the size alone.
    if (from == nullptr || needed == nullptr || (buffer == nullptr && capacity != 0)) return VARNOL_ERROR_ARGUMENT;
    const size_t length = std::strlen(from);
    // Zero-filled and larger than the text needs, so the strlen below finds an end. A name of 3
    // bytes gets 3 * 3 + 4 = 13 bytes.
    std::string converted(length * 3 + 4, '\0');
    if (convert(converted.data(), converted.size(), from, length) != 0) return VARNOL_ERROR_ARGUMENT;
    // Counts the terminator: a converted "abc" needs 4. The size is handed out before the capacity
    // test, so a call that is too small still learns what to allocate.
    const size_t size = std::strlen(converted.c_str()) + 1;
    *needed = size;
    if (capacity < size) return VARNOL_ERROR_BUFFER_TOO_SMALL;
    std::memcpy(buffer, converted.c_str(), size);
    return VARNOL_OK;
}

}  // namespace

}  // namespace varnol

using namespace varnol;

extern "C" {

varnol_status varnol_name_to_utf8(const char* stored, char* buffer, size_t capacity, size_t* needed) {
    return guarded([&] { return convertName(eucKrToUtf8, stored, buffer, capacity, needed); });
}

varnol_status varnol_name_from_utf8(const char* utf8, char* buffer, size_t capacity, size_t* needed) {
    return guarded([&] { return convertName(utf8ToEucKr, utf8, buffer, capacity, needed); });
}

// The caller's pointer is set to null before any other check and filled only at the end, so every
// failure leaves it null. Partial counts as success here: the set is returned and must be closed.
varnol_status varnol_set_open(const char* const* paths, size_t count, const varnol_callbacks* callbacks,
                              varnol_set** set) {
    if (set == nullptr) return VARNOL_ERROR_ARGUMENT;
    *set = nullptr;
    if (paths == nullptr && count != 0) return VARNOL_ERROR_ARGUMENT;
    // All paths are checked before the first is opened, so a null in the middle of the list opens
    // nothing.
    for (size_t i = 0; i < count; ++i) {
        if (paths[i] == nullptr) return VARNOL_ERROR_ARGUMENT;
    }
    return guarded([&] {
        // Held by a unique_ptr, so a return on the way or an exception frees the set with the
        // archives opened so far.
        auto opened = std::make_unique<varnol_set>(callbacks);
        varnol_status result = VARNOL_OK;
        for (size_t i = 0; i < count; ++i) {
            const varnol_status status = addArchive(*opened, paths[i]);
            // Partial sticks: a damaged first archive followed by a good second one still ends as
            // partial.
            if (status == VARNOL_ERROR_PARTIAL) {
                result = status;
            } else if (status != VARNOL_OK) {
                return status;
            }
        }
        *set = opened.release();
        return result;
    });
}

varnol_status varnol_set_add(varnol_set* set, const char* path) {
    if (set == nullptr || path == nullptr) return VARNOL_ERROR_ARGUMENT;
    return guarded([&] { return addArchive(*set, path); });
}

void varnol_set_close(varnol_set* set) { delete set; }

// The text belongs to the set. A later call that forgets or reports changes it, so a caller who
// wants to keep it must copy it.
const char* varnol_set_message(const varnol_set* set) {
    return set == nullptr ? "" : set->messages.lastMessage().c_str();
}

size_t varnol_set_archive_count(const varnol_set* set) {
    return set == nullptr ? 0 : static_cast<size_t>(set->archives.archiveCount());
}

size_t varnol_set_entry_count(const varnol_set* set) {
    return set == nullptr ? 0 : set->archives.reader().entryCount();
}

// Positions run from 0 to the entry count less 1. They cover the whole table, including
// directories and entries whose name another archive also holds.
varnol_status varnol_set_entry(const varnol_set* set, size_t position, varnol_entry* entry) {
    if (set == nullptr || entry == nullptr) return VARNOL_ERROR_ARGUMENT;
    if (position >= set->archives.reader().entryCount()) return VARNOL_ERROR_ARGUMENT;
    fillEntry(set->archives.reader().entryAt(position), *entry);
    return VARNOL_OK;
}

// Gives the entry that wins for this name, the same one the read functions use.
varnol_status varnol_set_find(const varnol_set* set, const char* name, varnol_entry* entry) {
    if (set == nullptr || name == nullptr || entry == nullptr) return VARNOL_ERROR_ARGUMENT;
    const TableEntry* found = set->archives.findEntry(name);
    if (found == nullptr) return VARNOL_ERROR_NOT_FOUND;
    fillEntry(*found, *entry);
    return VARNOL_OK;
}

// The bytes stay owned by the set, and the next read through this function or varnol_set_read
// reuses the buffer, so the caller must neither free the pointer nor keep it past that.
varnol_status varnol_set_read_owned(varnol_set* set, const char* name, const unsigned char** data, size_t* length) {
    if (set == nullptr || name == nullptr || data == nullptr || length == nullptr) return VARNOL_ERROR_ARGUMENT;
    *data = nullptr;
    *length = 0;
    return guarded([&] {
        set->messages.forget();
        const TableEntry* found = set->archives.findEntry(name);
        if (found == nullptr) return VARNOL_ERROR_NOT_FOUND;
        if (isDirectory(*found)) return VARNOL_ERROR_ARGUMENT;
        if (!set->archives.readEntryInto(*found, set->data)) {
            // The read itself says only that it failed; the reason comes from its last report,
            // with damaged as the answer when there was none.
            return set->messages.lastReportStatus(VARNOL_ERROR_DAMAGED);
        }
        *data = set->data.bytes.get();
        *length = set->data.length;
        return VARNOL_OK;
    });
}

// Reads through varnol_set_read_owned and copies, so a pointer obtained from that function earlier
// no longer holds its old data afterwards.
varnol_status varnol_set_read(varnol_set* set, const char* name, void* buffer, size_t capacity, size_t* length) {
    if (set == nullptr || name == nullptr || length == nullptr || (buffer == nullptr && capacity != 0)) {
        return VARNOL_ERROR_ARGUMENT;
    }
    *length = 0;
    const TableEntry* found = set->archives.findEntry(name);
    if (found == nullptr) return VARNOL_ERROR_NOT_FOUND;
    // The real length is what a good read gives: a short buffer is refused
    // before anything is read.
    if (!isDirectory(*found) && capacity < found->realLength) {
        *length = found->realLength;
        return VARNOL_ERROR_BUFFER_TOO_SMALL;
    }
    const unsigned char* data = nullptr;
    size_t read = 0;
    const varnol_status status = varnol_set_read_owned(set, name, &data, &read);
    if (status != VARNOL_OK) return status;
    // An empty entry may come with a null buffer, and memcpy must not be given a null pointer even
    // for 0 bytes.
    if (read > 0) std::memcpy(buffer, data, read);
    *length = read;
    return VARNOL_OK;
}

}  // extern "C"
