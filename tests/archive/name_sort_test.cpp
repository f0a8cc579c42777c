// The chunked name sort must give exactly the order of the C string compare,
// whatever the names share: long common prefixes, names that are prefixes of
// others, bytes above 0x7F, duplicates.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "archive/name_sort.h"

namespace varnol {

namespace {

std::vector<std::string> sortWithStrcmp(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

std::vector<std::string> sortWithChunks(const std::vector<std::string>& names) {
    std::vector<uint32_t> ids(names.size());
    for (uint32_t i = 0; i < ids.size(); ++i) ids[i] = i;
    const auto nameOf = [&names](uint32_t id) { return names[id].c_str(); };
    std::vector<std::string> sorted;
    for (const name_sort::SortKey& key : name_sort::sortedOrder(ids, nameOf)) sorted.push_back(names[key.index]);
    return sorted;
}

std::vector<std::string> randomNames(uint32_t seed, size_t count, const std::string& alphabet, size_t maxLength) {
    std::mt19937 random(seed);
    const std::vector<std::string> prefixes = {"", "data\\", "data\\texture\\", "data\\texture\\effect\\",
                                               "data\\sprite\\\xc0\xce\xb0\xa3\xc1\xb7\\"};
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        std::string name = prefixes[random() % prefixes.size()];
        const size_t length = random() % (maxLength + 1);
        for (size_t j = 0; j < length; ++j) name += alphabet[random() % alphabet.size()];
        names.push_back(name.substr(0, 110));
        if (random() % 10 == 0) names.push_back(names.back());  // duplicates
        if (random() % 10 == 0) names.push_back(names.back() + "x");  // one name extends another
    }
    return names;
}

TEST(NameSort, MatchesTheCStringCompare) {
    struct Case {
        uint32_t seed;
        size_t count;
        std::string alphabet;
        size_t maxLength;
    };
    const std::vector<Case> cases = {
        {1, 50, "ab", 3},                                  // small runs, many duplicates
        {2, 3000, "ab\\.", 20},                            // runs above the radix threshold
        {3, 20000, "abcdefghij\\.", 40},                   // deep prefixes
        {4, 5000, "\x80\xb0\xc8\xfe" "A\\", 30},           // bytes above 0x7F
        {5, 4000, "a", 100},                               // names up to the limit
    };
    for (const Case& c : cases) {
        const std::vector<std::string> names = randomNames(c.seed, c.count, c.alphabet, c.maxLength);
        EXPECT_EQ(sortWithChunks(names), sortWithStrcmp(names)) << "seed " << c.seed;
    }
}

TEST(NameSort, EdgeCases) {
    for (const std::vector<std::string>& names : std::vector<std::vector<std::string>>{
             {}, {"only"}, {"same", "same", "same"}, {"", "a", ""}, {"abcdefgh", "abcdefg", "abcdefghi"}}) {
        EXPECT_EQ(sortWithChunks(names), sortWithStrcmp(names));
    }
}

}  // namespace

}  // namespace varnol
