// Entries read ahead on a pool of worker threads: entries handed over in
// order with exactly what reading them one by one on the calling thread gives
// (data, failures and the reports, on the calling thread), skipped entries
// silent, and the bytes read ahead within the limit.
#include "archive/read_ahead.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive_fixture.h"
#include "pipeline/work_pool.h"

namespace varnol {

namespace {

// Data of entry i: its length varies from a few bytes to about 40 KiB.
Bytes dataOf(int i) {
    Bytes data(static_cast<size_t>(7 + (i * 7919) % 40000));
    uint32_t state = static_cast<uint32_t>(i) * 2654435761u + 1;
    for (size_t k = 0; k < data.size(); ++k) {
        state = state * 1103515245u + 12345u;
        data[k] = static_cast<uint8_t>(k % 3 == 0 ? state >> 24 : 'a' + i % 26);  // partly compressible
    }
    return data;
}

// 120 entries, enciphered in the three ways, every ninth one damaged: its
// stream spoilt, or a real length its bytes cannot give.
std::vector<StoredEntry> manyEntries() {
    std::vector<StoredEntry> entries;
    for (int i = 0; i < 120; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "data\\%03d.bin", i);
        const uint8_t flags = i % 3 == 0 ? 1 : (i % 3 == 1 ? 3 : 5);
        StoredEntry entry = version2Entry(name, dataOf(i), flags);
        if (i % 9 == 4) entry.stored[entry.stored.size() / 2] ^= 0x5A;
        if (i % 9 == 7) entry.realLength = 1u << 30;
        entries.push_back(entry);
    }
    return entries;
}

struct Outcome {
    std::vector<bool> read;
    std::vector<Bytes> data;
    std::vector<std::string> lines;  // what was reported, as varnol prints it
    bool reportsOnCaller = true;
};

struct LineSink {
    std::vector<std::string>* lines;
    std::thread::id caller;
    bool* onCaller;
};

Reporter sinkReporter(LineSink& sink) {
    Reporter reporter;
    reporter.context = &sink;
    reporter.report = [](void* context, const Report& event) {
        LineSink& into = *static_cast<LineSink*>(context);
        into.lines->push_back(formatReport(event));
        if (std::this_thread::get_id() != into.caller) *into.onCaller = false;
    };
    return reporter;
}

// Every entry of the table in order; those at positions where skipped is
// true are not wanted.
bool skipped(size_t position) { return position % 5 == 2; }

// One by one on this thread, with the reader itself.
Outcome readInTurn(ArchiveReader& reader) {
    Outcome outcome;
    LineSink sink{&outcome.lines, std::this_thread::get_id(), &outcome.reportsOnCaller};
    reader.setReporter(sinkReporter(sink));
    EntryBuffer buffer;
    for (size_t i = 0; i < reader.entryCount(); ++i) {
        if (skipped(i)) continue;
        const bool read = reader.readEntry(reader.entryAt(i), buffer);
        outcome.read.push_back(read);
        outcome.data.emplace_back(buffer.bytes.get(), buffer.bytes.get() + buffer.length);
    }
    reader.setReporter(Reporter());
    return outcome;
}

Outcome readAhead(const ArchiveReader& reader, unsigned workers, const ReadAheadLimits& limits,
                  uint64_t& mostWaiting) {
    Outcome outcome;
    LineSink sink{&outcome.lines, std::this_thread::get_id(), &outcome.reportsOnCaller};
    const Reporter reporter = sinkReporter(sink);
    std::vector<const TableEntry*> entries;
    for (const TableEntry& entry : reader.entries()) entries.push_back(&entry);
    WorkPool pool(workers);
    ReadAhead reads(reader, entries, pool, limits);
    EntryBuffer buffer;
    for (size_t i = 0; i < reader.entryCount(); ++i) {
        EXPECT_EQ(reads.remaining(), reader.entryCount() - i);
        if (skipped(i)) {
            reads.skip();
            continue;
        }
        const bool read = reads.take(buffer, reporter);
        outcome.read.push_back(read);
        outcome.data.emplace_back(buffer.bytes.get(), buffer.bytes.get() + buffer.length);
    }
    EXPECT_EQ(reads.remaining(), 0u);
    EXPECT_FALSE(reads.take(buffer, reporter));  // nothing left: nothing read, nothing reported
    EXPECT_EQ(buffer.length, 0u);
    mostWaiting = reads.mostBytesWaiting();
    return outcome;
}

struct AheadCase {
    const char* label;
    unsigned workers;
    ReadAheadLimits limits;
};

class ReadAheadOrder : public ::testing::TestWithParam<AheadCase> {};

TEST_P(ReadAheadOrder, GivesWhatReadingInTurnGives) {
    const AheadCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("many.grf");
    const std::vector<StoredEntry> stored = manyEntries();
    writeFileBytes(path, buildVersion2Archive(stored));
    ArchiveReader reader;
    ASSERT_EQ(reader.open(path.c_str()), OpenResult::opened);
    ASSERT_EQ(reader.entryCount(), stored.size());

    const Outcome expected = readInTurn(reader);
    ASSERT_EQ(expected.lines.size(), 20u);  // the damaged entries less the skipped ones
    uint64_t mostWaiting = 0;
    const Outcome outcome = readAhead(reader, c.workers, c.limits, mostWaiting);
    EXPECT_EQ(outcome.read, expected.read);
    EXPECT_EQ(outcome.data, expected.data);
    EXPECT_EQ(outcome.lines, expected.lines);
    EXPECT_TRUE(outcome.reportsOnCaller);

    // Within the limit, unless one entry alone is larger: then it waits alone.
    std::set<uint64_t> alone;
    for (const TableEntry& entry : reader.entries()) alone.insert(uint64_t{entry.realLength} + entry.alignedLength);
    EXPECT_TRUE(mostWaiting <= c.limits.bytes || alone.count(mostWaiting) == 1) << mostWaiting;
    EXPECT_GT(mostWaiting, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    ReadAhead, ReadAheadOrder,
    ::testing::Values(AheadCase{"noWorkers", 0, ReadAheadLimits()}, AheadCase{"oneWorker", 1, ReadAheadLimits()},
                      AheadCase{"threeWorkers", 3, ReadAheadLimits()},
                      AheadCase{"oneEntryAhead", 3, ReadAheadLimits{1, uint64_t{1} << 30}},
                      AheadCase{"twoEntriesAhead", 2, ReadAheadLimits{2, uint64_t{1} << 30}},
                      // Below most entries' size (the huge lengths claimed count in full):
                      // one at a time.
                      AheadCase{"fewBytes", 3, ReadAheadLimits{64, 1000}},
                      AheadCase{"someBytes", 3, ReadAheadLimits{64, 120000}}),
    [](const auto& info) { return std::string(info.param.label); });

// Leaving before every entry is taken waits for the reads under way and reads
// nothing more.
TEST(ReadAhead, EndsEarly) {
    TempDir dir;
    const std::string path = dir.file("many.grf");
    writeFileBytes(path, buildVersion2Archive(manyEntries()));
    ArchiveReader reader;
    ASSERT_EQ(reader.open(path.c_str()), OpenResult::opened);
    std::vector<const TableEntry*> entries;
    for (const TableEntry& entry : reader.entries()) entries.push_back(&entry);
    WorkPool pool(3);
    for (int taken = 0; taken < 3; ++taken) {
        ReadAhead reads(reader, entries, pool, ReadAheadLimits{8, uint64_t{1} << 30});
        EntryBuffer buffer;
        for (int i = 0; i < taken; ++i) EXPECT_TRUE(reads.take(buffer, Reporter()));
        EXPECT_EQ(reads.remaining(), entries.size() - static_cast<size_t>(taken));
    }
}

}  // namespace

}  // namespace varnol
