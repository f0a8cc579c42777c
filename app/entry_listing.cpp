// The listings of --long and --json: the entries -t lists, with their
// sizes, flags, offset and archive.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/console.h"
#include "archive/archive_set.h"
#include "codecs/charset.h"
#include "common/text_format.h"

namespace varnol {

namespace {

std::string lastComponent(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<int> passingPositions(const ArchiveSet& archives, const EntryFilter& filter) {
    std::vector<int> positions;
    for (int i = 0; i < archives.entryCount(); ++i) {
        if (passes(filter, archives.entryAt(i).name)) positions.push_back(i);
    }
    return positions;
}

// Length of the UTF-8 sequence that starts at text[at], or 0 when none does.
size_t utf8SequenceLength(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                                      : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// text as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += formatText("\\u%04x", c);
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out + "\"";
}

std::string hexOf(const char* bytes) {
    std::string out;
    for (const char* c = bytes; *c != '\0'; ++c) out += formatText("%02x", static_cast<unsigned char>(*c));
    return out;
}

// The name as UTF-8 JSON, or null when its bytes are not EUC-KR.
std::string jsonName(const char* eucKr) {
    const size_t length = std::char_traits<char>::length(eucKr);
    std::vector<char> converted(length * 3 + 4);
    if (eucKrToUtf8(converted.data(), converted.size(), eucKr, length) != 0) return "null";
    return jsonString(converted.data());
}

}  // namespace

ListSummary listEntryColumns(const ArchiveSet& archives, const EntryFilter& filter) {
    ListSummary summary;
    const std::vector<int> positions = passingPositions(archives, filter);
    // Widths from the widest value of each column, at least its heading's.
    std::string widest = formatText("%d", archives.entryCount());
    int number = static_cast<int>(widest.size()), stored = 6, real = 4, offset = 6, archive = 7;
    std::vector<std::string> archiveNames;
    for (int a = 0; a < archives.archiveCount(); ++a) {
        archiveNames.push_back(lastComponent(archives.archivePath(a)));
        archive = std::max(archive, static_cast<int>(archiveNames.back().size()));
    }
    for (const int i : positions) {
        const TableEntry& entry = archives.entryAt(i);
        stored = std::max(stored, static_cast<int>(formatText("%" PRIu32, entry.compressedLength).size()));
        real = std::max(real, static_cast<int>(formatText("%" PRIu32, entry.realLength).size()));
        offset = std::max(offset, static_cast<int>(formatText("%" PRIu32, entry.offset).size()));
    }
    if (positions.empty()) return summary;
    number = std::max(number, 2);
    std::printf("%*s  %*s  %*s  %-6s  %*s  %-*s  %s\n", number, "No", stored, "Stored", real, "Size", "Flags", offset,
                "Offset", archive, "Archive", "Name");
    std::string converted;
    for (const int i : positions) {
        const TableEntry& entry = archives.entryAt(i);
        const char* kind = isDirectory(entry) ? "dir " : "    ";
        std::printf("%*d  %*" PRIu32 "  %*" PRIu32 "  %s%02x  %*" PRIu32 "  %-*s  %s\n", number, i + 1, stored,
                    entry.compressedLength, real, entry.realLength, kind, entry.flags, offset, entry.offset, archive,
                    archiveNames[entry.archiveIndex].c_str(), shownName(entry.name, converted));
        ++summary.listed;
    }
    return summary;
}

ListSummary listEntriesAsJson(const ArchiveSet& archives, const EntryFilter& filter) {
    ListSummary summary;
    for (const int i : passingPositions(archives, filter)) {
        const TableEntry& entry = archives.entryAt(i);
        std::printf("{\"number\":%d,\"name\":%s,\"name_hex\":\"%s\",\"stored\":%" PRIu32 ",\"aligned\":%" PRIu32
                    ",\"size\":%" PRIu32 ",\"flags\":%u,\"directory\":%s,\"offset\":%" PRIu32 ",\"archive\":%s}\n",
                    i + 1, jsonName(entry.name).c_str(), hexOf(entry.name).c_str(), entry.compressedLength,
                    entry.alignedLength, entry.realLength, static_cast<unsigned>(entry.flags),
                    isDirectory(entry) ? "true" : "false", entry.offset,
                    jsonString(archives.archivePath(entry.archiveIndex)).c_str());
        ++summary.listed;
    }
    return summary;
}

}  // namespace varnol
