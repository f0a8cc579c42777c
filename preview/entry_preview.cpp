/*
 * Chooses how an entry is shown from its name's ending, or from its first bytes when the ending is
 * unknown, and hands the bytes to the builder for that kind. A builder returns a finished
 * EntryPreview: decoded pixels, converted text, a sprite object or a copy of the encoded bytes,
 * with text to show. Bytes that a builder rejects give a preview of kind error, so callers look at
 * kind rather than at a failure code. No state is kept between calls, and an animation also needs
 * the caller's readSibling to fetch its sprite.
 */
#include "preview/entry_preview.h"

#include <cstdio>
#include <cstring>

#include "codecs/charset.h"
#include "names/catalogue.h"
#include "names/window_texts.h"

namespace varnol::preview {
namespace {

using catalogue::windowText;
using catalogue::windowTextWith;
using std::to_string;

// The top byte is made unsigned before its shift, because a value of 0x80 or more shifted by 24
// does not fit a signed int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

std::string loweredEnding(std::string_view name) {
    const size_t dot = name.rfind('.');
    const size_t separator = name.find_last_of("\\/");
    // A dot before the last separator belongs to a folder: "data.v2\readme" has no ending. The
    // ending is returned without its dot.
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) return {};
    std::string ending(name.substr(dot + 1));
    for (char& c : ending) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ending;
}

bool startsWith(const uint8_t* bytes, size_t size, const char* magic) {
    const size_t length = std::strlen(magic);
    return size >= length && std::memcmp(bytes, magic, length) == 0;
}

EntryPreview errorPreview(std::string text) {
    EntryPreview preview;
    preview.kind = PreviewKind::error;
    preview.text = std::move(text);
    return preview;
}

// Lines end in "\r\n", as the edit controls want them.
std::string withWindowsBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // Each '\r' is dropped and one is put back before each '\n', so "a\nb" and "a\r\nb" both
        // give "a\r\nb"; a lone '\r' disappears.
        if (text[i] == '\r') continue;
        if (text[i] == '\n') out += '\r';
        if (text[i] == '\0') {
            out += ' ';
            continue;
        }
        out += text[i];
    }
    return out;
}

// EUC-KR text as UTF-8: the whole at once, or, when some bytes do not
// convert, ASCII as it is, each convertible pair converted and any other
// byte shown as '?'.
std::string textOf(const uint8_t* bytes, size_t size) {
    // The conversion reads the terminating zero after the text too.
    const std::string source(reinterpret_cast<const char*>(bytes), size);
    // A two-byte EUC-KR character takes up to three bytes in UTF-8, hence the factor 3/2: 10 bytes
    // of Hangul need 15, and the buffer has 19.
    std::string whole(size * 3 / 2 + 4, '\0');
    // The converted text is measured up to its first zero, so a source containing NUL bytes would
    // be cut there; it takes the byte-by-byte way below instead.
    if (std::memchr(bytes, 0, size) == nullptr &&
        eucKrToUtf8(whole.data(), whole.size(), source.c_str(), size) == 0) {
        whole.resize(std::char_traits<char>::length(whole.c_str()));
        return whole;
    }
    std::string out;
    char pair[8];
    char twoBytes[3] = {};
    // A pair is tried when both bytes lie in 0xA1 to 0xFE; the comma expression fills twoBytes
    // inside the condition, just before the conversion needs it. When a pair fails, one '?' stands
    // for its first byte and the next byte is examined afresh: B0 41 gives "?A".
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] < 0x80) {
            out += static_cast<char>(bytes[i]);
        } else if (i + 1 < size && bytes[i] >= 0xA1 && bytes[i + 1] >= 0xA1 && bytes[i] != 0xFF &&
                   bytes[i + 1] != 0xFF && (twoBytes[0] = source[i], twoBytes[1] = source[i + 1], true) &&
                   eucKrToUtf8(pair, sizeof pair, twoBytes, 2) == 0) {
            out += pair;
            ++i;
        } else {
            out += '?';
        }
    }
    return out;
}

// Text when no NUL and few control bytes are among the first bytes.
bool looksLikeText(const uint8_t* bytes, size_t size) {
    const size_t look = size < 512 ? size : 512;
    if (look == 0) return false;
    size_t control = 0;
    for (size_t i = 0; i < look; ++i) {
        if (bytes[i] == 0) return false;
        if (bytes[i] < 0x20 && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != '\t') ++control;
    }
    // Control bytes must stay below one in twenty: of 512 bytes, 25 pass (500 < 512) and 26 do
    // not. Up to 20 bytes, a single one is enough to refuse. Bytes from 0x80 up are not counted,
    // so EUC-KR text passes.
    return control * 20 < look;
}

EntryPreview textPreview(const uint8_t* bytes, size_t size) {
    EntryPreview preview;
    preview.kind = PreviewKind::text;
    const bool cut = size > kTextBytes;
    preview.text = withWindowsBreaks(textOf(bytes, cut ? kTextBytes : size));
    // The cut is made in the entry's own bytes, before conversion, so the note counts those too:
    // an entry of 70000 bytes reports 70000 - 65536 = 4464 left out.
    if (cut) preview.text += "\r\n" + windowTextWith("（残りの {1} バイトは省略）", {to_string(size - kTextBytes)});
    return preview;
}

EntryPreview picturePreview(const char* format, bool (*decode)(const uint8_t*, size_t, Picture&, std::string&),
                            const uint8_t* bytes, size_t size) {
    EntryPreview preview;
    std::string error;
    if (!decode(bytes, size, preview.picture, error)) return errorPreview(windowTextWith("{1}: {2}。", {format, catalogue::lookup(error.c_str())}));
    preview.kind = PreviewKind::picture;
    preview.text = windowTextWith("{1} 画像、{2} x {3}",
                                  {format, to_string(preview.picture.width), to_string(preview.picture.height)});
    return preview;
}

// The picture is not decoded here, so damage after the first three bytes goes unreported and the
// text gives the byte count instead of the dimensions.
EntryPreview jpegPreview(const uint8_t* bytes, size_t size) {
    // A JPEG starts with its start-of-image marker and another marker.
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return errorPreview(windowText("JPEG: JPEG 画像ではありません。"));
    EntryPreview preview;
    preview.kind = PreviewKind::encodedPicture;
    preview.encoded.assign(bytes, bytes + size);
    preview.text = windowTextWith("JPEG 画像、{1} バイト", {to_string(size)});
    return preview;
}

EntryPreview soundPreview(const uint8_t* bytes, size_t size) {
    if (size < 12 || !startsWith(bytes, size, "RIFF") || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        return errorPreview(windowText("WAV: RIFF WAVE の音声ではありません。"));
    }
    size_t at = 12;
    bool haveFormat = false, haveData = false;
    unsigned channels = 0, rate = 0, bits = 0;
    uint32_t dataLength = 0;
    // at never exceeds size when this is evaluated, which keeps the unsigned subtraction from
    // wrapping. Fewer than 8 bytes left over cannot hold a chunk header and are ignored.
    while (size - at >= 8) {
        const uint32_t length = le32(bytes + at + 4);
        if (length > size - at - 8) return errorPreview(windowText("WAV: チャンクが音声の終わりを越えています。"));
        if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
            // The fields read below end 24 bytes from the chunk's start: its 8-byte header plus
            // these 16.
            if (length < 16) return errorPreview(windowText("WAV: フォーマットチャンクが途中で切れています。"));
            channels = le16(bytes + at + 10);
            rate = le32(bytes + at + 12);
            bits = le16(bytes + at + 22);
            haveFormat = true;
        } else if (std::memcmp(bytes + at, "data", 4) == 0) {
            dataLength = length;
            haveData = true;
        }
        // Chunks start at even offsets, so an odd length is followed by a padding byte: length 5
        // advances by 8 + 5 + 1 = 14. If the last chunk lacks that byte, at lands one past size
        // and the loop must stop.
        at += 8 + length + (length & 1u);
        if (at > size) break;
    }
    if (!haveFormat || !haveData) return errorPreview(windowText("WAV: フォーマットチャンクかデータチャンクがありません。"));
    EntryPreview preview;
    preview.kind = PreviewKind::sound;
    preview.encoded.assign(bytes, bytes + size);
    preview.text = windowTextWith("WAV 音声、{1} チャンネル、{2} Hz、{3} ビット、サンプル {4} バイト",
                                  {to_string(channels), to_string(rate), to_string(bits), to_string(dataLength)});
    return preview;
}

EntryPreview spritePreview(const uint8_t* bytes, size_t size) {
    auto sprite = makeActSprite(nullptr, 0, bytes, size);
    // This check also guarantees that frames[0] exists below.
    if (sprite->image.frameCount() == 0) return errorPreview(windowText("SPR: スプライトが壊れているか、フレームがありません。"));
    EntryPreview preview;
    preview.kind = PreviewKind::sprite;
    const SprFrame& first = sprite->image.frames[0];
    preview.text = windowTextWith("SPR スプライト、インデックス {1} フレームと RGBA {2} フレーム、最初は {3} x {4}",
                                  {to_string(sprite->image.indexedCount), to_string(sprite->image.rgbaCount),
                                   to_string(first.width), to_string(first.height)});
    preview.sprite = std::move(sprite);
    return preview;
}

EntryPreview animationPreview(std::string_view name, const uint8_t* bytes, size_t size,
                              const SiblingReader& readSibling) {
    ActAnimation check;
    std::vector<uint8_t> spr;
    // makePreview comes here when the ending is "act" in either case, so the name has at least
    // four characters to cut: "knight.ACT" asks for "knight.spr".
    const std::string sprName = std::string(name.substr(0, name.size() - 4)) + ".spr";
    if (!readSibling || !readSibling(sprName, spr)) {
        // The animation is decoded just to choose the message: damage to it is reported ahead of
        // the absent sprite.
        if (!decodeAct(bytes, size, check)) return errorPreview(windowText("ACT: アニメーションが壊れています。"));
        return errorPreview(windowText("ACT: スプライト（同じ名前で .spr で終わるもの）がアーカイブにありません。"));
    }
    auto sprite = makeActSprite(bytes, size, spr.data(), spr.size());
    if (sprite->animation.actionCount() == 0) return errorPreview(windowText("ACT: アニメーションが壊れているか、アクションがありません。"));
    if (sprite->image.frameCount() == 0) return errorPreview(windowText("ACT: スプライトが壊れているか、フレームがありません。"));
    EntryPreview preview;
    preview.kind = PreviewKind::animation;
    int frames = 0;
    for (int action = 0; action < sprite->animation.actionCount(); ++action) frames += sprite->animation.frameCount(action);
    preview.text = windowTextWith("ACT アニメーション、{1} アクション、{2} フレーム",
                                  {to_string(sprite->animation.actionCount()), to_string(frames)});
    preview.sprite = std::move(sprite);
    return preview;
}

}  // namespace

std::string hexView(const uint8_t* bytes, size_t size) {
    std::string out;
    const size_t shown = size < kHexBytes ? size : kHexBytes;
    char cell[24];  // room for the widest offset a size_t gives
    for (size_t line = 0; line < shown; line += 16) {
        if (line > 0) out += "\r\n";
        std::snprintf(cell, sizeof cell, "%08zx ", line);
        out += cell;
        for (size_t i = line; i < line + 16; ++i) {
            if (i < shown) {
                std::snprintf(cell, sizeof cell, " %02x", bytes[i]);
                out += cell;
            } else {
                // A missing byte takes the three columns of a shown one, so the characters line
                // up: a last line of 5 bytes gets 33 spaces.
                out += "   ";
            }
        }
        out += "  ";
        for (size_t i = line; i < line + 16 && i < shown; ++i) {
            out += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
        }
    }
    if (size > shown) {
        out += "\r\n" + windowTextWith("（{1} バイトのうち最初の {2} バイト）", {to_string(size), to_string(shown)});
    }
    if (size == 0) out = windowText("（0 バイト）");
    return out;
}

EntryPreview makePreview(std::string_view entryName, const uint8_t* bytes, size_t size,
                         const SiblingReader& readSibling) {
    static const uint8_t kNone = 0;
    // A null pointer counts as an empty entry whatever size says, and gets a valid address so that
    // the builders can pass it on to memory functions.
    if (bytes == nullptr) {
        bytes = &kNone;
        size = 0;
    }
    const std::string ending = loweredEnding(entryName);
    // A known ending decides alone: a PNG named "x.bmp" gives the BMP decoder's error and is not
    // tried as PNG.
    if (ending == "bmp") return picturePreview("BMP", decodeBmp, bytes, size);
    if (ending == "tga") return picturePreview("TGA", decodeTga, bytes, size);
    if (ending == "png") return picturePreview("PNG", decodePng, bytes, size);
    if (ending == "jpg" || ending == "jpeg") return jpegPreview(bytes, size);
    if (ending == "wav") return soundPreview(bytes, size);
    if (ending == "spr") return spritePreview(bytes, size);
    if (ending == "act") return animationPreview(entryName, bytes, size, readSibling);
    if (ending == "txt" || ending == "xml" || ending == "lua" || ending == "ini" || ending == "csv" ||
        ending == "htm" || ending == "html" || ending == "log") {
        return textPreview(bytes, size);
    }
    // An unknown ending: the magic of a known kind, else text or hex.
    if (startsWith(bytes, size, "BM")) {
        // Ordinary text can begin with "BM" as well, so a failed decoding is dropped and the tests
        // go on. The PNG magic is distinctive enough for its error to be shown.
        EntryPreview picture = picturePreview("BMP", decodeBmp, bytes, size);
        if (picture.kind == PreviewKind::picture) return picture;
    }
    if (startsWith(bytes, size, "\x89PNG")) return picturePreview("PNG", decodePng, bytes, size);
    // An empty entry does not count as text, so it ends in the hex view with its zero-byte note.
    if (looksLikeText(bytes, size)) return textPreview(bytes, size);
    EntryPreview preview;
    preview.kind = PreviewKind::hex;
    preview.text = hexView(bytes, size);
    return preview;
}

}  // namespace varnol::preview
