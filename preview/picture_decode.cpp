#include "preview/picture_decode.h"

#include <zlib.h>

#include <cstring>

#include "common/bytes.h"

namespace varnol::preview {
namespace {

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

namespace {

// What the file header and the info header say about the pixels.
struct BmpLayout {
    uint32_t pixelsAt = 0;
    uint32_t infoSize = 0;
    int64_t width = 0;
    int64_t height = 0;  // made positive; topDown keeps its sign
    bool topDown = false;
    unsigned bits = 0;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    size_t paletteEntry = 4;  // bytes per palette colour: 3 after a 12-byte header
    uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
    uint32_t palette[256] = {};  // each colour as 0xBBGGRR
};

// The 14-byte file header, then a 12-byte core header or an info header of
// 40 bytes or more.
bool readBmpHeaders(const uint8_t* bytes, size_t size, BmpLayout& bmp, std::string& error) {
    if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') return fail(error, "not a BMP picture");
    if (size < 26) return fail(error, "the BMP header is cut short");
    bmp.pixelsAt = readLe32(bytes + 10);
    bmp.infoSize = readLe32(bytes + 14);
    if (bmp.infoSize < 12 || bmp.infoSize > size - 14) return fail(error, "the BMP header is cut short");
    if (bmp.infoSize == 12) {
        bmp.width = readLe16(bytes + 18);
        bmp.height = readLe16(bytes + 20);
        bmp.bits = readLe16(bytes + 24);
        bmp.paletteEntry = 3;
    } else {
        if (bmp.infoSize < 40) return fail(error, "the BMP header is cut short");
        bmp.width = static_cast<int32_t>(readLe32(bytes + 18));
        bmp.height = static_cast<int32_t>(readLe32(bytes + 22));
        bmp.bits = readLe16(bytes + 28);
        bmp.compression = readLe32(bytes + 30);
        bmp.coloursUsed = readLe32(bytes + 46);
    }
    bmp.topDown = bmp.height < 0;
    if (bmp.topDown) bmp.height = -bmp.height;
    return true;
}

// The channel masks: 5-5-5 for plain 16-bit pixels, or the bit fields that
// follow the 40-byte info header (three, or four with alpha).
bool readBmpMasks(const uint8_t* bytes, size_t size, BmpLayout& bmp, std::string& error) {
    if (bmp.bits == 16 && bmp.compression == 0) {
        bmp.masks[0] = 0x7C00;
        bmp.masks[1] = 0x03E0;
        bmp.masks[2] = 0x001F;
    }
    if (bmp.compression != 3 && bmp.compression != 6) {
        if (bmp.compression != 0) return fail(error, "compressed BMP pictures are not shown");
        return true;
    }
    if (bmp.bits != 16 && bmp.bits != 32) return fail(error, "BMP bit fields need 16 or 32 bits per pixel");
    const size_t masksAt = 14 + 40;
    const size_t count = bmp.compression == 6 || bmp.infoSize >= 56 ? 4 : 3;
    if (masksAt + count * 4 > size) return fail(error, "the BMP bit fields are cut short");
    for (size_t i = 0; i < count; ++i) bmp.masks[i] = readLe32(bytes + masksAt + i * 4);
    return true;
}

bool knownBmpBits(unsigned bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The colour table right after the info header, for 1 to 8 bits per pixel.
bool readBmpPalette(const uint8_t* bytes, size_t size, BmpLayout& bmp, std::string& error) {
    if (bmp.bits > 8) return true;
    const size_t count = bmp.coloursUsed == 0 ? (size_t{1} << bmp.bits) : bmp.coloursUsed;
    if (count > 256) return fail(error, "the BMP palette is too large");
    const size_t paletteAt = 14 + bmp.infoSize;
    if (paletteAt + count * bmp.paletteEntry > size) return fail(error, "the BMP palette is cut short");
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + paletteAt + i * bmp.paletteEntry;
        bmp.palette[i] = p[2] | (p[1] << 8) | (p[0] << 16);
    }
    return true;
}

// Pixel x of a stored row: a palette index, blue-green-red bytes, or a
// 16- or 32-bit value cut by the masks.
void putBmpPixel(const BmpLayout& bmp, const uint8_t* line, int64_t x, size_t pixel, Picture& out) {
    const unsigned bits = bmp.bits;
    if (bits <= 8) {
        const size_t bit = static_cast<size_t>(x) * bits;
        const unsigned index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        const uint32_t c = bmp.palette[index];
        put(out, pixel, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255);
    } else if (bits == 24) {
        const uint8_t* p = line + x * 3;
        put(out, pixel, p[2], p[1], p[0], 255);
    } else {
        const uint32_t value = bits == 16 ? readLe16(line + x * 2) : readLe32(line + x * 4);
        const uint32_t* masks = bmp.masks;
        put(out, pixel, maskedChannel(value, masks[0], 0), maskedChannel(value, masks[1], 0),
            maskedChannel(value, masks[2], 0), maskedChannel(value, masks[3], 255));
    }
}

// Rows are stored bottom up unless the height was negative; each is padded
// to whole 32-bit words.
bool readBmpPixels(const uint8_t* bytes, size_t size, const BmpLayout& bmp, Picture& out, std::string& error) {
    const int64_t width = bmp.width;
    const int64_t height = bmp.height;
    const size_t stride = ((static_cast<size_t>(width) * bmp.bits + 31) / 32) * 4;
    if (bmp.pixelsAt > size || stride * static_cast<size_t>(height) > size - bmp.pixelsAt) {
        return fail(error, "the BMP pixels are cut short");
    }
    for (int64_t row = 0; row < height; ++row) {
        const int64_t storedRow = bmp.topDown ? row : height - 1 - row;
        const uint8_t* line = bytes + bmp.pixelsAt + stride * static_cast<size_t>(storedRow);
        for (int64_t x = 0; x < width; ++x) putBmpPixel(bmp, line, x, static_cast<size_t>(row * width + x), out);
    }
    return true;
}

}  // namespace

bool decodeBmp(const uint8_t* bytes, size_t size, Picture& out, std::string& error) {
    out = Picture();
    BmpLayout bmp;
    if (!readBmpHeaders(bytes, size, bmp, error) || !readBmpMasks(bytes, size, bmp, error)) return false;
    if (!knownBmpBits(bmp.bits)) return fail(error, "unknown BMP pixel size");
    if (!readBmpPalette(bytes, size, bmp, error)) return false;
    if (!allocate(out, bmp.width, bmp.height, error)) return false;
    if (!readBmpPixels(bytes, size, bmp, out, error)) {
        out = Picture();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- TGA

namespace {

// The 18-byte header and the colour map; colours are held as 0xAABBGGRR.
struct TgaLayout {
    unsigned idLength = 0;
    unsigned mapType = 0;
    unsigned type = 0;  // the base type (1 colour-mapped, 2 true-colour, 3 grey), +8 when run-length coded
    unsigned mapFirst = 0;
    unsigned mapLength = 0;
    unsigned mapBits = 0;
    int width = 0;
    int height = 0;
    unsigned bits = 0;
    unsigned descriptor = 0;
    unsigned base = 0;
    size_t pixelBytes = 0;
    uint32_t map[256] = {};
};

bool readTgaHeader(const uint8_t* bytes, size_t size, TgaLayout& tga, std::string& error) {
    if (size < 18) return fail(error, "the TGA header is cut short");
    tga.idLength = bytes[0];
    tga.mapType = bytes[1];
    tga.type = bytes[2];
    tga.mapFirst = readLe16(bytes + 3);
    tga.mapLength = readLe16(bytes + 5);
    tga.mapBits = bytes[7];
    tga.width = readLe16(bytes + 12);
    tga.height = readLe16(bytes + 14);
    tga.bits = bytes[16];
    tga.descriptor = bytes[17];
    tga.base = tga.type & 7u;
    tga.pixelBytes = (tga.bits + 7) / 8;
    const unsigned base = tga.base;
    const unsigned bits = tga.bits;
    if ((tga.type & ~8u) > 3 || base == 0) return fail(error, "unknown TGA picture type");
    if (base == 1 && (tga.mapType != 1 || bits != 8)) return fail(error, "a colour-mapped TGA needs its map and 8-bit pixels");
    if (base == 3 && bits != 8) return fail(error, "unknown TGA pixel size");
    if (base == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return fail(error, "unknown TGA pixel size");
    return true;
}

// A 16-bit pixel: five bits each of red, green and blue (the top bit unused).
uint32_t tgaFiveBitColour(unsigned v) {
    return ((v >> 10 & 31) * 255 / 31) | ((v >> 5 & 31) * 255 / 31) << 8 | ((v & 31) * 255 / 31) << 16 | 0xFF000000u;
}

// Blue, green, red and, in a 4-byte pixel, alpha.
uint32_t tgaByteColour(const uint8_t* p, size_t bytes) {
    return p[2] | (p[1] << 8) | (p[0] << 16) | (bytes == 4 ? static_cast<uint32_t>(p[3]) << 24 : 0xFF000000u);
}

// The colour map after the picture's id; entries beyond index 255 are skipped.
bool readTgaColourMap(const uint8_t* bytes, size_t size, size_t& at, TgaLayout& tga, std::string& error) {
    const size_t entry = (tga.mapBits + 7) / 8;
    if (entry < 2 || entry > 4) return fail(error, "unknown TGA colour map size");
    if (at + entry * tga.mapLength > size) return fail(error, "the TGA colour map is cut short");
    for (unsigned i = 0; i < tga.mapLength; ++i) {
        const uint8_t* p = bytes + at + i * entry;
        const unsigned index = tga.mapFirst + i;
        if (index >= 256) continue;
        tga.map[index] = entry == 2 ? tgaFiveBitColour(readLe16(p)) : tgaByteColour(p, entry);
    }
    at += entry * tga.mapLength;
    return true;
}

uint32_t tgaColour(const TgaLayout& tga, const uint8_t* p) {
    switch (tga.base) {
    case 1: return tga.map[p[0]];
    case 3: return p[0] | (p[0] << 8) | (p[0] << 16) | 0xFF000000u;
    default:
        if (tga.pixelBytes == 2) return tgaFiveBitColour(readLe16(p));
        return tgaByteColour(p, tga.pixelBytes);
    }
}

// Pixel n in file order goes where the descriptor's bits say: rows bottom up
// unless bit 5 is set, right to left when bit 4 is.
void putTgaPixel(const TgaLayout& tga, size_t n, uint32_t c, Picture& out) {
    const size_t width = static_cast<size_t>(tga.width);
    const size_t fileRow = n / width;
    size_t x = n % width;
    const size_t row = (tga.descriptor & 0x20) != 0 ? fileRow : static_cast<size_t>(tga.height) - 1 - fileRow;
    if ((tga.descriptor & 0x10) != 0) x = width - 1 - x;
    put(out, row * width + x, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
}

bool readTgaPlainPixels(const uint8_t* bytes, size_t size, size_t at, const TgaLayout& tga, Picture& out,
                        std::string& error) {
    const size_t total = static_cast<size_t>(tga.width) * static_cast<size_t>(tga.height);
    if (total * tga.pixelBytes > size - at) return fail(error, "the TGA pixels are cut short");
    for (size_t n = 0; n < total; ++n) putTgaPixel(tga, n, tgaColour(tga, bytes + at + n * tga.pixelBytes), out);
    return true;
}

// Packets of a count byte (low 7 bits: pixels - 1) and either one pixel that
// repeats (top bit set) or that many pixels.
bool readTgaRunPixels(const uint8_t* bytes, size_t size, size_t at, const TgaLayout& tga, Picture& out,
                      std::string& error) {
    const size_t total = static_cast<size_t>(tga.width) * static_cast<size_t>(tga.height);
    for (size_t n = 0; n < total;) {
        if (at >= size) return fail(error, "the TGA pixels are cut short");
        const unsigned packet = bytes[at++];
        const bool repeats = (packet & 0x80u) != 0;
        const size_t count = (packet & 0x7Fu) + 1;
        if (count > total - n) return fail(error, "a TGA run goes past the picture");
        const size_t need = repeats ? tga.pixelBytes : tga.pixelBytes * count;
        if (need > size - at) return fail(error, "the TGA pixels are cut short");
        for (size_t i = 0; i < count; ++i) {
            putTgaPixel(tga, n + i, tgaColour(tga, bytes + at + (repeats ? 0 : i * tga.pixelBytes)), out);
        }
        at += need;
        n += count;
    }
    return true;
}

}  // namespace

bool decodeTga(const uint8_t* bytes, size_t size, Picture& out, std::string& error) {
    out = Picture();
    TgaLayout tga;
    if (!readTgaHeader(bytes, size, tga, error)) return false;
    size_t at = 18 + tga.idLength;
    if (tga.mapType == 1 && !readTgaColourMap(bytes, size, at, tga, error)) return false;
    if (at > size) return fail(error, "the TGA header is cut short");
    if (!allocate(out, tga.width, tga.height, error)) return false;
    const bool runLength = (tga.type & 8u) != 0;
    const bool read = runLength ? readTgaRunPixels(bytes, size, at, tga, out, error)
                                : readTgaPlainPixels(bytes, size, at, tga, out, error);
    if (!read) out = Picture();
    return read;
}

// ---------------------------------------------------------------- PNG

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct PngChunk {
    const uint8_t* type = nullptr;
    const uint8_t* data = nullptr;
    uint32_t length = 0;

    bool is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
};

// What the chunks before IEND say, in the order they came.
struct PngImage {
    bool haveHeader = false;
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned depth = 0;
    unsigned colourType = 0;
    unsigned channels = 0;  // set once the header is checked
    uint8_t palette[256][4] = {};
    unsigned paletteCount = 0;
    int transparentGrey = -1;
    int transparentRgb[3] = {-1, -1, -1};
    std::string compressed;  // every IDAT's data, joined
};

// The chunk at `at`: a big-endian length, the type, the data and a CRC of
// type and data.
bool readPngChunk(const uint8_t* bytes, size_t size, size_t at, PngChunk& chunk, std::string& error) {
    if (size - at < 12) return fail(error, "the PNG chunks are cut short");
    chunk.length = be32(bytes + at);
    if (chunk.length > size - at - 12) return fail(error, "the PNG chunks are cut short");
    chunk.type = bytes + at + 4;
    chunk.data = bytes + at + 8;
    const uLong crc = crc32(crc32(0, nullptr, 0), chunk.type, chunk.length + 4);
    if (crc != be32(chunk.data + chunk.length)) return fail(error, "a PNG chunk is damaged (its check value differs)");
    return true;
}

bool readPngHeader(const PngChunk& chunk, PngImage& png, std::string& error) {
    if (chunk.length != 13) return fail(error, "the PNG header is damaged");
    const uint8_t* data = chunk.data;
    png.width = be32(data);
    png.height = be32(data + 4);
    png.depth = data[8];
    png.colourType = data[9];
    if (data[10] != 0 || data[11] != 0) return fail(error, "unknown PNG compression or filter");
    if (data[12] != 0) return fail(error, "interlaced PNG pictures are not shown");
    png.haveHeader = true;
    return true;
}

// Red-green-blue triples; each colour opaque until a tRNS chunk says otherwise.
bool readPngPalette(const PngChunk& chunk, PngImage& png, std::string& error) {
    if (chunk.length % 3 != 0 || chunk.length > 768) return fail(error, "the PNG palette is damaged");
    png.paletteCount = chunk.length / 3;
    for (unsigned i = 0; i < png.paletteCount; ++i) {
        png.palette[i][0] = chunk.data[i * 3];
        png.palette[i][1] = chunk.data[i * 3 + 1];
        png.palette[i][2] = chunk.data[i * 3 + 2];
        png.palette[i][3] = 255;
    }
    return true;
}

// Alpha per palette entry, or the one grey or red-green-blue value that is
// fully transparent, by the colour type the header gave so far.
void readPngTransparency(const PngChunk& chunk, PngImage& png) {
    const uint8_t* data = chunk.data;
    if (png.colourType == 3) {
        for (uint32_t i = 0; i < chunk.length && i < 256; ++i) png.palette[i][3] = data[i];
    } else if (png.colourType == 0 && chunk.length >= 2) {
        png.transparentGrey = (data[0] << 8) | data[1];
    } else if (png.colourType == 2 && chunk.length >= 6) {
        for (int i = 0; i < 3; ++i) png.transparentRgb[i] = (data[i * 2] << 8) | data[i * 2 + 1];
    }
}

// Chunks of other types are skipped.
bool takePngChunk(const PngChunk& chunk, PngImage& png, std::string& error) {
    if (chunk.is("IHDR")) return readPngHeader(chunk, png, error);
    if (chunk.is("PLTE")) return readPngPalette(chunk, png, error);
    if (chunk.is("tRNS")) {
        readPngTransparency(chunk, png);
    } else if (chunk.is("IDAT")) {
        png.compressed.append(reinterpret_cast<const char*>(chunk.data), chunk.length);
    }
    return true;
}

// Every chunk from the signature up to IEND; bytes after it are ignored.
bool readPngChunks(const uint8_t* bytes, size_t size, PngImage& png, std::string& error) {
    for (size_t at = sizeof kPngSignature;;) {
        PngChunk chunk;
        if (!readPngChunk(bytes, size, at, chunk, error)) return false;
        if (chunk.is("IEND")) return true;
        if (!takePngChunk(chunk, png, error)) return false;
        at += 12 + chunk.length;
    }
}

// Samples per pixel of a colour type; 0 for an unknown type.
unsigned pngChannels(unsigned colourType) {
    switch (colourType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

bool pngDepthFits(unsigned colourType, unsigned depth) {
    if (colourType == 0) return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    if (colourType == 3) return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    return depth == 8 || depth == 16;
}

bool checkPngHeader(PngImage& png, std::string& error) {
    if (!png.haveHeader) return fail(error, "the PNG header is missing");
    png.channels = pngChannels(png.colourType);
    if (png.channels == 0) return fail(error, "unknown PNG colour type");
    if (!pngDepthFits(png.colourType, png.depth)) return fail(error, "unknown PNG bit depth");
    if (png.colourType == 3 && png.paletteCount == 0) return fail(error, "the PNG palette is missing");
    if (png.width > 0x7FFFFFFF || png.height > 0x7FFFFFFF) return fail(error, "the picture is too large to show");
    return true;
}

// The joined IDAT data inflated; it must give exactly `rawSize` bytes.
bool inflatePngData(const std::string& compressed, size_t rawSize, std::vector<uint8_t>& raw) {
    raw.assign(rawSize, 0);
    uLongf rawLength = static_cast<uLongf>(raw.size());
    const int inflated = uncompress(raw.data(), &rawLength, reinterpret_cast<const Bytef*>(compressed.data()),
                                    static_cast<uLong>(compressed.size()));
    return inflated == Z_OK && rawLength == raw.size();
}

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

// One stored row (its filter byte, then the filtered bytes) undone into
// `line`, against the row above; `step` is the filters' byte distance.
// False for an unknown filter.
bool unfilterPngRow(const uint8_t* source, const std::vector<uint8_t>& previous, std::vector<uint8_t>& line,
                    size_t step) {
    const unsigned filter = source[0];
    if (filter > 4) return false;
    for (size_t i = 0; i < line.size(); ++i) {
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
        line[i] = static_cast<uint8_t>(value);
    }
    return true;
}

// The samples of one unfiltered row, at the image's bit depth.
struct PngRow {
    const uint8_t* line;
    unsigned depth;
    unsigned channels;

    // Sample `channel` of pixel x, as stored.
    unsigned sample(uint32_t x, unsigned channel) const {
        if (depth == 16) return (line[(x * channels + channel) * 2] << 8) | line[(x * channels + channel) * 2 + 1];
        if (depth == 8) return line[x * channels + channel];
        const size_t bit = static_cast<size_t>(x) * depth;
        return (line[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    }

    // A sample scaled to 8 bits.
    uint8_t eight(unsigned value) const {
        if (depth == 16) return static_cast<uint8_t>(value >> 8);
        return static_cast<uint8_t>(value * 255 / ((1u << depth) - 1));
    }
};

// Pixel x of the row by colour type: grey, red-green-blue, palette index,
// grey with alpha, red-green-blue with alpha. False for an index beyond the
// palette.
bool putPngPixel(const PngImage& png, const PngRow& row, uint32_t x, size_t pixel, Picture& out) {
    switch (png.colourType) {
    case 0: {
        const unsigned g = row.sample(x, 0);
        const uint8_t grey = row.eight(g);
        put(out, pixel, grey, grey, grey, static_cast<int>(g) == png.transparentGrey ? 0 : 255);
        return true;
    }
    case 2: {
        const unsigned r = row.sample(x, 0), g = row.sample(x, 1), b = row.sample(x, 2);
        const bool clear = static_cast<int>(r) == png.transparentRgb[0] && static_cast<int>(g) == png.transparentRgb[1] &&
                           static_cast<int>(b) == png.transparentRgb[2];
        put(out, pixel, row.eight(r), row.eight(g), row.eight(b), clear ? 0 : 255);
        return true;
    }
    case 3: {
        const unsigned index = row.sample(x, 0);
        if (index >= png.paletteCount) return false;
        const uint8_t* colour = png.palette[index];
        put(out, pixel, colour[0], colour[1], colour[2], colour[3]);
        return true;
    }
    case 4: {
        const uint8_t grey = row.eight(row.sample(x, 0));
        put(out, pixel, grey, grey, grey, row.eight(row.sample(x, 1)));
        return true;
    }
    default:
        put(out, pixel, row.eight(row.sample(x, 0)), row.eight(row.sample(x, 1)), row.eight(row.sample(x, 2)),
            row.eight(row.sample(x, 3)));
        return true;
    }
}

// Inflates, unfilters and expands every row into the allocated picture.
bool readPngPixels(const PngImage& png, Picture& out, std::string& error) {
    const size_t bitsPerPixel = png.channels * png.depth;
    const size_t stride = (static_cast<size_t>(png.width) * bitsPerPixel + 7) / 8;
    const size_t step = (bitsPerPixel + 7) / 8;
    std::vector<uint8_t> raw;
    if (!inflatePngData(png.compressed, (stride + 1) * png.height, raw)) {
        return fail(error, "the PNG pixel data is damaged or cut short");
    }
    std::vector<uint8_t> previous(stride, 0), line(stride);
    for (uint32_t y = 0; y < png.height; ++y) {
        if (!unfilterPngRow(raw.data() + y * (stride + 1), previous, line, step)) {
            return fail(error, "unknown PNG row filter");
        }
        const PngRow row{line.data(), png.depth, png.channels};
        for (uint32_t x = 0; x < png.width; ++x) {
            if (!putPngPixel(png, row, x, static_cast<size_t>(y) * png.width + x, out)) {
                return fail(error, "a PNG pixel lies outside the palette");
            }
        }
        previous.swap(line);
        line.assign(stride, 0);
    }
    return true;
}

}  // namespace

bool decodePng(const uint8_t* bytes, size_t size, Picture& out, std::string& error) {
    out = Picture();
    if (size < sizeof kPngSignature || std::memcmp(bytes, kPngSignature, sizeof kPngSignature) != 0) {
        return fail(error, "not a PNG picture");
    }
    PngImage png;
    if (!readPngChunks(bytes, size, png, error) || !checkPngHeader(png, error)) return false;
    if (!allocate(out, png.width, png.height, error)) return false;
    if (!readPngPixels(png, out, error)) {
        out = Picture();
        return false;
    }
    return true;
}

}  // namespace varnol::preview
