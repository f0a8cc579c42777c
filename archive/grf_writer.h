// Writing the GRF/GPF layout: an entry's stored bytes, and the index block
// with the header fields that point to it. Shared by the writer of new
// archives and the in-place updater, so both write the very same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/archive_entry.h"
#include "archive/grf_format.h"

// Compresses an entry's bytes for an archive of the given version family.
// Version 1 data is padded to its aligned length and enciphered (leading
// blocks only for the four special extensions). False when compression fails.
bool encodeEntryData(const char* name, const uint8_t* data, uint32_t length, uint32_t family,
                     std::vector<uint8_t>& out, uint32_t& compressedLength, uint32_t& alignedLength);

// A fresh table record for data placed by a writer. A name longer than readers
// accept (110 bytes) is cut there, so the archive can be opened again.
ArchiveEntry placedEntry(const char* name, uint32_t compressedLength, uint32_t alignedLength,
                         uint32_t realLength, uint8_t flags, uint32_t offset);

// Index records as this system writes them; relativeOffset counts from the end
// of the header.
void appendVersion1IndexRecord(std::vector<uint8_t>& out, const ArchiveEntry& entry, uint32_t relativeOffset);
void appendVersion2IndexRecord(std::vector<uint8_t>& out, const ArchiveEntry& entry, uint32_t relativeOffset);

// The index of one archive, built record by record.
struct IndexBuilder {
    uint32_t family = 0;
    uint32_t count = 0;        // records added
    std::vector<uint8_t> raw;  // version 1: the records as stored; version 2: before compression
};

// Starts an index for the family; expectedBytes (may be 0) sizes the buffer.
void beginIndex(IndexBuilder& builder, uint32_t family, size_t expectedBytes);
void addIndexRecord(IndexBuilder& builder, const ArchiveEntry& entry, uint32_t relativeOffset);
// The block to write where the index goes: version 1 the records; version 2
// the compressed length, the raw length and the compressed records. False
// when compression fails.
bool finishIndex(IndexBuilder& builder, std::vector<uint8_t>& block);

// Header bytes 30 to 41 (index offset, count bias, count field) for an index
// of count entries at indexOffset. Version 1 derives the bias from the count;
// version 2 keeps the bias given (0 for a new archive).
void indexHeaderFields(uint8_t fields[12], uint32_t family, uint32_t indexOffset, uint32_t count,
                       uint32_t version2CountBias);
