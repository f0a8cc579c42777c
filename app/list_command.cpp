// The list command and the -m filter it shares with extraction and the
// reports.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/console.h"
#include "app/name_pattern.h"
#include "archive/archive_set.h"
#include "codecs/charset.h"
#include "platform/hints.h"

namespace varnol {

std::string typedToEucKr(const std::string& typed) {
    // A two-byte EUC-KR character never takes more bytes than its form in
    // the locale's character set.
    std::vector<char> converted(typed.size() + 4);
    if (localeToEucKr(converted.data(), converted.size(), typed.c_str(), typed.size()) == 0) return converted.data();
    return typed;
}

EntryFilter entryFilterOf(const EntrySelection& selection) {
    EntryFilter filter;
    for (const std::string& pattern : selection.patterns) filter.patterns.push_back(typedToEucKr(pattern));
    filter.active = selection.matchText.has_value();
    if (filter.active) filter.text = typedToEucKr(*selection.matchText);
    return filter;
}

constexpr int kNamesAhead = 16;

bool passes(const EntryFilter& filter, const char* name) {
    if (filter.active && std::strstr(name, filter.text.c_str()) == nullptr) return false;
    if (filter.patterns.empty()) return true;
    for (const std::string& pattern : filter.patterns) {
        if (nameMatches(pattern, name)) return true;
    }
    return false;
}

namespace {

// The listing's lines ("NUMBER\tNAME\n"), gathered and handed to standard
// output a block at a time rather than formatted one by one.
class ListingLines {
public:
    ListingLines() { block_.reserve(kBlock + 64 + kMaxEntryNameLength * 4); }
    ~ListingLines() { flush(); }
    ListingLines(const ListingLines&) = delete;
    ListingLines& operator=(const ListingLines&) = delete;

    void add(int number, const char* name) {
        char digits[16];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, number);
        block_.append(digits, written.ptr);
        block_.push_back('\t');
        block_.append(name);
        block_.push_back('\n');
        if (block_.size() >= kBlock) flush();
    }
    void flush() {
        if (!block_.empty()) std::fwrite(block_.data(), 1, block_.size(), stdout);
        block_.clear();
    }

private:
    static constexpr size_t kBlock = size_t{64} << 10;
    std::string block_;
};

}  // namespace

ListSummary listEntries(const ArchiveSet& archives, const EntryFilter& filter) {
    ListSummary summary;
    const int count = archives.entryCount();
    std::string converted;
    ListingLines lines;
    for (int i = 0; i < count; ++i) {
        // The names lie in their archive's index, not in table order: fetch ahead.
        if (i + kNamesAhead < count) platform::prefetch(archives.entryAt(i + kNamesAhead).name);
        const TableEntry& entry = archives.entryAt(i);
        if (!passes(filter, entry.name)) continue;
        lines.add(i + 1, shownName(entry.name, converted));
        ++summary.listed;
    }
    return summary;
}

}  // namespace varnol
