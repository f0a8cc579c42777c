// Archives that ask for more memory than the program may have: the
// allocation failure is reported, the archive counts as not read, and the run
// ends with status 1 (never 0, never a crash). The runs get a limit on their
// address space, which the sanitizers cannot work under.
#include <gtest/gtest.h>

#include "merge_cli_fixture.h"

using namespace mergefx;
using mergecli::runVarnol;

namespace {

constexpr long kLimit = 64L << 20;

}  // namespace

// A version-2 index that claims to inflate to 1.5 GB: its buffer cannot be
// had, so the archive contributes no entries, and that is a failure.
TEST(MemoryLimit, IndexBufferThatCannotBeAllocated) {
    if (mergecli::kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit";
    if (cli::windowsPrograms()) GTEST_SKIP() << "Wine needs more address space than the limit to start";
    mergecli::OpenScratchDir dir;
    const uint32_t compressed = 1500000;
    Bytes bytes = header(0, 0, 8, 0x200);
    putLe32At(bytes, kHeaderSize, compressed);
    putLe32At(bytes, kHeaderSize + 4, 1500000000u);
    bytes.resize(kHeaderSize + 8 + compressed, 0x5A);
    writeFile(dir.file("big.grf"), bytes);
    mergecli::RunOptions options;
    options.addressSpaceLimit = kLimit;
    const mergecli::Run run = runVarnol(dir.path(), {"-t", "big.grf"}, options);
    EXPECT_EQ(run.out, "can not memory allocate. At version 2 index\n");
    EXPECT_EQ(run.status, 1);
}

// A version-1 index of 400,000 records: the index itself fits, the entry
// table it needs (130 bytes a record) does not.
TEST(MemoryLimit, EntryTableThatCannotGrow) {
    if (mergecli::kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit";
    if (cli::windowsPrograms()) GTEST_SKIP() << "Wine needs more address space than the limit to start";
    mergecli::OpenScratchDir dir;
    const uint32_t count = 400000;
    const Bytes one = version1Index({record("a", 46, 0, 0, 0, 2)});
    Bytes bytes = header(0, (count + 7) * 1984, (count + 7) * 1985, 0x103);
    bytes.reserve(bytes.size() + one.size() * count);
    for (uint32_t i = 0; i < count; ++i) bytes.insert(bytes.end(), one.begin(), one.end());
    writeFile(dir.file("many.grf"), bytes);
    mergecli::RunOptions options;
    options.addressSpaceLimit = kLimit;
    const mergecli::Run run = runVarnol(dir.path(), {"-t", "many.grf"}, options);
    EXPECT_EQ(run.out.rfind("can not memory allocate. At ", 0), 0u) << run.out.substr(0, 200);
    EXPECT_EQ(run.status, 1);
}
