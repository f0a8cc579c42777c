// Writes a version-2 archive for the benchmarks through the archive writer:
// N files spread over a directory tree the way game data is, with EUC-KR
// (Hangul) directory and file names mixed with ASCII ones, small compressible
// contents of varied length, and files added in shuffled order so that a
// reader has to sort the table itself.
//
//   make_bench_archive OUTPUT COUNT SEED [SHORTEST LONGEST]
//
// SHORTEST and LONGEST bound the files' lengths in bytes (default 100 and
// 799).
// The same COUNT and SEED always give the same archive.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "bench/bench_support.h"
#include "archive/archive_entry.h"

namespace varnol {

namespace {

// A Hangul word of the given number of syllables: EUC-KR byte pairs with a
// lead byte 0xB0..0xC8 and a trail byte 0xA1..0xFE (0xB0A1..0xC8FE).
std::string hangulWord(Random& random, int syllables) {
    std::string word;
    for (int i = 0; i < syllables; ++i) {
        word.push_back(static_cast<char>(0xB0 + random.below(0xC8 - 0xB0 + 1)));
        word.push_back(static_cast<char>(0xA1 + random.below(0xFE - 0xA1 + 1)));
    }
    return word;
}

struct Category {
    const char* top;         // directory below "data\"
    const char* extension;   // file extension, with its dot
};

constexpr Category kCategories[] = {
    {"texture", ".bmp"}, {"texture", ".tga"}, {"sprite", ".spr"}, {"sprite", ".act"},
    {"model", ".rsm"},   {"wav", ".wav"},     {"palette", ".pal"}, {"imf", ".imf"},
};

constexpr const char* kAsciiWords[] = {
    "effect", "item", "monster", "npc", "prontera", "dungeon", "interface", "login",
    "map", "ground", "water", "weapon", "shield", "hair", "body", "head", "back",
    "cursor", "skill", "status", "shop", "guild", "castle", "field", "object",
};

// One directory of the tree: "data\top\sub\...\" with 1 to 3 levels below top,
// each an ASCII word, a Hangul word, or both.
std::string makeDirectory(Random& random, const Category& category) {
    std::string path = "data\\";
    path += category.top;
    path += '\\';
    const int levels = 1 + static_cast<int>(random.below(3));
    for (int level = 0; level < levels; ++level) {
        const uint32_t kind = random.below(3);
        if (kind != 1) path += kAsciiWords[random.below(sizeof kAsciiWords / sizeof kAsciiWords[0])];
        if (kind != 0) path += hangulWord(random, 2 + static_cast<int>(random.below(4)));
        path += '\\';
    }
    return path;
}

// Contents: tokens from a small vocabulary, so they deflate to roughly a
// third, with a length (shortest to longest) and mix that vary per file.
void makeContents(Random& random, uint32_t shortest, uint32_t longest, std::vector<uint8_t>& out) {
    static const char* const kTokens[] = {
        "\x00\x00\x00\x00", "\xFF\xFF", "frame ", "layer ", "0.500000 ", "\x01\x02\x03\x04",
        "sprite", "\r\n", "\xB0\xA1\xC8\xFE", "        ", "index=", "12345", "ABCD",
    };
    const size_t target = shortest + random.below(longest - shortest + 1);
    out.clear();
    while (out.size() < target) {
        const char* token = kTokens[random.below(sizeof kTokens / sizeof kTokens[0])];
        // Tokens holding zero bytes are four bytes long; the others are C strings.
        const size_t length = token[0] == '\0' ? 4 : std::char_traits<char>::length(token);
        out.insert(out.end(), token, token + length);
        if (random.below(4) == 0) out.push_back(static_cast<uint8_t>(random.next()));
    }
    out.resize(target);
}

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: %s OUTPUT COUNT SEED [SHORTEST LONGEST]\n", argv[0]);
        return 2;
    }
    const char* output = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    const uint64_t seed = std::strtoull(argv[3], nullptr, 10);
    const uint32_t shortest = argc == 6 ? static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)) : 100;
    const uint32_t longest = argc == 6 ? static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 799;
    if (shortest == 0 || longest < shortest) {
        std::fprintf(stderr, "%s: the lengths must be 1 <= SHORTEST <= LONGEST\n", argv[0]);
        return 2;
    }
    if (count <= 0) {
        std::fprintf(stderr, "%s: the entry count must be positive\n", argv[0]);
        return 2;
    }
    Random random(seed);

    // About 150 files per directory, as in real data archives.
    const size_t directoryCount = static_cast<size_t>(count) / 150 + 1;
    std::vector<std::string> directories;
    std::vector<const Category*> directoryCategory;
    for (size_t i = 0; i < directoryCount; ++i) {
        const Category& category = kCategories[random.below(sizeof kCategories / sizeof kCategories[0])];
        directories.push_back(makeDirectory(random, category));
        directoryCategory.push_back(&category);
    }

    // Names are unique through their running number; the directory and the
    // Hangul part vary.
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        const size_t directory = random.below(static_cast<uint32_t>(directoryCount));
        std::string name = directories[directory];
        if (random.below(2) == 0) name += hangulWord(random, 1 + static_cast<int>(random.below(4)));
        char number[24];
        std::snprintf(number, sizeof number, "%06ld", i);
        name += number;
        name += directoryCategory[directory]->extension;
        if (name.size() > kMaxEntryNameLength) {
            std::fprintf(stderr, "%s: generated name too long: %zu bytes\n", argv[0], name.size());
            return 1;
        }
        names.push_back(std::move(name));
    }
    // Fisher-Yates: the archive's index is in no particular order.
    for (size_t i = names.size() - 1; i > 0; --i) {
        std::swap(names[i], names[random.below(static_cast<uint32_t>(i + 1))]);
    }

    ArchiveSet archive;
    if (!archive.createArchive(output, 0x200)) {
        std::fprintf(stderr, "%s: can not create %s\n", argv[0], output);
        return 1;
    }
    std::vector<uint8_t> contents;
    for (const std::string& name : names) {
        makeContents(random, shortest, longest, contents);
        if (!archive.addFile(name.c_str(), contents.data(), static_cast<uint32_t>(contents.size()))) {
            std::fprintf(stderr, "%s: can not add %s\n", argv[0], name.c_str());
            return 1;
        }
    }
    if (!archive.finishArchive()) {
        std::fprintf(stderr, "%s: can not finish %s\n", argv[0], output);
        return 1;
    }
    return 0;
}
