// Helpers for the archive tests: temporary directories, hand-built archives
// and byte access to files. The tests give their sets varnol's console
// reporter, so that what the library reports can be captured as the lines
// the program prints.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/console.h"
#include "codecs/cipher.h"
#include "temporary_directory.h"
#include "common/bytes.h"

namespace varnol {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes zlibCompress(const Bytes& data) {
    uLongf length = compressBound(data.size());
    Bytes out(length);
    compress(out.data(), &length, data.data(), data.size());
    out.resize(length);
    return out;
}

inline void putLe32(Bytes& out, uint32_t value) {
    uint8_t b[4];
    writeLe32(b, value);
    out.insert(out.end(), b, b + 4);
}

inline void putLe16(Bytes& out, uint16_t value) {
    uint8_t b[2];
    writeLe16(b, value);
    out.insert(out.end(), b, b + 2);
}


// The 46-byte header as this system writes it, with the given fields.
inline Bytes archiveHeader(uint32_t indexOffset, uint32_t countBias, uint32_t countField, uint32_t version) {
    Bytes out(std::begin("Master of Magic"), std::begin("Master of Magic") + 15);
    for (uint8_t i = 0; i < 15; ++i) out.push_back(i);
    putLe32(out, indexOffset);
    putLe32(out, countBias);
    putLe32(out, countField);
    putLe32(out, version);
    return out;
}

// One entry of a hand-built archive: the stored bytes as they go into the data
// area, and the index fields.
struct StoredEntry {
    std::string name;
    Bytes stored;
    uint32_t compressedLength;
    uint32_t alignedLength;
    uint32_t realLength;
    uint8_t flags;
};

// Stored form of data for a version-2 archive with the given flags: zlib,
// enciphered as readers expect (flags 1 plain, 5 leading blocks, else mixed).
inline StoredEntry version2Entry(const std::string& name, const Bytes& data, uint8_t flags) {
    StoredEntry entry{name, zlibCompress(data), 0, 0, static_cast<uint32_t>(data.size()), flags};
    entry.compressedLength = static_cast<uint32_t>(entry.stored.size());
    if (flags != 1) {
        entry.stored.resize((entry.compressedLength & ~7u) + 8, 0);
        const int digits = flags == 5 ? 0 : decimalDigits(entry.compressedLength);
        encryptEntryData(entry.stored.data(), entry.stored.size(), digits == 0, digits);
    }
    entry.alignedLength = static_cast<uint32_t>(entry.stored.size());
    return entry;
}

inline StoredEntry directoryEntry(const std::string& name, uint8_t flags) {
    return StoredEntry{name, {}, 0, 0, 0, flags};
}

// A version-2 archive: header, the entries' data back to back, the index.
inline Bytes buildVersion2Archive(const std::vector<StoredEntry>& entries, uint32_t version = 0x200,
                                  int32_t extraCount = 0) {
    Bytes data;
    Bytes raw;
    for (const StoredEntry& entry : entries) {
        raw.insert(raw.end(), entry.name.begin(), entry.name.end());
        raw.push_back(0);
        putLe32(raw, entry.compressedLength);
        putLe32(raw, entry.alignedLength);
        putLe32(raw, entry.realLength);
        raw.push_back(entry.flags);
        putLe32(raw, static_cast<uint32_t>(data.size()));
        data.insert(data.end(), entry.stored.begin(), entry.stored.end());
    }
    const Bytes compressed = zlibCompress(raw);
    Bytes out = archiveHeader(static_cast<uint32_t>(data.size()), 0,
                              static_cast<uint32_t>(entries.size() + 7 + extraCount), version);
    out.insert(out.end(), data.begin(), data.end());
    putLe32(out, static_cast<uint32_t>(compressed.size()));
    putLe32(out, static_cast<uint32_t>(raw.size()));
    out.insert(out.end(), compressed.begin(), compressed.end());
    return out;
}

// A version-1 index record with the name coded as the format requires.
inline void appendVersion1Record(Bytes& out, const StoredEntry& entry, uint32_t offset) {
    const size_t n = ((entry.name.size() + 1) & ~size_t{7}) + 8;
    Bytes block(n, 0);
    std::copy(entry.name.begin(), entry.name.end(), block.begin());
    encodeEntryName(block.data(), n);
    putLe32(out, static_cast<uint32_t>(n + 6));
    putLe16(out, 0x29);
    out.insert(out.end(), block.begin(), block.end());
    putLe32(out, 0);
    putLe32(out, entry.compressedLength + entry.realLength + 715);
    putLe32(out, entry.alignedLength + 37579);
    putLe32(out, entry.realLength);
    out.push_back(entry.flags);
    putLe32(out, offset);
}

// Stored form of data for a version-1 archive: every file enciphered, the mode
// chosen by the extension rule.
inline StoredEntry version1Entry(const std::string& name, const Bytes& data, uint8_t flags = 1) {
    StoredEntry entry{name, zlibCompress(data), 0, 0, static_cast<uint32_t>(data.size()), flags};
    entry.compressedLength = static_cast<uint32_t>(entry.stored.size());
    entry.stored.resize((entry.compressedLength & ~7u) + 8, 0);
    const int digits = hasLeadingBlocksExtension(name.c_str()) ? 0 : decimalDigits(entry.compressedLength);
    encryptEntryData(entry.stored.data(), entry.stored.size(), digits == 0, digits);
    entry.alignedLength = static_cast<uint32_t>(entry.stored.size());
    return entry;
}

inline Bytes buildVersion1Archive(const std::vector<StoredEntry>& entries, uint32_t version = 0x103) {
    Bytes data;
    Bytes index;
    for (const StoredEntry& entry : entries) {
        appendVersion1Record(index, entry, static_cast<uint32_t>(data.size()));
        data.insert(data.end(), entry.stored.begin(), entry.stored.end());
    }
    const uint32_t count = static_cast<uint32_t>(entries.size());
    Bytes out = archiveHeader(static_cast<uint32_t>(data.size()), (count + 7) * 1984,
                              (count + 7) * 1984 + count + 7, version);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), index.begin(), index.end());
    return out;
}

// LZSS stream of literals only: a zero flag byte before every eight bytes.
inline Bytes lzssLiterals(const Bytes& data) {
    Bytes out;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 8 == 0) out.push_back(0);
        out.push_back(data[i]);
    }
    return out;
}

// A PAK (names as stored) or headerless (nibble-swapped names, tag 0x12)
// archive whose entries hold LZSS streams.
struct TrailerEntry {
    std::string name;
    Bytes stream;
    uint32_t realLength;
    uint8_t flags;
};

inline Bytes buildTrailerArchive(const std::vector<TrailerEntry>& entries, bool headerless) {
    Bytes out(4, 0xEE);  // a few bytes that are no header
    std::vector<uint32_t> positions;
    for (const TrailerEntry& entry : entries) {
        positions.push_back(static_cast<uint32_t>(out.size()));
        out.insert(out.end(), entry.stream.begin(), entry.stream.end());
    }
    const uint32_t indexStart = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const TrailerEntry& entry = entries[i];
        out.push_back(static_cast<uint8_t>(entry.name.size()));
        out.push_back(entry.flags);
        putLe32(out, positions[i]);
        putLe32(out, static_cast<uint32_t>(entry.stream.size()));
        putLe32(out, entry.realLength);
        for (unsigned char c : entry.name) {
            out.push_back(headerless ? static_cast<uint8_t>((c >> 4) | (c << 4)) : c);
        }
        out.push_back(0);
    }
    putLe32(out, indexStart);
    const uint32_t count = static_cast<uint32_t>(entries.size()) - 1;
    putLe32(out, headerless ? (count << 16) : count);
    out.push_back(headerless ? 0x12 : 0x00);
    return out;
}

}  // namespace varnol
