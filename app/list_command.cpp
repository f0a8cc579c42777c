// The list command and the -m filter it shares with extraction and the
// reports.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/commands.h"
#include "app/console.h"
#include "app/name_pattern.h"
#include "archive/archive_set.h"
#include "codecs/charset.h"
#include "platform/hints.h"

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

ListSummary listEntries(const ArchiveSet& archives, const EntryFilter& filter) {
    ListSummary summary;
    const int count = archives.entryCount();
    std::string converted;
    for (int i = 0; i < count; ++i) {
        // The names lie in their archive's index, not in table order: fetch ahead.
        if (i + kNamesAhead < count) platform::prefetch(archives.entryAt(i + kNamesAhead).name);
        const TableEntry& entry = archives.entryAt(i);
        if (!passes(filter, entry.name)) continue;
        std::printf("%d\t%s\n", i + 1, shownName(entry.name, converted));
        ++summary.listed;
    }
    return summary;
}
