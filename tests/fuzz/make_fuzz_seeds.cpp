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

#include "../sprites/act_fixture.h"
#include "../sprites/spr_fixture.h"
#include "archive/archive_set.h"
#include "archive/grf_format.h"
#include "archive/grf_writer.h"
#include "archive/index_builder.h"
#include "sprites/act_animation.h"
#include "common/bytes.h"
#include "sprites/act_writer.h"

namespace varnol {

namespace {

using Bytes = std::vector<uint8_t>;

std::string root;
int written = 0;

// The options byte of the update harnesses: by data for the removal,
// dropping damaged entries for the repack, a PAK name for the archive changed.
constexpr uint8_t kRemovalByData = 0x10;
constexpr uint8_t kDropDamaged = 0x10;
constexpr uint8_t kPakName = 0x20;
constexpr uint8_t kFailingWrite = 0x40;
constexpr uint8_t kKilledAtWrite = 0x80;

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
        reduced.removeEntries(other, 2);
        std::remove(patchPath.c_str());
    }
    Bytes bytes = readBack(path);
    std::remove(path.c_str());
    return bytes;
}

// Bytes that zlib cannot shrink, the same on every run.
Bytes noise(size_t length) {
    Bytes bytes(length);
    uint32_t state = 2463534242u;
    for (uint8_t& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

Bytes zlibStream(const Bytes& data) {
    uLongf length = compressBound(data.size());
    Bytes out(length);
    compress(out.data(), &length, data.data(), data.size());
    out.resize(length);
    return out;
}

// Enough stored bytes that a real length just below 4 GiB could come from
// them, so that the reader does not refuse it as plainly damaged.
constexpr size_t kStreamForFourGiB = 4400000;

// A version-2 archive of entries that state real lengths just below 4 GiB,
// all over one valid zlib stream: no 32-bit program can have their buffers,
// and for a 64-bit one the stream ends long before the stated length.
Bytes nearFourGiBEntries() {
    const Bytes stream = zlibStream(noise(kStreamForFourGiB));
    Bytes raw;
    const char* names[] = {"data\\a.bin", "data\\b.bin", "data\\c.bin"};
    const uint32_t lengths[] = {0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u};
    for (int i = 0; i < 3; ++i) {
        ArchiveEntry entry{};
        std::snprintf(entry.name, sizeof entry.name, "%s", names[i]);
        entry.compressedLength = static_cast<uint32_t>(stream.size());
        entry.alignedLength = entry.compressedLength;
        entry.realLength = lengths[i];
        entry.flags = 1;
        appendVersion2IndexRecord(raw, entry, 0);
    }
    const Bytes index = zlibStream(raw);
    GrfHeader header;
    header.indexOffset = static_cast<uint32_t>(stream.size());
    header.countField = 3 + 7;
    header.version = 0x200;
    Bytes out(kHeaderSize);
    formatGrfHeader(out.data(), header);
    out.insert(out.end(), stream.begin(), stream.end());
    putLe32(out, static_cast<uint32_t>(index.size()));
    putLe32(out, static_cast<uint32_t>(raw.size()));
    out.insert(out.end(), index.begin(), index.end());
    return out;
}

// A version-2 archive whose index says it inflates to rawLength bytes, over
// enough compressed bytes (not a zlib stream) that the length is possible.
Bytes indexOfLength(uint32_t rawLength) {
    GrfHeader header;
    header.countField = 7;
    header.version = 0x200;
    Bytes out(kHeaderSize);
    formatGrfHeader(out.data(), header);
    putLe32(out, static_cast<uint32_t>(kStreamForFourGiB));
    putLe32(out, rawLength);
    out.resize(out.size() + kStreamForFourGiB, 0x5A);
    return out;
}

// An archive image whose header counts countBias - 1 - less entries: a
// count near 2^32 (the field wraps).
Bytes withCountBelowBias(Bytes archive, uint32_t less) {
    writeLe32(archive.data() + 38, readLe32(archive.data() + 34) - 1 - less);
    return archive;
}

// ACT images whose counts reach for 2^32: of frames, of layers in a frame,
// and of events.
Bytes actWithCounts(uint32_t frames, uint32_t layers, int32_t events) {
    Bytes out = {'A', 'C', 0x05, 0x02, 0x01, 0x00};
    out.resize(kActHeaderSize, 0);
    putLe32(out, frames);
    out.resize(out.size() + kActFrameReservedSize, 0);
    putLe32(out, layers);
    out.resize(out.size() + 44, 0x11);  // one layer's worth
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, static_cast<uint32_t>(events));
    out.resize(out.size() + 64, 0x22);
    return out;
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
Bytes trailerArchive(bool headerless, uint32_t countField = 0) {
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
    if (countField != 0) {
        putLe32(out, countField);
    } else {
        putLe32(out, headerless ? (count << 16) : count);
    }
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

// ---- the inputs of the update harnesses ----

// The options byte, then the number of the write that is to fail and the
// number of the one where the update is killed, each only when not 0.
Bytes optionBytes(uint8_t options, uint8_t failingWrite, uint8_t killedAtWrite) {
    Bytes input = {options};
    if (failingWrite != 0) {
        input[0] |= kFailingWrite;
        input.push_back(failingWrite);
    }
    if (killedAtWrite != 0) {
        input[0] |= kKilledAtWrite;
        input.push_back(killedAtWrite);
    }
    return input;
}

// The options, the first archive's length in two bytes, the first archive,
// then the second (update_harness.h).
Bytes updateInput(uint8_t options, const Bytes& first, const Bytes& second, uint8_t failingWrite = 0,
                  uint8_t killedAtWrite = 0) {
    Bytes input = optionBytes(options, failingWrite, killedAtWrite);
    input.push_back(static_cast<uint8_t>(first.size()));
    input.push_back(static_cast<uint8_t>(first.size() >> 8));
    input.insert(input.end(), first.begin(), first.end());
    input.insert(input.end(), second.begin(), second.end());
    return input;
}

Bytes repackInput(uint8_t options, const Bytes& archive, uint8_t failingWrite = 0, uint8_t killedAtWrite = 0) {
    Bytes input = optionBytes(options, failingWrite, killedAtWrite);
    input.insert(input.end(), archive.begin(), archive.end());
    return input;
}

// A small patch made by the archive writer: one entry the archives of
// writtenArchive hold (with other data, or with the same), and a new one.
Bytes writtenPatch(uint16_t version, bool sameData) {
    const std::string path = root + "/.patch.gpf";
    ArchiveSet writer;
    writer.createArchive(path.c_str(), version);
    const Bytes readme = sameData ? text("a small text file") : text("the patched text file, longer than it was");
    writer.addFile("data\\readme.txt", readme.data(), static_cast<uint32_t>(readme.size()));
    const Bytes added = pattern(200, 5);
    writer.addFile("data\\added.gnd", added.data(), static_cast<uint32_t>(added.size()));
    writer.finishArchive();
    Bytes bytes = readBack(path);
    std::remove(path.c_str());
    return bytes;
}

struct CraftedFile {
    const char* name;
    Bytes data;
};

// An archive built record by record, so that its records can say what the
// writer never writes: the files' data is stored as the writer stores it,
// then edit changes the records (offsets, lengths, flags) before the index
// is written behind the data.
template <typename Edit>
Bytes craftedArchive(uint32_t version, const std::vector<CraftedFile>& files, Edit edit) {
    const uint32_t family = versionFamily(version);
    Bytes area;
    std::vector<ArchiveEntry> records;
    for (const CraftedFile& file : files) {
        ArchiveEntry record{};
        std::snprintf(record.name, sizeof record.name, "%s", file.name);
        Bytes stored;
        encodeEntryData(file.name, file.data.data(), static_cast<uint32_t>(file.data.size()), family, stored,
                        record.compressedLength, record.alignedLength);
        record.realLength = static_cast<uint32_t>(file.data.size());
        record.flags = 1;
        record.offset = static_cast<uint32_t>(area.size());
        area.insert(area.end(), stored.begin(), stored.end());
        records.push_back(record);
    }
    edit(records);
    Bytes raw;
    for (const ArchiveEntry& record : records) {
        if (family == kVersion1Family) {
            appendVersion1IndexRecord(raw, record, record.offset);
        } else {
            appendVersion2IndexRecord(raw, record, record.offset);
        }
    }
    const uint32_t count = static_cast<uint32_t>(records.size());
    GrfHeader header;
    header.indexOffset = static_cast<uint32_t>(area.size());
    header.countBias = family == kVersion1Family ? (count + 7) * 1984 : 0;
    header.countField = header.countBias + count + 7;
    header.version = version;
    Bytes out(kHeaderSize);
    formatGrfHeader(out.data(), header);
    out.insert(out.end(), area.begin(), area.end());
    if (family == kVersion1Family) {
        out.insert(out.end(), raw.begin(), raw.end());
    } else {
        const Bytes index = zlibStream(raw);
        putLe32(out, static_cast<uint32_t>(index.size()));
        putLe32(out, static_cast<uint32_t>(raw.size()));
        out.insert(out.end(), index.begin(), index.end());
    }
    return out;
}

std::vector<CraftedFile> craftedFiles() {
    return {{"data\\readme.txt", text("a small text file")},
            {"data\\twin.txt", text("a small text file")},
            {"data\\map.gat", pattern(300, 4)},
            {"data\\sprite\\", {}}};
}

// The crafted archives: as written; two entries sharing their bytes; an
// entry beyond the end of the file; one whose real length its bytes cannot
// hold; a directory; an entry whose data is no zlib stream.
void saveCraftedUpdateSeeds(uint32_t version, const Bytes& patch) {
    const char* suffix = versionFamily(version) == kVersion1Family ? "-v1" : "-v2";
    const auto asDirectory = [](std::vector<ArchiveEntry>& records) {
        records[3].flags = kDirectoryFlags;
        records[3].compressedLength = records[3].alignedLength = records[3].realLength = 0;
    };
    const std::vector<std::pair<std::string, Bytes>> archives = {
        {"plain", craftedArchive(version, craftedFiles(), asDirectory)},
        {"shared-bytes", craftedArchive(version, craftedFiles(),
                                        [&](std::vector<ArchiveEntry>& records) {
                                            asDirectory(records);
                                            records[1].offset = records[0].offset;
                                        })},
        {"beyond-the-end", craftedArchive(version, craftedFiles(),
                                          [&](std::vector<ArchiveEntry>& records) {
                                              asDirectory(records);
                                              records[2].offset = 100000;
                                          })},
        {"real-length-too-long", craftedArchive(version, craftedFiles(),
                                                [&](std::vector<ArchiveEntry>& records) {
                                                    asDirectory(records);
                                                    records[0].realLength = 0x7FFFFFFF;
                                                })},
        {"not-a-stream", craftedArchive(version, {{"data\\noise.bin", noise(64)}, {"data\\readme.txt", text("x")}},
                                        [](std::vector<ArchiveEntry>& records) { records[0].offset += 2; })},
    };
    for (const auto& [name, archive] : archives) {
        save("patch_merge", name + suffix, updateInput(0, archive, patch));
        save("entry_removal", name + suffix, updateInput(kRemovalByData, archive, patch));
        save("entry_removal", name + suffix + "-by-name", updateInput(0, patch, archive));
        save("archive_repack", name + suffix, repackInput(0, archive));
        save("archive_repack", name + suffix + "-dropping-damaged", repackInput(kDropDamaged, archive));
    }
}

// The written archives with the written patches, each version with each,
// and the same archives after a merge and a removal left gaps in them.
void saveWrittenUpdateSeeds() {
    for (const uint16_t target : {0x103, 0x200}) {
        const char* targetName = target == 0x103 ? "v1" : "v2";
        const Bytes plain = writtenArchive(target, false);
        const Bytes gaps = writtenArchive(target, true);
        for (const uint16_t patch : {0x103, 0x200}) {
            const std::string pair = std::string(targetName) + (patch == 0x103 ? "-with-v1" : "-with-v2");
            save("patch_merge", pair, updateInput(0, plain, writtenPatch(patch, false)));
            save("patch_merge", pair + "-with-gaps", updateInput(0, gaps, writtenPatch(patch, false)));
            save("entry_removal", pair + "-same-data", updateInput(kRemovalByData, plain, writtenPatch(patch, true)));
            save("entry_removal", pair + "-other-data", updateInput(kRemovalByData, plain, writtenPatch(patch, false)));
            save("entry_removal", pair + "-by-name", updateInput(0, gaps, writtenPatch(patch, false)));
        }
        save("archive_repack", std::string(targetName) + "-with-gaps", repackInput(0, gaps));
        save("archive_repack", std::string(targetName) + "-written", repackInput(0, plain));
        // The first few writes of each update failing, one at a time.
        for (const uint8_t failing : {1, 2, 3, 4, 6, 9}) {
            const std::string suffix = "-write-" + std::to_string(failing) + "-fails";
            save("patch_merge", std::string(targetName) + suffix,
                 updateInput(0, gaps, writtenPatch(0x200, false), failing));
            save("entry_removal", std::string(targetName) + suffix,
                 updateInput(kRemovalByData, plain, writtenPatch(0x103, true), failing));
            save("archive_repack", std::string(targetName) + suffix, repackInput(0, gaps, failing));
        }
        // The updates killed at a write, one at a time: early, in the middle
        // and near the end.
        for (const uint8_t killed : {1, 3, 5, 8, 12, 20}) {
            const std::string suffix = "-killed-at-write-" + std::to_string(killed);
            save("patch_merge", std::string(targetName) + suffix,
                 updateInput(0, gaps, writtenPatch(0x103, false), 0, killed));
            save("entry_removal", std::string(targetName) + suffix,
                 updateInput(kRemovalByData, plain, writtenPatch(0x200, true), 0, killed));
            save("archive_repack", std::string(targetName) + suffix, repackInput(0, gaps, 0, killed));
        }
        // A damaged index: the last bytes of the file cut off.
        const Bytes cut(gaps.begin(), gaps.end() - 5);
        save("patch_merge", std::string(targetName) + "-index-cut", updateInput(0, cut, writtenPatch(0x200, false)));
        save("patch_merge", std::string(targetName) + "-patch-index-cut", updateInput(0, plain, cut));
        save("entry_removal", std::string(targetName) + "-index-cut", updateInput(0, cut, plain));
        save("archive_repack", std::string(targetName) + "-index-cut", repackInput(0, cut));
        save("archive_repack", std::string(targetName) + "-index-cut-dropping", repackInput(kDropDamaged, cut));
    }
    // Archives without a GRF index, named as PAK archives.
    save("patch_merge", "pak-target", updateInput(kPakName, trailerArchive(false), writtenPatch(0x200, false)));
    save("entry_removal", "pak-base", updateInput(kPakName, trailerArchive(false), trailerArchive(false)));
}

}  // namespace

}  // namespace varnol

using namespace varnol;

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

    // Lengths and counts where a 32-bit size_t wraps: lengths just below
    // 4 GiB (one more byte for the buffer makes 0), counts near 2^32.
    const Bytes nearFourGiB = nearFourGiBEntries();
    save("grf_version2", "real-lengths-near-4gib", nearFourGiB);
    save("grf_version2_records", "real-lengths-near-4gib", recordsInput(nearFourGiB));
    save("grf_version2", "index-length-ffffffff", indexOfLength(0xFFFFFFFFu));
    save("grf_version2", "index-length-fffffffe", indexOfLength(0xFFFFFFFEu));
    save("grf_version1", "count-ffffffff", withCountBelowBias(writtenArchive(0x103, false), 0));
    save("grf_version1", "count-fffffffe", withCountBelowBias(writtenArchive(0x103, false), 1));
    save("pak_trailer", "count-ffffffff", trailerArchive(false, 0xFFFFFFFFu));
    save("headerless_trailer", "count-ffff", trailerArchive(true, 0xFFFF0000u));
    save("lzss", "length-ffffffff", lzssSeed(0xFFFFFFFFu, lzssLiterals(pattern(24, 1))));
    save("act", "frames-ffffffff", actWithCounts(0xFFFFFFFFu, 1, 0));
    save("act", "layers-ffffffff", actWithCounts(1, 0xFFFFFFFFu, 0));
    save("act", "layers-40000000", actWithCounts(1, 0x40000000u, 0));
    save("act", "events-7fffffff", actWithCounts(1, 1, 0x7FFFFFFF));
    save("act", "events-negative", actWithCounts(1, 1, -1));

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
    // 65535 x 65535 pixels: 4 bytes each wrap a 32-bit size_t.
    for (const uint16_t version : {0x200, 0x201}) {
        SprFixture huge;
        huge.version = version;
        huge.indexed.push_back(sprFrame(0xFFFF, 0xFFFF, {1, 2, 3, 0, 5, 6}));
        huge.rgba.push_back(sprFrame(0xFFFF, 0xFFFF, {255, 1, 2, 3}));
        save("spr", version == 0x200 ? "frames-of-65535-squared" : "run-length-of-65535-squared", buildSpr(huge));
    }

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
    // Pictures of one pixel; the corpus holds larger ones of every form.
    save("picture", "bmp-1x1", Bytes{'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                     40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,  // info header
                                     0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0x10, 0x20, 0x30, 0});                           // one row
    save("picture", "tga-1x1", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 0x10, 0x20, 0x30});
    saveWrittenUpdateSeeds();
    for (const uint32_t version : {0x103u, 0x200u}) saveCraftedUpdateSeeds(version, writtenPatch(0x200, false));
    std::printf("%d seeds written to %s\n", written, root.c_str());
    return 0;
}
