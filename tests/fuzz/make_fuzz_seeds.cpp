// Writes the seed corpus of the fuzzing harnesses: files made by our own
// writers (the archive writer, the in-place updater, quillet's ACT writer)
// and small hand-built images of the formats we only read.
//
//   make_fuzz_seeds DIRECTORY     (one subdirectory per harness)
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../common/act_fixture.h"
#include "../viewer/spr_fixture.h"
#include "archive/archive_set.h"
#include "common/act_animation.h"
#include "common/bytes.h"
#include "quillet/act_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string root;
int written = 0;

bool save(const std::string& harness, const std::string& name, const Bytes& bytes) {
    const std::string directory = root + "/" + harness;
    ::mkdir(directory.c_str(), 0777);
    std::ofstream out(directory + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++written;
    return static_cast<bool>(out);
}

Bytes readBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

void putLe32(Bytes& out, uint32_t value) {
    uint8_t b[4];
    writeLe32(b, value);
    out.insert(out.end(), b, b + 4);
}

Bytes pattern(size_t length, uint8_t seed) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>((i * 31 + seed) ^ (i >> 3));
    return bytes;
}

// An archive written by the archive writer, then (when patched) merged with
// a patch and reduced by the in-place updater, so that gaps, replaced
// entries and indexes in gaps occur.
Bytes writtenArchive(uint16_t version, bool patched) {
    const std::string path = root + "/.work.grf";
    const std::string patchPath = root + "/.patch.gpf";
    ArchiveSet writer;
    writer.createArchive(path.c_str(), version);
    const Bytes small = text("a small text file");
    writer.addFile("data\\readme.txt", small.data(), static_cast<uint32_t>(small.size()));
    const Bytes big = pattern(3000, 7);
    writer.addFile("data\\sprite\\big.spr", big.data(), static_cast<uint32_t>(big.size()));
    const Bytes map = pattern(400, 9);
    writer.addFile("data\\MAP.GAT", map.data(), static_cast<uint32_t>(map.size()));
    writer.addFile("data\\empty.txt", nullptr, 0);
    writer.finishArchive();
    if (patched) {
        ArchiveSet patch;
        patch.createArchive(patchPath.c_str(), 0x200);
        const Bytes changed = text("a changed text file, longer than before");
        patch.addFile("data\\readme.txt", changed.data(), static_cast<uint32_t>(changed.size()));
        patch.addFile("data\\new.act", map.data(), static_cast<uint32_t>(map.size()));
        patch.finishArchive();
        ArchiveSet target;
        target.openArchive(path.c_str());
        target.mergePatch(patchPath.c_str());
        ArchiveSet other;
        other.openArchive(patchPath.c_str());
        ArchiveSet reduced;
        reduced.openArchive(path.c_str());
        reduced.removeEntries(path.c_str(), other, 2);
        std::remove(patchPath.c_str());
    }
    Bytes bytes = readBack(path);
    std::remove(path.c_str());
    return bytes;
}

// The input of the records harness for a version-2 archive image: the
// length of its data area, the data area, and its inflated index records.
Bytes recordsInput(const Bytes& archive) {
    const uint32_t indexOffset = readLe32(archive.data() + 30);
    const size_t indexStart = 46 + size_t{indexOffset};
    Bytes raw(readLe32(archive.data() + indexStart + 4));
    uLongf length = raw.size();
    uncompress(raw.data(), &length, archive.data() + indexStart + 8, readLe32(archive.data() + indexStart));
    Bytes input;
    putLe32(input, indexOffset);
    input.insert(input.end(), archive.begin() + 46, archive.begin() + static_cast<std::ptrdiff_t>(indexStart));
    input.insert(input.end(), raw.begin(), raw.end());
    return input;
}

// LZSS of literals only: a zero flag byte before every eight bytes.
Bytes lzssLiterals(const Bytes& data) {
    Bytes out;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 8 == 0) out.push_back(0);
        out.push_back(data[i]);
    }
    return out;
}

// A PAK (names as stored) or headerless (nibble-swapped names, tag 0x12)
// archive of LZSS entries.
Bytes trailerArchive(bool headerless) {
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"data\\a.txt", text("first file of the archive")}, {"data\\", {}}, {"b.bin", pattern(70, 3)}};
    Bytes out(4, 0xEE);
    std::vector<uint32_t> positions;
    std::vector<Bytes> streams;
    for (const auto& [name, data] : files) {
        positions.push_back(static_cast<uint32_t>(out.size()));
        streams.push_back(lzssLiterals(data));
        out.insert(out.end(), streams.back().begin(), streams.back().end());
    }
    const uint32_t indexStart = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& name = files[i].first;
        out.push_back(static_cast<uint8_t>(name.size()));
        out.push_back(name.back() == '\\' ? 2 : 1);
        putLe32(out, positions[i]);
        putLe32(out, static_cast<uint32_t>(streams[i].size()));
        putLe32(out, static_cast<uint32_t>(files[i].second.size()));
        for (unsigned char c : name) out.push_back(headerless ? static_cast<uint8_t>((c >> 4) | (c << 4)) : c);
        out.push_back(0);
    }
    putLe32(out, indexStart);
    const uint32_t count = static_cast<uint32_t>(files.size()) - 1;
    putLe32(out, headerless ? (count << 16) : count);
    out.push_back(headerless ? 0x12 : 0x00);
    return out;
}

Bytes lzssSeed(uint32_t outLength, const Bytes& stream) {
    Bytes out;
    putLe32(out, outLength);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

SprFixtureFrame sprFrame(uint16_t width, uint16_t height, Bytes data) {
    SprFixtureFrame frame;
    frame.width = width;
    frame.height = height;
    frame.data = std::move(data);
    return frame;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    root = argv[1];
    ::mkdir(root.c_str(), 0777);

    save("grf_version1", "written", writtenArchive(0x103, false));
    save("grf_version1", "merged-and-reduced", writtenArchive(0x103, true));
    save("grf_version1", "easy-mode-version", writtenArchive(0x102, false));
    save("grf_version2", "written", writtenArchive(0x200, false));
    save("grf_version2", "merged-and-reduced", writtenArchive(0x200, true));
    save("grf_version2_records", "written", recordsInput(writtenArchive(0x200, false)));

    save("pak_trailer", "three-entries", trailerArchive(false));
    save("headerless_trailer", "three-entries", trailerArchive(true));

    save("lzss", "literals", lzssSeed(24, lzssLiterals(pattern(24, 1))));
    save("lzss", "back-reference", lzssSeed(24, {0x02, 0x41, 0x01, 0xF0, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47}));
    save("lzss", "short-stream", lzssSeed(100, lzssLiterals(pattern(10, 2))));

    SprFixture plain;
    plain.version = 0x200;
    plain.indexed.push_back(sprFrame(3, 2, {1, 2, 3, 0, 5, 6}));
    plain.rgba.push_back(sprFrame(1, 2, {255, 1, 2, 3, 128, 4, 5, 6}));
    save("spr", "plain-and-rgba", buildSpr(plain));
    SprFixture compressed;
    compressed.version = 0x201;
    compressed.indexed.push_back(sprFrame(4, 2, {7, 0, 3, 9, 8, 0, 2}));
    save("spr", "run-length", buildSpr(compressed));
    SprFixture old;
    old.version = 0x101;
    old.indexed.push_back(sprFrame(2, 1, {4, 0}));
    save("spr", "without-rgba", buildSpr(old));

    for (const uint16_t version : {0x101, 0x201, 0x202, 0x203, 0x204, 0x205}) {
        const Bytes fixture = buildAct(sampleAct(version));
        ActAnimation animation;
        Bytes rewritten;
        if (!decodeAct(fixture.data(), fixture.size(), animation) || !serializeAct(animation, rewritten)) {
            std::fprintf(stderr, "make_fuzz_seeds: the ACT fixture of version %x does not round-trip\n", version);
            return 1;
        }
        char name[32];
        std::snprintf(name, sizeof name, "version-%x", version);
        save("act", name, rewritten);
    }
    std::printf("%d seeds written to %s\n", written, root.c_str());
    return 0;
}
