// The list command and the -m filter it shares with extraction and the
// reports.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/commands.h"
#include "app/console.h"
#include "archive/archive_set.h"
#include "codecs/charset.h"
#include "platform/hints.h"

EntryFilter entryFilterOf(const Options& options) {
    EntryFilter filter;
    filter.active = options.matchFilter;
    filter.text = options.matchText;
    if (!filter.active) return filter;
    // A two-byte EUC-KR character never takes more bytes than its form in
    // the locale's character set.
    std::vector<char> converted(options.matchText.size() + 4);
    if (localeToEucKr(converted.data(), converted.size(), options.matchText.c_str(), options.matchText.size()) == 0) {
        filter.text = converted.data();
    }
    return filter;
}

constexpr int kNamesAhead = 16;

bool passes(const EntryFilter& filter, const char* name) {
    return !filter.active || std::strstr(name, filter.text.c_str()) != nullptr;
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
