// Whole entries inflate to zlib's outcome exactly, whichever library does
// the work: the same bytes for a sound stream, the same result code for one
// that is damaged, too long, too short or followed by other bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/entry_inflate.h"

namespace varnol {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes deflated(const Bytes& data, int level, int windowBits) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&stream, data.size()));
    stream.next_in = const_cast<Bytes::value_type*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes sample(size_t length) {
    Bytes data(length);
    uint32_t x = 7;
    for (size_t i = 0; i < length; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = static_cast<uint8_t>(i % 97 < 60 ? 'a' + (i % 7) : x >> 24);
    }
    return data;
}

TEST(EntryInflate, GivesZlibsOutcome) {
    const Bytes data = sample(20000);
    const Bytes sound = deflated(data, Z_DEFAULT_COMPRESSION, 15);
    Bytes damaged = sound;
    damaged[damaged.size() / 2] ^= 0x5A;
    Bytes badChecksum = sound;
    badChecksum.back() ^= 1;
    Bytes trailing = sound;
    trailing.insert(trailing.end(), {1, 2, 3, 4});
    const Bytes truncated(sound.begin(), sound.begin() + static_cast<long>(sound.size() / 2));
    const struct {
        const char* what;
        Bytes stored;
        size_t realLength;
        bool inflates;
    } cases[] = {
        {"sound", sound, data.size(), true},
        {"a small window", deflated(data, 9, 9), data.size(), true},
        {"stored blocks", deflated(data, 0, 15), data.size(), true},
        {"bytes after the stream", trailing, data.size(), true},
        {"longer than the real length", sound, data.size() - 1, false},
        {"shorter than the real length", sound, data.size() + 1, false},
        {"damaged", damaged, data.size(), false},
        {"a wrong checksum", badChecksum, data.size(), false},
        {"cut short", truncated, data.size(), false},
        {"empty", Bytes(), data.size(), false},
    };
    for (const auto& c : cases) {
        Bytes reference(c.realLength + 1);
        uLongf produced = static_cast<uLongf>(c.realLength);
        int zlibResult = uncompress(reference.data(), &produced, c.stored.data(), static_cast<uLong>(c.stored.size()));
        if (zlibResult == Z_OK && produced != c.realLength) zlibResult = Z_DATA_ERROR;
        ASSERT_EQ(zlibResult == Z_OK, c.inflates) << c.what;  // what zlib itself says

        Bytes out(c.realLength + 1, 0xEE);
        EXPECT_EQ(inflateEntry(out.data(), c.realLength, c.stored.data(), c.stored.size()), zlibResult) << c.what;
        if (c.inflates) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(c.realLength)), data) << c.what;
            EXPECT_EQ(out[c.realLength], 0xEE) << c.what;  // nothing past the real length
        }
    }
}

// Where the build has the fast inflater (Linux, and the Windows builds with
// the library built by tools/install-dependencies), it inflates sound
// streams itself and leaves to zlib those it must not judge.
TEST(EntryInflate, FastInflaterTakesSoundStreamsOnly) {
    if (!haveFastInflater()) GTEST_SKIP() << "built without libdeflate: zlib inflates everything";
    const Bytes data = sample(70000);
    const Bytes sound = deflated(data, Z_DEFAULT_COMPRESSION, 15);
    Bytes damaged = sound;
    damaged[damaged.size() / 3] ^= 0x21;
    const struct {
        const char* what;
        Bytes stored;
        bool taken;
    } cases[] = {
        {"sound", sound, true},
        {"stored blocks", deflated(data, 0, 15), true},
        {"a small window", deflated(data, 9, 9), false},
        {"damaged", damaged, false},
    };
    for (const auto& c : cases) {
        Bytes out(data.size());
        EXPECT_EQ(inflatedFast(out.data(), data.size(), c.stored.data(), c.stored.size()), c.taken) << c.what;
        if (c.taken) {
            EXPECT_EQ(out, data) << c.what;
        }
    }
}

}  // namespace

}  // namespace varnol
