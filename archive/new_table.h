// The table an in-place update leaves behind, as it is planned: what the new
// index holds, walked in the index's order, and handed to the reader once
// the file holds it. Two kinds: the merged table of a patch (the reader's
// table with records replaced and names added, in name order) and the kept
// positions of a removal (the reader's entries at those positions, in that
// order, and no others).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "archive/archive_entry.h"
#include "archive/archive_reader.h"

namespace varnol {

// Where a walk in the new index's order stopped: the reader's table (or the
// kept positions) up to position, and for a merged table the added names
// below name, are behind it. A merged table's walk to the end leaves it
// ended: everything is behind it.
struct TableCursor {
    size_t position = 0;
    std::string name;
    bool ended = false;
};

// The place of a file's data: offset and aligned length.
struct DataSpan {
    uint32_t offset;
    uint32_t length;
};

class MergedTable {
public:
    explicit MergedTable(const ArchiveReader& reader) : reader_(&reader) {}

    // Records an entry placed by the update, replacing the entry of that name
    // (a table entry keeps its source archive). Returns the data place of the
    // file it replaced, which becomes free.
    std::optional<DataSpan> put(const ArchiveEntry& record);

    // Calls visit(entry) for the entries from cursor on whose names are
    // below below (nullptr: all of them), and moves the cursor past them.
    template <typename Visit>
    void walk(TableCursor& cursor, const char* below, Visit visit) const;
    template <typename Visit>
    void forEach(Visit visit) const {
        TableCursor start;
        walk(start, nullptr, visit);
    }
    // At least the number of entries a walk visits.
    size_t sizeBound() const { return reader_->entryCount() + added_.size(); }
    void commitTo(ArchiveReader& reader) const;

private:
    const ArchiveReader* reader_;
    std::map<uint32_t, ArchiveEntry> replaced_;  // table position -> new record
    std::map<std::string, ArchiveEntry> added_;  // names not in the table, in name order
};

class KeptTable {
public:
    KeptTable(const ArchiveReader& reader, std::vector<uint32_t> positions)
        : reader_(&reader), kept_(std::move(positions)) {}

    // The kept positions take no new records.
    std::optional<DataSpan> put(const ArchiveEntry&) { return std::nullopt; }
    template <typename Visit>
    void walk(TableCursor& cursor, const char* /*below: the kept order is not by name*/, Visit visit) const {
        const std::vector<TableEntry>& table = reader_->entries();
        for (; cursor.position < kept_.size(); ++cursor.position) visit(table[kept_[cursor.position]]);
    }
    template <typename Visit>
    void forEach(Visit visit) const {
        TableCursor start;
        walk(start, nullptr, visit);
    }
    size_t sizeBound() const { return kept_.size(); }
    void commitTo(ArchiveReader& reader) const;

private:
    const ArchiveReader* reader_;
    std::vector<uint32_t> kept_;
};

// What the new index holds: a merged table until the update is told which
// positions alone to keep.
class NewTable {
public:
    explicit NewTable(const ArchiveReader& reader) : kind_(std::in_place_type<MergedTable>, reader) {}

    // From now on the new index holds the reader's entries at these
    // positions, in this order, and no others.
    void keepOnly(const ArchiveReader& reader, std::vector<uint32_t> positions) {
        kind_.emplace<KeptTable>(reader, std::move(positions));
    }
    // Only a merged table is in name order, so that a part of it can be
    // final before the rest is known.
    bool isInNameOrder() const { return std::holds_alternative<MergedTable>(kind_); }

    std::optional<DataSpan> put(const ArchiveEntry& record) {
        return std::visit([&record](auto& table) { return table.put(record); }, kind_);
    }
    // Calls visit(entry) for the entries from cursor on, in the new index's
    // order, and moves the cursor past them; a merged table stops at the
    // first name not below below (nullptr: nowhere).
    template <typename Visit>
    void walk(TableCursor& cursor, const char* below, Visit visit) const {
        std::visit([&](const auto& table) { table.walk(cursor, below, visit); }, kind_);
    }
    template <typename Visit>
    void forEach(Visit visit) const {
        std::visit([&](const auto& table) { table.forEach(visit); }, kind_);
    }
    size_t sizeBound() const {
        return std::visit([](const auto& table) { return table.sizeBound(); }, kind_);
    }
    // Makes the reader's table what the new index holds.
    void commitTo(ArchiveReader& reader) const {
        std::visit([&reader](const auto& table) { table.commitTo(reader); }, kind_);
    }

private:
    std::variant<MergedTable, KeptTable> kind_;
};

template <typename Visit>
void MergedTable::walk(TableCursor& cursor, const char* below, Visit visit) const {
    // The table in name order, with replaced records in their places and the
    // added names merged in: one pass over the three, each in order, resumed
    // where the cursor stands (names may have been added behind it since).
    if (cursor.ended) return;
    const std::vector<TableEntry>& table = reader_->entries();
    auto added = added_.lower_bound(cursor.name);
    auto replaced = replaced_.lower_bound(static_cast<uint32_t>(std::min<size_t>(cursor.position, UINT32_MAX)));
    const auto isBelow = [below](const char* name) { return below == nullptr || std::strcmp(name, below) < 0; };
    for (;;) {
        const bool tableLeft = cursor.position < table.size();
        if (added != added_.end() && (!tableLeft || std::strcmp(added->second.name, table[cursor.position].name) < 0)) {
            if (!isBelow(added->second.name)) break;
            visit(TableEntry(added->second));
            ++added;
            continue;
        }
        if (!tableLeft) break;
        const bool isReplaced = replaced != replaced_.end() && replaced->first == cursor.position;
        const TableEntry entry = isReplaced ? TableEntry(replaced->second) : table[cursor.position];
        if (!isBelow(entry.name)) break;
        visit(entry);
        if (isReplaced) ++replaced;
        ++cursor.position;
    }
    if (below != nullptr) {
        cursor.name = below;
    } else {
        cursor.ended = true;
    }
}

}  // namespace varnol
