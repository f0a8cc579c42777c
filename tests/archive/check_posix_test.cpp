// Checking an archive that another file replaces under its name once it is
// open (a rename over it, as an updater's commit does): the reads go through
// the handle the reader opened, so they still see the archive whose table
// they check. (Windows cannot rename over an open file.)
#include <gtest/gtest.h>

#include <cstdio>

#include "archive/archive_check.h"
#include "merge_fixture.h"

namespace varnol {

using namespace mergefx;

namespace {

// Renames from over to, once, when the reads of the first archive begin.
struct Swap {
    std::string from;
    std::string to;
    int renames = 0;
};

void swapFiles(void* context, int archive) {
    Swap& swap = *static_cast<Swap*>(context);
    if (archive != 0 || swap.renames > 0) return;
    ASSERT_EQ(std::rename(swap.from.c_str(), swap.to.c_str()), 0);
    ++swap.renames;
}

class BeforeReads {
public:
    explicit BeforeReads(Swap& swap) { setBeforeReadsHook(swapFiles, &swap); }
    ~BeforeReads() { setBeforeReadsHook(nullptr, nullptr); }
};

std::vector<std::string> damageLines(const ArchiveReader& reader, unsigned threads) {
    std::vector<std::string> lines;
    Reporter reporter;
    reporter.context = &lines;
    reporter.report = [](void* context, const Report& event) {
        static_cast<std::vector<std::string>*>(context)->push_back(formatReport(event));
    };
    const std::vector<ArchiveCheck> checks = checkArchives(reader, threads, reporter);
    EXPECT_EQ(checks.size(), 1u);
    if (!checks.empty()) {
        EXPECT_EQ(checks[0].entriesChecked, 600u);
        EXPECT_EQ(checks[0].damaged, lines.size());
    }
    return lines;
}

}  // namespace

TEST(CheckPosix, ReadsTheFileItOpenedWhenAnotherTakesItsName) {
    ScratchDir dir;
    // Enough entries and bytes for several threads.
    std::vector<Placed> entries;
    uint32_t offset = 46;
    for (int i = 0; i < 600; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "data\\%03d.bin", i);
        entries.push_back(file(name, offset, noise(8000 + i, static_cast<uint32_t>(i)), 0x200));
        offset = endOf(entries.back());
    }
    const Bytes original = layout(0x200, entries);
    // A file of the same size and layout whose stored bytes are other ones.
    Bytes other = original;
    for (uint32_t i = 46; i < offset; ++i) other[i] ^= 0x5A;

    const std::string path = dir.file("data.grf");
    const std::string replacement = dir.file("new.grf");
    writeFile(path, original);
    ArchiveReader reader;
    ASSERT_EQ(reader.open(path.c_str()), OpenResult::opened);

    for (const unsigned threads : {1u, 4u}) {
        writeFile(replacement, other);
        Swap swap{replacement, path};
        {
            const BeforeReads hook(swap);
            EXPECT_EQ(damageLines(reader, threads), std::vector<std::string>()) << threads << " threads";
        }
        EXPECT_EQ(swap.renames, 1);
        EXPECT_EQ(readFile(path), other) << "the name now holds the other file";
    }
}

}  // namespace varnol
