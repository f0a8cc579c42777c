// The preview's decoders and its choice of kind: each picture format gives
// the same pixels; every cut-short or damaged input gives an error text; texts
// are converted from EUC-KR; sprites and animations decode with their SPR; a
// sound is described; anything else is a hex view.
#include <gtest/gtest.h>

#include <map>

#include "../sprites/act_fixture.h"
#include "../sprites/spr_fixture.h"
#include "picture_fixture.h"
#include "preview/entry_preview.h"
#include "support/built_catalogue.h"

namespace varnol {

using namespace picturetest;
using preview::PreviewKind;

namespace {

// The texts are checked in English windows unless a test says otherwise.
class EnglishWindows : public ::testing::Environment {
public:
    // GoogleTest runs this once before the first test, not before each one, so the language is
    // state that all the tests share. A test that switches it has to switch it back before it
    // ends.
    void SetUp() override { useBuiltCatalogue(catalogue::Language::english); }
};
::testing::Environment* const kEnglishWindows = ::testing::AddGlobalTestEnvironment(new EnglishWindows);

using Decoder = bool (*)(const uint8_t*, size_t, preview::Picture&, std::string&);

struct PictureCase {
    const char* name;
    Decoder decode;
    Bytes bytes;
};

// The cases all encode the pixels of expectedPixels(), so one expectation serves them all. A new
// case has to be that same 2 x 2 picture, since the tests compare the width, the height and the 16
// RGBA bytes with fixed values.
std::vector<PictureCase> pictureCases() {
    return {
        {"bmp 24 bits", preview::decodeBmp, bmp24()},
        {"bmp 8 bits top down", preview::decodeBmp, bmp8TopDown()},
        {"tga 24 bits", preview::decodeTga, tga24()},
        {"tga run-length 32 bits", preview::decodeTga, tgaRle32()},
        {"tga colour-mapped", preview::decodeTga, tgaMapped()},
        {"png rgb, up filter", preview::decodePng, pngRgb()},
        {"png rgba, sub and Paeth filters", preview::decodePng, pngRgbaFiltered()},
        {"png palette", preview::decodePng, pngPalette()},
    };
}

// Builds a mono, 8-bit, 22050 Hz PCM sound with a 44-byte header. dataLength is how many sample
// bytes really follow, claimedData what the data chunk's header says. The RIFF size follows the
// real length, so with wav(4, 400) the data chunk alone is wrong: it claims 400 bytes where 4 are
// left.
Bytes wav(uint32_t dataLength, uint32_t claimedData) {
    Bytes b = {'R', 'I', 'F', 'F'};
    le32(b, 36 + dataLength);
    for (const char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
    le32(b, 16);
    le16(b, 1);
    le16(b, 1);
    le32(b, 22050);
    le32(b, 22050);
    le16(b, 1);
    le16(b, 8);
    for (const char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
    le32(b, claimedData);
    b.insert(b.end(), dataLength, 128);
    return b;
}

// One indexed frame, 3 wide and 2 high, with its six palette indexes row by row. The expected "1
// indexed and 0 RGBA frames, the first 3 x 2" and the frame count of 1 further down depend on it.
Bytes sprite() {
    SprFixture spr;
    spr.indexed.push_back({3, 2, {1, 2, 3, 0, 5, 6}});
    return buildSpr(spr);
}

// length must not exceed bytes.size(), or the end iterator would lie past the vector.
Bytes cut(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)); }

// Makes the preview of one entry, with others standing in for the rest of the archive. The lookup
// compares names exactly, case and backslashes included, so a companion sprite must be listed
// under the very name that the preview asks for.
preview::EntryPreview previewOf(const std::string& name, const Bytes& bytes,
                                const std::map<std::string, Bytes>& others = {}) {
    return preview::makePreview(name, bytes.data(), bytes.size(), [&](const std::string& wanted, std::vector<uint8_t>& out) {
        const auto found = others.find(wanted);
        // A name that is not there gives false and leaves out untouched; this is how a test makes
        // an animation's sprite missing.
        if (found == others.end()) return false;
        out = found->second;
        return true;
    });
}

}  // namespace

TEST(PictureDecoders, EachFormatGivesTheSamePixels) {
    for (const PictureCase& c : pictureCases()) {
        preview::Picture picture;
        std::string error;
        // ASSERT, because the pixels of a failed decode mean nothing; it ends the test at the
        // first format that fails.
        ASSERT_TRUE(c.decode(c.bytes.data(), c.bytes.size(), picture, error)) << c.name << ": " << error;
        EXPECT_EQ(picture.width, 2) << c.name;
        EXPECT_EQ(picture.height, 2) << c.name;
        EXPECT_EQ(picture.rgba, expectedPixels()) << c.name;
    }
}

TEST(PictureDecoders, EveryCutShortInputIsRefusedWithAnError) {
    for (const PictureCase& c : pictureCases()) {
        // Runs from no bytes at all to one short of the whole, so an empty input, whose data() may
        // be null, is tried too.
        for (size_t length = 0; length < c.bytes.size(); ++length) {
            // A copy of exactly that length, so that a read past it is caught by the sanitizers.
            const Bytes shorter = cut(c.bytes, length);
            preview::Picture picture;
            std::string error;
            const bool decoded = c.decode(shorter.data(), shorter.size(), picture, error);
            if (decoded) {
                // Only padding at the very end may go missing (the last BMP row's, the PNG's IEND).
                EXPECT_EQ(picture.rgba.size(), size_t{16}) << c.name << " cut to " << length;
            } else {
                EXPECT_FALSE(error.empty()) << c.name << " cut to " << length;
                // A refusal has to leave the picture empty: rows decoded before the input ran out
                // must not reach the caller as half a picture.
                EXPECT_TRUE(picture.rgba.empty()) << c.name << " cut to " << length;
            }
        }
    }
}

TEST(PictureDecoders, DamagedHeadersAreRefused) {
    // Takes the bytes by value and returns the changed copy, so calls can be nested to change two
    // bytes, as the case without pixels does.
    const auto withByte = [](Bytes b, size_t at, uint8_t value) {
        b[at] = value;
        return b;
    };
    // Width is at bytes 18 to 21 and height at 22 to 25, low byte first, so a 1 in the third byte
    // of each gives 65536. Their product is 2^32, which wraps to 0 in 32-bit arithmetic, so a size
    // bound computed that way would let this picture through.
    const auto huge = [](Bytes b) {  // a BMP that claims 65536 x 65536 pixels
        b[18] = 0;
        b[19] = 0;
        b[20] = 1;
        b[22] = 0;
        b[23] = 0;
        b[24] = 1;
        return b;
    };
    // The offsets follow the layouts in picture_fixture.h. BMP byte 47 is the second byte of the
    // colour count, so 4 becomes 4 + 256 = 260. TGA byte 18 is the first packet's header: 0x05
    // announces six raw pixels for a picture of four. TGA bytes 12 and 13 are the width, here 0.
    // PNG byte 20 belongs to the height, and the chunk's CRC is left as it was, so it no longer
    // matches.
    const struct {
        const char* name;
        Decoder decode;
        Bytes bytes;
    } cases[] = {
        {"bmp magic", preview::decodeBmp, withByte(bmp24(), 0, 'X')},
        {"bmp run-length compression", preview::decodeBmp, withByte(bmp24(), 30, 1)},
        {"bmp 7 bits per pixel", preview::decodeBmp, withByte(bmp24(), 28, 7)},
        {"bmp beyond the size bound", preview::decodeBmp, huge(bmp24())},
        {"bmp palette beyond 256", preview::decodeBmp, withByte(bmp8TopDown(), 47, 1)},
        {"tga unknown type", preview::decodeTga, withByte(tga24(), 2, 5)},
        {"tga run past the picture", preview::decodeTga, withByte(tgaRle32(), 18, 0x05)},
        {"tga no pixels", preview::decodeTga, withByte(withByte(tga24(), 12, 0), 13, 0)},
        {"png check value", preview::decodePng, withByte(pngRgb(), 20, 9)},
        {"png magic", preview::decodePng, withByte(pngRgb(), 1, 'Q')},
    };
    for (const auto& c : cases) {
        preview::Picture picture;
        std::string error;
        EXPECT_FALSE(c.decode(c.bytes.data(), c.bytes.size(), picture, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(PictureDecoders, APngPixelOutsideItsPaletteIsRefused) {
    // The palette's 12 bytes make four colours, so indexes 0 to 3 are valid and the last pixel's 9
    // is not. png() computes the CRCs over these bytes, so the index is the only thing wrong.
    const Bytes bytes = png(3, {0, 0, 1, 0, 2, 9}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    preview::Picture picture;
    std::string error;
    EXPECT_FALSE(preview::decodePng(bytes.data(), bytes.size(), picture, error));
    EXPECT_EQ(error, "a PNG pixel lies outside the palette");
}

TEST(EntryPreview, TheNameAndTheBytesChooseTheKind) {
    const Bytes act = buildAct(sampleAct(0x205));
    const std::map<std::string, Bytes> archive = {{"data\\sprite\\mob.spr", sprite()}};
    // The cuts are chosen by layout. The 24-bit BMP has 54 header bytes and 16 of pixels, so 60
    // bytes keep the header and 6 bytes of pixels. The PNG's signature and IHDR chunk take 33
    // bytes, so 40 end inside the header of the IDAT chunk. In bad.txt, 0xC7 is a lead byte but
    // 'b' is no trail byte, so only 0xC7 becomes '?' and the 'b' is kept.
    const struct {
        std::string name;
        Bytes bytes;
        PreviewKind kind;
        std::string text;  // the start of the text shown
    } cases[] = {
        {"data\\a.bmp", bmp24(), PreviewKind::picture, "BMP picture, 2 x 2"},
        {"data\\A.TGA", tgaRle32(), PreviewKind::picture, "TGA picture, 2 x 2"},
        {"data\\a.png", pngPalette(), PreviewKind::picture, "PNG picture, 2 x 2"},
        {"data\\a.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, PreviewKind::encodedPicture, "JPEG picture, 6 bytes"},
        {"data\\a.txt", {'o', 'n', 'e', '\n', 't', 'w', 'o'}, PreviewKind::text, "one\r\ntwo"},
        // EUC-KR "한글" converted; a byte that does not convert becomes '?'.
        {"data\\k.txt", {0xC7, 0xD1, 0xB1, 0xDB, '\n'}, PreviewKind::text, "한글\r\n"},
        {"data\\bad.txt", {'a', 0xC7, 'b', 0x81}, PreviewKind::text, "a?b?"},
        {"data\\a.spr", sprite(), PreviewKind::sprite, "SPR sprite, 1 indexed and 0 RGBA frames, the first 3 x 2"},
        {"data\\sprite\\mob.act", act, PreviewKind::animation, "ACT animation, "},
        {"data\\s.wav", wav(4, 4), PreviewKind::sound, "WAV sound, 1 channel(s), 22050 Hz, 8 bits, 4 bytes"},
        {"data\\a.gat", {0, 1, 2, 0x41}, PreviewKind::hex, "00000000  00 01 02 41"},
        {"data\\noext", {'B', 'M', 0, 0}, PreviewKind::hex, "00000000  42 4d 00 00"},  // not a BMP after all
        {"data\\readme", {'p', 'l', 'a', 'i', 'n'}, PreviewKind::text, "plain"},
        {"data\\empty.gnd", {}, PreviewKind::hex, "(no bytes)"},
        // Damaged entries: an error text, never a crash.
        {"data\\cut.bmp", cut(bmp24(), 60), PreviewKind::error, "BMP: the BMP pixels"},
        {"data\\cut.png", cut(pngRgb(), 40), PreviewKind::error, "PNG: "},
        {"data\\cut.jpg", {0xFF, 0xD8}, PreviewKind::error, "JPEG: not a JPEG picture."},
        {"data\\cut.spr", cut(sprite(), 10), PreviewKind::error, "SPR: "},
        {"data\\cut.act", cut(act, 20), PreviewKind::error, "ACT: the animation is damaged."},
        {"data\\sprite\\lonely.act", act, PreviewKind::error, "ACT: its sprite (the same name ending in .spr) is not"},
        {"data\\cut.wav", wav(4, 400), PreviewKind::error, "WAV: a chunk runs past the end of the sound."},
        {"data\\nofmt.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, PreviewKind::error,
         "WAV: the format or the data chunk is missing."},
    };
    for (const auto& c : cases) {
        // The same archive goes to every case. It holds mob.spr but no lonely.spr, so identical
        // ACT bytes give an animation under one name and an error under the other.
        const preview::EntryPreview shown = previewOf(c.name, c.bytes, archive);
        EXPECT_EQ(shown.kind, c.kind) << c.name << ": " << shown.text;
        // Only the start is compared, so a case need not spell out the details that follow. A
        // shown text shorter than expected fails the comparison rather than throwing, as substr
        // starts at 0.
        EXPECT_EQ(shown.text.substr(0, c.text.size()), c.text) << c.name;
    }
}

TEST(EntryPreview, AnAnimationCarriesItsSpriteAndAPictureItsPixels) {
    const preview::EntryPreview animation =
        previewOf("data\\m.act", buildAct(sampleAct(0x205)), {{"data\\m.spr", sprite()}});
    // Both of these are ASSERTs because the lines below dereference sprite, which would be null if
    // no animation was made.
    ASSERT_EQ(animation.kind, PreviewKind::animation);
    ASSERT_TRUE(animation.sprite);
    EXPECT_GT(animation.sprite->animation.actionCount(), 0);
    EXPECT_EQ(animation.sprite->image.frameCount(), 1);
    const preview::EntryPreview picture = previewOf("data\\p.tga", tga24());
    EXPECT_EQ(picture.picture.rgba, expectedPixels());
    const preview::EntryPreview sound = previewOf("data\\s.wav", wav(2, 2));
    EXPECT_EQ(sound.encoded, wav(2, 2));  // the bytes go to the sound layer as they are
}

TEST(EntryPreview, LongTextsAndHexViewsAreCut) {
    const Bytes longText(preview::kTextBytes + 10, 'x');
    const preview::EntryPreview text = previewOf("data\\long.txt", longText);
    const std::string note = "\r\n(10 more bytes not shown)";
    // The size is asserted first because substr throws when its start lies past the end of the
    // text.
    ASSERT_EQ(text.text.size(), preview::kTextBytes + note.size());
    EXPECT_EQ(text.text.substr(preview::kTextBytes), note);
    // The first character that is not an 'x' sits exactly at the limit, so no byte of the text was
    // lost or added before the note.
    EXPECT_EQ(text.text.find_first_not_of('x'), preview::kTextBytes);
    // 512 is 0x200, so with 16 bytes to a row the last row shown starts at 0x1f0 (496) and covers
    // bytes 496 to 511. A row at 0x200 would mean that the view went past its limit.
    Bytes binary(600, 0);
    const preview::EntryPreview hex = previewOf("data\\b.bin", binary);
    EXPECT_EQ(hex.kind, PreviewKind::hex);
    EXPECT_NE(hex.text.find("(600 bytes, the first 512 shown)"), std::string::npos);
    EXPECT_NE(hex.text.find("000001f0 "), std::string::npos);
    EXPECT_EQ(hex.text.find("00000200 "), std::string::npos);
}

TEST(EntryPreview, JapaneseWindowsDescribeTheEntryInJapanese) {
    // This changes the language for the whole program. The checks below are EXPECTs, which carry
    // on after a failure; an ASSERT would return before the last line and leave the later tests in
    // Japanese.
    useBuiltCatalogue(catalogue::Language::japanese);
    const Bytes act = buildAct(sampleAct(0x205));
    const struct {
        std::string name;
        Bytes bytes;
        std::string text;
    } cases[] = {
        {"data\\a.bmp", bmp24(), "BMP 画像、2 x 2"},
        {"data\\s.wav", wav(4, 4), "WAV 音声、1 チャンネル、22050 Hz、8 ビット、サンプル 4 バイト"},
        {"data\\cut.act", cut(act, 20), "ACT: アニメーションが壊れています。"},
        {"data\\cut.bmp", cut(bmp24(), 60), "BMP: BMP のピクセルが途中で切れています。"},
        {"data\\empty.gnd", {}, "（0 バイト）"},
    };
    // Unlike the English table, the whole text is compared here, so any change to the wording or
    // the punctuation shows.
    for (const auto& c : cases) EXPECT_EQ(previewOf(c.name, c.bytes, {}).text, c.text) << c.name;
    const preview::EntryPreview animation = previewOf("data\\m.act", act, {{"data\\m.spr", sprite()}});
    // rfind from position 0 can match only at the very start, which makes this a test of the
    // prefix.
    EXPECT_EQ(animation.text.rfind("ACT アニメーション、", 0), 0u) << animation.text;
    useBuiltCatalogue(catalogue::Language::english);
}

}  // namespace varnol
