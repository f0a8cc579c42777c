// What the archive harnesses share: a file image in memory read the way varnol
// reads an archive file (recognise it, load its index, read every entry),
// with every report dropped. A harness only has to say which kind of archive
// the image is.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "archive/grf_format.h"

namespace varnol {

// Loads the index of the image as an archive of that kind, then reads every
// entry of the table as the reader would.
inline void readWholeArchive(const uint8_t* data, size_t size, const ArchiveKind& kind) {
    const ByteSource source = memorySource(data, size);
    EntryTable table;
    loadArchiveIndex(source, kind, 0, table);
    EntryBuffer buffer;
    std::vector<uint8_t> stored;
    const Reporter silent;
    for (const TableEntry& entry : table.entries) {
        if (isDirectory(entry)) continue;
        readEntryFrom(source, kind.version, entry, buffer, stored, silent, "fuzz");
    }
}

// The image with its header's version field set, so that the harness's input
// is always read with that index layout.
inline std::vector<uint8_t> withVersion(const uint8_t* data, size_t size, uint32_t version) {
    std::vector<uint8_t> image(data, data + size);
    if (image.size() >= 46) {
        for (int i = 0; i < 4; ++i) image[42 + i] = static_cast<uint8_t>(version >> (8 * i));
    }
    return image;
}

}  // namespace varnol
