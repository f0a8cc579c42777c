/*
 * Decodes BMP, TGA and PNG bytes into a Picture of 8-bit RGBA pixels, top row first and left to
 * right, whatever order the file uses. Each decoder empties out, checks the header, sizes out
 * through allocate and stores the pixels through put. On failure it returns false with a short
 * reason in error and leaves out empty, so a caller never sees half a picture. The decoders share
 * no state; PNG pixel data is inflated with zlib.
 */
#include "preview/picture_decode.h"

#include <zlib.h>

#include <cstring>

namespace preview {
namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened before the shift, since 0x80 or more shifted by 24 would not fit in an
// int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint32_t be32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// Sets the reason and returns false in one statement. It does not touch out, so a decoder that
// fails after allocate has to empty out itself.
bool fail(std::string& error, const char* text) {
    error = text;
    return false;
}

// Sizes the picture; false when it is empty or beyond the bound.
bool allocate(Picture& out, int64_t width, int64_t height, std::string& error) {
    if (width <= 0 || height <= 0) return fail(error, "the picture has no pixels");
    // Tested before any memory is asked for. The decoders pass sides of at most 2^31, so the
    // product fits in 64 bits.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPicturePixels) {
        return fail(error, "the picture is too large to show");
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return true;
}

// pixel counts whole pixels from the top left, row by row. It must lie below width * height, since
// no bound is checked here.
void put(Picture& out, size_t pixel, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = &out.rgba[pixel * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

// One channel of a bit-field pixel scaled to 8 bits; 255 for an empty mask
// when it is the alpha channel's.
uint8_t maskedChannel(uint32_t value, uint32_t mask, uint8_t empty) {
    // An empty mask has no set bit, so the search below would run past its end.
    if (mask == 0) return empty;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    // top is the largest value the channel can hold. Mask 0x7C00 gives shift 10 and top 31, so a
    // stored 16 becomes 16 * 255 / 31 = 131 and a stored 31 becomes 255.
    const uint32_t top = mask >> shift;
    return static_cast<uint8_t>(((value & mask) >> shift) * 255u / top);
}

}  // namespace

// ---------------------------------------------------------------- BMP

bool decodeBmp(const uint8_t* bytes, size_t size, Picture& out, std::string& error) {
    out = Picture();
    if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') return fail(error, "not a BMP picture");
    // 26 bytes cover the 14-byte file header and the shortest info header of 12, so the fields of
    // that form can be read without another check.
    if (size < 26) return fail(error, "the BMP header is cut short");
    const uint32_t pixelsAt = le32(bytes + 10);
    const uint32_t infoSize = le32(bytes + 14);
    if (infoSize < 12 || infoSize > size - 14) return fail(error, "the BMP header is cut short");
    int64_t width = 0, height = 0;
    unsigned bits = 0;
    uint32_t compression = 0, coloursUsed = 0;
    size_t paletteEntry = 4;
    // The 12-byte header has unsigned 16-bit sides and three-byte palette entries; the longer ones
    // have signed 32-bit sides and four-byte entries.
    if (infoSize == 12) {
        width = le16(bytes + 18);
        height = le16(bytes + 20);
        bits = le16(bytes + 24);
        paletteEntry = 3;
    } else {
        if (infoSize < 40) return fail(error, "the BMP header is cut short");
        width = static_cast<int32_t>(le32(bytes + 18));
        height = static_cast<int32_t>(le32(bytes + 22));
        bits = le16(bytes + 28);
        compression = le32(bytes + 30);
        coloursUsed = le32(bytes + 46);
    }
    // A negative height means the rows are stored from the top. It is held in 64 bits, so even the
    // lowest 32-bit value can be negated.
    const bool topDown = height < 0;
    if (topDown) height = -height;
    // The layout of plain 32-bit pixels. The alpha mask is 0, which maskedChannel turns into 255,
    // so their fourth byte is ignored.
    uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
    // Plain 16-bit pixels hold five bits per channel and leave the top bit unused.
    if (bits == 16 && compression == 0) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    if (compression == 3 || compression == 6) {
        if (bits != 16 && bits != 32) return fail(error, "BMP bit fields need 16 or 32 bits per pixel");
        // The masks begin at byte 54 either way: straight after a 40-byte header, or as fields
        // inside a longer one. A 52-byte header has room for red, green and blue only; from 56 on
        // there is an alpha mask too.
        const size_t masksAt = 14 + 40;
        const size_t count = compression == 6 || infoSize >= 56 ? 4 : 3;
        if (masksAt + count * 4 > size) return fail(error, "the BMP bit fields are cut short");
        for (size_t i = 0; i < count; ++i) masks[i] = le32(bytes + masksAt + i * 4);
    } else if (compression != 0) {
        return fail(error, "compressed BMP pictures are not shown");
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return fail(error, "unknown BMP pixel size");
    }
    uint32_t palette[256] = {};
    if (bits <= 8) {
        // Zero stands for the full range, such as 256 entries at 8 bits. A shorter table leaves
        // the rest of palette at 0, so an index past it draws black and still lies inside the
        // array.
        size_t count = coloursUsed == 0 ? (size_t{1} << bits) : coloursUsed;
        if (count > 256) return fail(error, "the BMP palette is too large");
        const size_t paletteAt = 14 + infoSize;
        if (paletteAt + count * paletteEntry > size) return fail(error, "the BMP palette is cut short");
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = bytes + paletteAt + i * paletteEntry;
            // Stored as blue, green, red; packed with red in the low byte, as the put call below
            // takes it apart.
            palette[i] = p[2] | (p[1] << 8) | (p[0] << 16);
        }
    }
    // Also refuses a zero or negative width, which the unsigned arithmetic for stride would turn
    // into a huge number.
    if (!allocate(out, width, height, error)) return false;
    // Rows are padded to four bytes: 3 pixels of 24 bits make 72 bits, rounded up to 96, so 12
    // bytes.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // pixelsAt is tested first, because size - pixelsAt would wrap if it lay past the end. The
    // last row must have its padding too.
    if (pixelsAt > size || stride * static_cast<size_t>(height) > size - pixelsAt) {
        out = Picture();
        return fail(error, "the BMP pixels are cut short");
    }
    for (int64_t row = 0; row < height; ++row) {
        // row counts from the top of the picture; in a bottom-up file the top row is stored last.
        const uint8_t* line = bytes + pixelsAt + stride * static_cast<size_t>(topDown ? row : height - 1 - row);
        for (int64_t x = 0; x < width; ++x) {
            const size_t pixel = static_cast<size_t>(row * width + x);
            if (bits <= 8) {
                const size_t bit = static_cast<size_t>(x) * bits;
                // The leftmost pixel sits in the high bits: at 4 bits, x = 1 gives bit 4 and a
                // shift of 0, the low half of the first byte.
                const unsigned index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                const uint32_t c = palette[index];
                put(out, pixel, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255);
            } else if (bits == 24) {
                const uint8_t* p = line + x * 3;
                put(out, pixel, p[2], p[1], p[0], 255);
            } else {
                const uint32_t value = bits == 16 ? le16(line + x * 2) : le32(line + x * 4);
                put(out, pixel, maskedChannel(value, masks[0], 0), maskedChannel(value, masks[1], 0),
                    maskedChannel(value, masks[2], 0), maskedChannel(value, masks[3], 255));
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- TGA

bool decodeTga(const uint8_t* bytes, size_t size, Picture& out, std::string& error) {
    out = Picture();
    if (size < 18) return fail(error, "the TGA header is cut short");
    const unsigned idLength = bytes[0];
    const unsigned mapType = bytes[1];
    const unsigned type = bytes[2];
    const unsigned mapFirst = le16(bytes + 3);
    const unsigned mapLength = le16(bytes + 5);
    const unsigned mapBits = bytes[7];
    const int width = le16(bytes + 12);
    const int height = le16(bytes + 14);
    const unsigned bits = bytes[16];
    const unsigned descriptor = bytes[17];
    // The low bits give the kind: 1 colour-mapped, 2 true colour, 3 grey. Bit 3 marks run-length
    // packets, so the test below lets through 1 to 3 and 9 to 11.
    const unsigned base = type & 7u;
    if ((type & ~8u) > 3 || base == 0) return fail(error, "unknown TGA picture type");
    if (base == 1 && (mapType != 1 || bits != 8)) return fail(error, "a colour-mapped TGA needs its map and 8-bit pixels");
    if (base == 3 && bits != 8) return fail(error, "unknown TGA pixel size");
    if (base == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return fail(error, "unknown TGA pixel size");
    // The id field after the header has no use here and is stepped over.
    size_t at = 18 + idLength;
    uint32_t map[256] = {};
    // A declared map is stepped over even when the picture does not index it, or at would point
    // into the map instead of the pixels.
    if (mapType == 1) {
        const size_t entry = (mapBits + 7) / 8;
        if (entry < 2 || entry > 4) return fail(error, "unknown TGA colour map size");
        if (at + entry * mapLength > size) return fail(error, "the TGA colour map is cut short");
        for (unsigned i = 0; i < mapLength; ++i) {
            const uint8_t* p = bytes + at + i * entry;
            const unsigned index = mapFirst + i;
            // Pixels index with one byte and cannot reach these entries, and storing them would
            // write outside map.
            if (index >= 256) continue;
            if (entry == 2) {
                // Five bits per channel, red highest: v = 0x7C00 has red 31, which gives 255 in
                // the low byte. The top bit is ignored and the entry is opaque.
                const unsigned v = le16(p);
                map[index] = ((v >> 10 & 31) * 255 / 31) | ((v >> 5 & 31) * 255 / 31) << 8 |
                             ((v & 31) * 255 / 31) << 16 | 0xFF000000u;
            } else {
                map[index] = p[2] | (p[1] << 8) | (p[0] << 16) | (entry == 4 ? static_cast<uint32_t>(p[3]) << 24 : 0xFF000000u);
            }
        }
        at += entry * mapLength;
    }
    // Catches an id field that runs past the end when there is no map, so that size - at below
    // cannot wrap.
    if (at > size) return fail(error, "the TGA header is cut short");
    if (!allocate(out, width, height, error)) return false;
    const size_t pixelBytes = (bits + 7) / 8;
    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Gives a pixel in the form of the map entries, red in the low byte and alpha in the high one.
    // The caller must have checked that pixelBytes bytes can be read at p.
    auto colourOf = [&](const uint8_t* p) -> uint32_t {
        switch (base) {
        case 1: return map[p[0]];
        case 3: return p[0] | (p[0] << 8) | (p[0] << 16) | 0xFF000000u;
        default:
            if (pixelBytes == 2) {
                const unsigned v = le16(p);
                return ((v >> 10 & 31) * 255 / 31) | ((v >> 5 & 31) * 255 / 31) << 8 | ((v & 31) * 255 / 31) << 16 |
                       0xFF000000u;
            }
            return p[2] | (p[1] << 8) | (p[0] << 16) | (pixelBytes == 4 ? static_cast<uint32_t>(p[3]) << 24 : 0xFF000000u);
        }
    };
    // n counts pixels in file order. In a bottom-up picture 4 wide and 3 high, n = 1 has fileRow
    // 0, which becomes row 2, so it is stored as pixel 9.
    auto store = [&](size_t n, uint32_t c) {
        const size_t fileRow = n / static_cast<size_t>(width);
        size_t x = n % static_cast<size_t>(width);
        const size_t row = topDown ? fileRow : static_cast<size_t>(height) - 1 - fileRow;
        if (rightToLeft) x = static_cast<size_t>(width) - 1 - x;
        put(out, row * static_cast<size_t>(width) + x, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
    };
    if ((type & 8u) == 0) {
        if (total * pixelBytes > size - at) {
            out = Picture();
            return fail(error, "the TGA pixels are cut short");
        }
        for (size_t n = 0; n < total; ++n) store(n, colourOf(bytes + at + n * pixelBytes));
        return true;
    }
    // n runs over the whole picture, so a packet may carry on from one row into the next.
    for (size_t n = 0; n < total;) {
        if (at >= size) {
            out = Picture();
            return fail(error, "the TGA pixels are cut short");
        }
        const unsigned packet = bytes[at++];
        // The low seven bits hold the count less one: 0x83 repeats one stored pixel 4 times, while
        // 0x03 is followed by 4 separate pixels.
        const size_t count = (packet & 0x7Fu) + 1;
        if (count > total - n) {
            out = Picture();
            return fail(error, "a TGA run goes past the picture");
        }
        const size_t need = (packet & 0x80u) != 0 ? pixelBytes : pixelBytes * count;
        if (need > size - at) {
            out = Picture();
            return fail(error, "the TGA pixels are cut short");
        }
        for (size_t i = 0; i < count; ++i) {
            store(n + i, colourOf(bytes + at + ((packet & 0x80u) != 0 ? 0 : i * pixelBytes)));
        }
        at += need;
        n += count;
    }
    return true;
}

// ---------------------------------------------------------------- PNG

namespace {

// Returns whichever of a, b and c is nearest to a + b - c. For 10, 20 and 15 the estimate is 15,
// so c is returned. Ties go to a, then b; another order would rebuild rows differently from how
// they were filtered.
uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

}  // namespace

bool decodePng(const uint8_t* bytes, size_t size, Picture& out, std::string& error) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    out = Picture();
    if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0) return fail(error, "not a PNG picture");
    size_t at = 8;
    uint32_t width = 0, height = 0;
    unsigned depth = 0, colourType = 0;
    bool haveHeader = false, ended = false;
    uint8_t palette[256][4] = {};
    unsigned paletteCount = 0;
    // No sample equals -1, so without a tRNS chunk no pixel is made transparent by its colour.
    int transparentGrey = -1;
    int transparentRgb[3] = {-1, -1, -1};
    std::string compressed;
    while (!ended) {
        // A chunk has 12 bytes besides its data: length, type and check value. The next test
        // bounds length by what is left, so at stays within size and this subtraction cannot wrap.
        // Running out of bytes before IEND is an error.
        if (size - at < 12) return fail(error, "the PNG chunks are cut short");
        const uint32_t length = be32(bytes + at);
        if (length > size - at - 12) return fail(error, "the PNG chunks are cut short");
        const uint8_t* type = bytes + at + 4;
        const uint8_t* data = bytes + at + 8;
        // The check value covers the type and the data but not the length, hence length + 4 from
        // type on.
        const uLong crc = crc32(crc32(0, nullptr, 0), type, length + 4);
        if (crc != be32(data + length)) return fail(error, "a PNG chunk is damaged (its check value differs)");
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13) return fail(error, "the PNG header is damaged");
            width = be32(data);
            height = be32(data + 4);
            depth = data[8];
            colourType = data[9];
            if (data[10] != 0 || data[11] != 0) return fail(error, "unknown PNG compression or filter");
            if (data[12] != 0) return fail(error, "interlaced PNG pictures are not shown");
            haveHeader = true;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            if (length % 3 != 0 || length > 768) return fail(error, "the PNG palette is damaged");
            paletteCount = length / 3;
            for (unsigned i = 0; i < paletteCount; ++i) {
                palette[i][0] = data[i * 3];
                palette[i][1] = data[i * 3 + 1];
                palette[i][2] = data[i * 3 + 2];
                // Opaque until a tRNS chunk says otherwise. A tRNS read before the palette would
                // have its values overwritten here.
                palette[i][3] = 255;
            }
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            // What the chunk means depends on colourType, so the header has to be read before it.
            // Indexed pictures get an alpha for each palette entry; grey and RGB ones name a
            // single colour that becomes transparent.
            if (colourType == 3) {
                for (uint32_t i = 0; i < length && i < 256; ++i) palette[i][3] = data[i];
            } else if (colourType == 0 && length >= 2) {
                transparentGrey = (data[0] << 8) | data[1];
            } else if (colourType == 2 && length >= 6) {
                for (int i = 0; i < 3; ++i) transparentRgb[i] = (data[i * 2] << 8) | data[i * 2 + 1];
            }
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The pixel data is one zlib stream that may be split anywhere between chunks, so the
            // pieces are joined first and inflated once after the loop.
            compressed.append(reinterpret_cast<const char*>(data), length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        }
        // Chunks of other types are passed over once their check value has matched.
        at += 12 + length;
    }
    if (!haveHeader) return fail(error, "the PNG header is missing");
    unsigned channels = 0;
    switch (colourType) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return fail(error, "unknown PNG colour type");
    }
    const bool depthFits = colourType == 0   ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
                           : colourType == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
                                             : (depth == 8 || depth == 16);
    if (!depthFits) return fail(error, "unknown PNG bit depth");
    if (colourType == 3 && paletteCount == 0) return fail(error, "the PNG palette is missing");
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return fail(error, "the picture is too large to show");
    if (!allocate(out, width, height, error)) return false;
    const size_t bitsPerPixel = channels * depth;
    // Rows are rounded up to whole bytes: 10 pixels of 1 bit take 2.
    const size_t stride = (static_cast<size_t>(width) * bitsPerPixel + 7) / 8;
    const size_t step = (bitsPerPixel + 7) / 8;  // the filters' byte distance
    // Each row is preceded by one byte naming its filter.
    std::vector<uint8_t> raw((stride + 1) * height);
    uLongf rawLength = static_cast<uLongf>(raw.size());
    // rawLength goes in as the room available and comes back as the bytes written. A stream that
    // yields fewer or more bytes than the picture needs is refused.
    const int inflated = uncompress(raw.data(), &rawLength, reinterpret_cast<const Bytef*>(compressed.data()),
                                    static_cast<uLong>(compressed.size()));
    if (inflated != Z_OK || rawLength != raw.size()) {
        out = Picture();
        return fail(error, "the PNG pixel data is damaged or cut short");
    }
    // The filters refer to rebuilt bytes of this row and the one above; above the first row all
    // bytes count as zero.
    std::vector<uint8_t> previous(stride, 0), line(stride);
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* source = raw.data() + row * (stride + 1);
        const unsigned filter = source[0];
        if (filter > 4) {
            out = Picture();
            return fail(error, "unknown PNG row filter");
        }
        for (size_t i = 0; i < stride; ++i) {
            // The byte to the left is the matching byte of the previous pixel, or simply the
            // previous byte when a pixel is smaller than one. At the start of a row it counts as
            // zero.
            const int a = i >= step ? line[i - step] : 0;
            const int b = previous[i];
            const int c = i >= step ? previous[i - step] : 0;
            int value = source[1 + i];
            switch (filter) {
            case 1: value += a; break;
            case 2: value += b; break;
            case 3: value += (a + b) / 2; break;
            case 4: value += paeth(a, b, c); break;
            default: break;
            }
            // Sums wrap at 256, as the filters require: 200 + 100 is stored as 44.
            line[i] = static_cast<uint8_t>(value);
        }
        for (uint32_t x = 0; x < width; ++x) {
            auto sample = [&](unsigned channel) -> unsigned {  // as stored, at its depth
                if (depth == 16) return (line[(x * channels + channel) * 2] << 8) | line[(x * channels + channel) * 2 + 1];
                if (depth == 8) return line[x * channels + channel];
                // Depths below 8 were let through for one-channel pictures only, so channel plays
                // no part. Depth 2 and x = 1 give bit 2 and a shift of 4.
                const size_t bit = static_cast<size_t>(x) * depth;
                return (line[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
            };
            auto eight = [&](unsigned value) -> uint8_t {
                if (depth == 16) return static_cast<uint8_t>(value >> 8);
                // Stretches the depth's full range to 255: at depth 2, a sample of 2 becomes 2 *
                // 255 / 3 = 170.
                return static_cast<uint8_t>(value * 255 / ((1u << depth) - 1));
            };
            const size_t pixel = static_cast<size_t>(row) * width + x;
            switch (colourType) {
            case 0: {
                const unsigned g = sample(0);
                // Transparency is matched on the stored sample, not the 8-bit one, since different
                // 16-bit greys can share an upper byte.
                put(out, pixel, eight(g), eight(g), eight(g), static_cast<int>(g) == transparentGrey ? 0 : 255);
                break;
            }
            case 2: {
                const unsigned r = sample(0), g = sample(1), b = sample(2);
                const bool clear = static_cast<int>(r) == transparentRgb[0] && static_cast<int>(g) == transparentRgb[1] &&
                                   static_cast<int>(b) == transparentRgb[2];
                put(out, pixel, eight(r), eight(g), eight(b), clear ? 0 : 255);
                break;
            }
            case 3: {
                const unsigned index = sample(0);
                // The array has 256 entries, but only those that PLTE supplied are accepted.
                if (index >= paletteCount) {
                    out = Picture();
                    return fail(error, "a PNG pixel lies outside the palette");
                }
                put(out, pixel, palette[index][0], palette[index][1], palette[index][2], palette[index][3]);
                break;
            }
            case 4: put(out, pixel, eight(sample(0)), eight(sample(0)), eight(sample(0)), eight(sample(1))); break;
            default: put(out, pixel, eight(sample(0)), eight(sample(1)), eight(sample(2)), eight(sample(3))); break;
            }
        }
        // The rebuilt row becomes the row above for the next pass, without copying it.
        previous.swap(line);
        line.assign(stride, 0);
    }
    return true;
}

}  // namespace preview
