// Claiming a file for an update: the lock's outcomes, and the temporary
// files of killed replacements cleared once the lock is held.
#include "platform/update_claim.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "platform/replacement_file.h"
#include "platform_fixture.h"

namespace varnol {

namespace {

TEST(PlatformUpdateClaim, TemporaryFilesAreRecognisedByTheirTarget) {
    // A prefix that spelled out all 230 characters could not stay below 140, so long targets must
    // be shortened in it.
    const std::string longName(230, 'n');
    const std::string longPrefix = platform::replacementPrefix(longName);
    EXPECT_LT(longPrefix.size(), 140u);
    struct Case {
        std::string candidate;
        std::string target;
        bool ours;
    };
    // A match needs a dot, the whole target name, ".replace-" and exactly six letters or digits.
    // The "ata.grf" and "data.gr" rows show that part of the target's name is not enough. The last
    // row differs from longName only in its 230th character, so a shortened prefix must still
    // depend on the whole name.
    const Case cases[] = {
        {".data.grf.replace-AbC123", "data.grf", true},
        {".data.grf.replace-000000", "data.grf", true},
        {".data.grf.replace-AbC12", "data.grf", false},    // too short
        {".data.grf.replace-AbC1234", "data.grf", false},  // too long
        {".data.grf.replace-AbC_12", "data.grf", false},   // not a letter or digit
        {"data.grf.replace-AbC123", "data.grf", false},    // no leading dot
        {".data.grf.replace-AbC123", "ata.grf", false},
        {".data.grf.replace-AbC123", "data.gr", false},
        {".a.act.replace-x1y2z3", "a.act", true},
        {longPrefix + "Zz9Zz9", longName, true},
        // Long names that share their first bytes are told apart.
        {longPrefix + "Zz9Zz9", std::string(229, 'n') + "m", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::isReplacementOf(c.candidate, c.target), c.ours) << c.candidate << " of " << c.target;
    }
}

TEST(PlatformUpdateClaim, ClaimRemovesOnlyTheLeftoversOfItsFile) {
    PlatformScratch scratch;
    const std::string path = scratch.file("data.grf");
    writeText(path, "archive");
    // Only the first two belong to data.grf. The others have another target, a five-character
    // ending and no leading dot, and must survive the claim.
    for (const char* name : {".data.grf.replace-AbC123", ".data.grf.replace-xyz789", ".other.grf.replace-AbC123",
                             ".data.grf.replace-AbC12", "data.grf.replace-AbC123"}) {
        writeText(scratch.file(name), "left");
    }
    platform::FileLock lock;
    // Starts at -1 so that the 0 checked below can only have been set by the claim.
    int error = -1;
    ASSERT_EQ(platform::claimForUpdate(path, lock, error), platform::ClaimResult::claimed);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(lock.isLocked());
    // The whole set is compared, so a leftover that stays and a file wrongly removed both fail.
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"data.grf", ".other.grf.replace-AbC123",
                                                      ".data.grf.replace-AbC12", "data.grf.replace-AbC123"}));

    // Held: a second claim is busy and removes nothing, even a new leftover.
    writeText(scratch.file(".data.grf.replace-QwE456"), "being written");
    // A separate lock object in the same process is turned away too, so the lock works between
    // objects and not just between programs.
    platform::FileLock second;
    EXPECT_EQ(platform::claimForUpdate(path, second, error), platform::ClaimResult::busy);
    EXPECT_FALSE(second.isLocked());
    // Clearing before taking the lock would delete a temporary file that the holder may still be
    // writing.
    EXPECT_EQ(scratch.names().count(".data.grf.replace-QwE456"), 1u);
}

TEST(PlatformUpdateClaim, OnlyAMissingFileGoesOnWithoutTheLock) {
    PlatformScratch scratch;
    const std::string path = scratch.file("aaa.act");
    writeText(path, "act");
    // One lock object serves both claims, which works because a claim that fails leaves it
    // unlocked.
    platform::FileLock lock;
    int error = 0;
    EXPECT_EQ(platform::claimForUpdate(scratch.file("missing.act"), lock, error), platform::ClaimResult::missing);
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(lock.isLocked());

    platform::injectLockFailure(ENOLCK);
    const platform::ClaimResult result = platform::claimForUpdate(path, lock, error);
    // Switched off before the results are checked, so that the injected failure does not reach
    // later tests.
    platform::injectLockFailure(0);
    EXPECT_EQ(result, platform::ClaimResult::refused);
    EXPECT_EQ(error, ENOLCK);
    EXPECT_FALSE(lock.isLocked());
}

// The temporary file of a replacement is named after its target, and goes
// when the replacement is abandoned.
TEST(PlatformUpdateClaim, ReplacementWritesBesideItsTargetUnderItsName) {
    PlatformScratch scratch;
    const std::string path = scratch.file("aaa.act");
    writeText(path, "old");
    {
        platform::ReplacementFile replacement;
        ASSERT_TRUE(replacement.begin(path));
        const std::set<std::string> names = scratch.names();
        // The target and one temporary file; without this check the loop below could pass having
        // tested nothing.
        ASSERT_EQ(names.size(), 2u);
        for (const std::string& name : names) {
            if (name != "aaa.act") {
                // The ending is not known in advance, so the name goes through the same test that
                // recognises leftovers. This ties the names begin() makes to those a claim can
                // clear.
                EXPECT_TRUE(platform::isReplacementOf(name, "aaa.act")) << name;
            }
        }
    }
    // The inner scope ended without completing the replacement, so its destructor has removed the
    // temporary file.
    EXPECT_EQ(scratch.names(), std::set<std::string>{"aaa.act"});
    EXPECT_EQ(readText(path), "old");
}

}  // namespace

}  // namespace varnol
