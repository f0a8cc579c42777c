// The reader of compiled message catalogues: the catalogue the build makes
// answers the lookups the dialogs ask, and damaged files are refused without
// a read outside their bytes.
#include "names/mo_catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace varnol {

namespace {

// A catalogue file of (original, translation) pairs, in the given byte
// order, laid out as msgfmt lays it out: header, the two tables, the strings.
std::string moFile(const std::vector<std::pair<std::string, std::string>>& pairs, bool bigEndian = false) {
    // The header is seven words, 28 bytes, so the tables' places follow from the pair count alone.
    // Two pairs put the originals at 28, the translations at 44 and the first string at 60.
    std::string out;
    auto word = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            // Big-endian output starts with the top byte (shifts 24, 16, 8, 0), little-endian with
            // the lowest.
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            out.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    const uint32_t count = static_cast<uint32_t>(pairs.size());
    const uint32_t originals = 28;
    const uint32_t translations = originals + count * 8;
    word(0x950412de);
    word(0);
    word(count);
    word(originals);
    word(translations);
    word(0);  // no hash table
    word(translations + count * 8);
    uint32_t at = translations + count * 8;  // the strings follow the tables
    std::string strings;
    // The first pass writes the table of originals, the second that of translations, while the
    // string bytes gather separately and are appended at the end. With kHeader and "key"/"text",
    // the strings start at 60, 61, 65 and 106, and the file is 111 bytes long.
    for (const bool translated : {false, true}) {
        for (const auto& [key, text] : pairs) {
            const std::string& s = translated ? text : key;
            word(static_cast<uint32_t>(s.size()));
            word(at);
            strings += s;
            strings.push_back('\0');
            // The length in the table leaves out the NUL, but the next offset has to step over it.
            at += static_cast<uint32_t>(s.size()) + 1;
        }
    }
    return out + strings;
}

// Writes little-endian only, so it suits files made with bigEndian false. The four bytes at the
// offset must already exist, as nothing here grows the file.
void setWord(std::string& file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

const std::pair<std::string, std::string> kHeader{"", "Content-Type: text/plain; charset=UTF-8\n"};

TEST(MoCatalogue, TheBuiltCatalogueAnswersTheDialogsLookups) {
    std::ifstream in(VARNOL_TEST_CATALOGUE, std::ios::binary);
    ASSERT_TRUE(in) << VARNOL_TEST_CATALOGUE;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    MoCatalogue catalogue;
    ASSERT_TRUE(readMoCatalogue(bytes.str(), catalogue));
    const std::pair<const char*, const char*> lookups[] = {
        {"PCActName0", "立ち"},
        {"\xb3\xaa\xb1\xd7\xb3\xd7", "旅人"},  // an EUC-KR key
    };
    for (const auto& [key, text] : lookups) {
        const char* found = findTranslation(catalogue, key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_STREQ(found, text);
    }
    EXPECT_EQ(findTranslation(catalogue, "PCActName99"), nullptr);
    EXPECT_EQ(findTranslation(catalogue, ""), nullptr);  // the header is no translation
}

TEST(MoCatalogue, ReadsBothByteOrdersAndLooksUpByExactBytes) {
    // The keys are deliberately out of order, "b" before "a", so a lookup that trusted the file's
    // order could miss them. "a" and "ab" check that a shared prefix is no match.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        kHeader, {"b", "ビー"}, {"a", "エー"}, {"ab", "エービー"}, {"empty", ""}};
    for (const bool bigEndian : {false, true}) {
        MoCatalogue catalogue;
        ASSERT_TRUE(readMoCatalogue(moFile(pairs, bigEndian), catalogue)) << bigEndian;
        EXPECT_STREQ(findTranslation(catalogue, "a"), "エー");
        EXPECT_STREQ(findTranslation(catalogue, "ab"), "エービー");
        EXPECT_STREQ(findTranslation(catalogue, "b"), "ビー");
        EXPECT_EQ(findTranslation(catalogue, "A"), nullptr);
        EXPECT_EQ(findTranslation(catalogue, "a "), nullptr);
        // An empty translation shows the key, as gettext does.
        EXPECT_EQ(findTranslation(catalogue, "empty"), nullptr);
    }
}

TEST(MoCatalogue, RefusesDamagedFilesAndOtherCharacterSets) {
    const std::string good = moFile({kHeader, {"key", "text"}});
    {
        // Shows that the undamaged bytes are accepted, so each refusal below comes from its own
        // change.
        MoCatalogue intact;
        ASSERT_TRUE(readMoCatalogue(good, intact));
        ASSERT_STREQ(findTranslation(intact, "key"), "text");
    }
    std::vector<std::pair<const char*, std::string>> cases;
    cases.push_back({"empty", ""});
    cases.push_back({"shorter than a header", good.substr(0, 19)});
    std::string magic = good;
    magic[0] = 0;
    cases.push_back({"wrong magic", magic});
    std::string revision = good;
    // The major revision is the upper half of this word, here 2.
    setWord(revision, 4, 0x20000);
    cases.push_back({"unknown major revision", revision});
    std::string count = good;
    // At 8 bytes an entry this count makes 2^32 bytes, which wraps to 0 in 32-bit arithmetic and
    // would look as if it fitted.
    setWord(count, 8, 0x20000000);
    cases.push_back({"count beyond the file", count});
    std::string table = good;
    // Only 8 bytes remain from here, room for the first of the two entries but not the second.
    setWord(table, 16, static_cast<uint32_t>(good.size()) - 8);
    cases.push_back({"translation table past the end", table});
    std::string offset = good;
    setWord(offset, 28 + 8 + 4, 0xFFFFFFF0);  // the second original's offset
    cases.push_back({"string offset past the end", offset});
    std::string length = good;
    // In 32 bits, offset 61 plus this length wraps to 60, inside the file, so the bounds check
    // must not overflow.
    setWord(length, 28 + 8, 0xFFFFFFFF);  // the second original's length
    cases.push_back({"string length past the end", length});
    std::string unterminated = good;
    // Lengths and offsets all still fit; only a check of the terminator itself can refuse this
    // file.
    unterminated.back() = 'x';  // the last string loses its NUL
    cases.push_back({"string without its NUL", unterminated});
    cases.push_back({"cut at the last string", good.substr(0, good.size() - 3)});
    cases.push_back({"Shift-JIS catalogue", moFile({{"", "Content-Type: text/plain; charset=Shift_JIS\n"}})});
    for (const auto& [what, bytes] : cases) {
        // A fresh catalogue for each case, so that entries found after a refusal can only come
        // from that read.
        MoCatalogue catalogue;
        EXPECT_FALSE(readMoCatalogue(bytes, catalogue)) << what;
        EXPECT_TRUE(catalogue.entries.empty()) << what;
        EXPECT_EQ(findTranslation(catalogue, "key"), nullptr) << what;
    }
}

}  // namespace

}  // namespace varnol
