/*
 * Expands every frame of an SPR image into top-down RGBA pixels. decodeInto loads the palette from
 * the end of the file first, because indexed pixels are turned into colours as they are read. It
 * then walks the frame records with one reader, the indexed frames before the RGBA ones. Each
 * frame decoder must leave the reader at the start of the next record, as records carry no
 * offsets.
 */
#include "sprites/spr_image.h"

#include "common/buffer_size.h"
#include "common/bytes.h"

namespace varnol {

namespace {

constexpr uint16_t kSprMagic = 0x5053;  // "SP"
constexpr uint16_t kSprVersionNoRgba = 0x101;
constexpr uint16_t kSprVersionCompressed = 0x201;

// Frame records lie between the header and the palette; `end` is where the
// palette begins.
struct SprReader {
    const uint8_t* bytes;
    size_t position;
    size_t end;

    // Relies on position never passing end; each decoder checks the length before it advances.
    size_t remaining() const { return end - position; }
};

void putPaletteColour(const SprImage& image, uint8_t index, uint8_t* pixel) {
    if (index == 0) {  // always fully transparent, whatever entry 0 holds
        pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
        return;
    }
    // The lowest byte is red: entry 0x00102030 gives red 0x30, green 0x20 and blue 0x10. The top
    // byte is ignored and the pixel is made opaque.
    const uint32_t entry = image.palette[index];
    pixel[0] = static_cast<uint8_t>(entry);
    pixel[1] = static_cast<uint8_t>(entry >> 8);
    pixel[2] = static_cast<uint8_t>(entry >> 16);
    pixel[3] = 255;
}

bool readSize(SprReader& reader, SprFrame& frame) {
    if (reader.remaining() < 4) return false;
    frame.width = readLe16(reader.bytes + reader.position);
    frame.height = readLe16(reader.bytes + reader.position + 2);
    reader.position += 4;
    return true;
}

size_t pixelCount(const SprFrame& frame) {
    // Both sides come from 16-bit fields, so even 65535 x 65535 fits in 32 unsigned bits.
    return static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
}

bool decodePlain(SprReader& reader, const SprImage& image, SprFrame& frame) {
    if (!readSize(reader, frame)) return false;
    const size_t count = pixelCount(frame);
    size_t bytes = 0;
    // A plain frame stores one index byte per pixel, so the bytes left also bound the memory it
    // can ask for.
    if (count > reader.remaining() || !bufferSize(count, 4, 0, bytes)) return false;
    frame.pixels.resize(bytes);
    const uint8_t* source = reader.bytes + reader.position;
    for (size_t i = 0; i < count; ++i) putPaletteColour(image, source[i], &frame.pixels[i * 4]);
    reader.position += count;
    return true;
}

// Only transparent pixels are run-length coded: a zero byte and a length n
// stand for n transparent pixels (n = 0: the rest of the frame). Runs carry on
// across rows. Pixels left when the data runs out stay transparent.
bool decodeCompressed(SprReader& reader, const SprImage& image, SprFrame& frame,
                      size_t& pixelBudget) {
    if (!readSize(reader, frame)) return false;
    if (reader.remaining() < 2) return false;
    const size_t dataLength = readLe16(reader.bytes + reader.position);
    reader.position += 2;
    if (dataLength > reader.remaining()) return false;
    const size_t count = pixelCount(frame);
    size_t bytes = 0;
    if (count > pixelBudget || !bufferSize(count, 4, 0, bytes)) return false;
    // The budget is shared by all compressed frames of the file, so many small records cannot add
    // up to more than the limit.
    pixelBudget -= count;

    frame.pixels.assign(bytes, 0);  // transparent unless data says otherwise
    const uint8_t* data = reader.bytes + reader.position;
    size_t used = 0;
    size_t runLeft = 0;
    bool endlessRun = false;
    // Each turn settles one pixel. For five pixels, the data 5, 0, 3, 7 gives colour 5, three
    // transparent pixels and colour 7.
    for (size_t i = 0; i < count && !endlessRun; ++i) {
        if (runLeft > 0) {
            --runLeft;
            continue;
        }
        if (used >= dataLength) break;
        const uint8_t index = data[used++];
        if (index != 0) {
            putPaletteColour(image, index, &frame.pixels[i * 4]);
            continue;
        }
        if (used >= dataLength) break;
        const uint8_t length = data[used++];
        if (length == 0) {
            endlessRun = true;
        } else {
            // The current pixel is the first of the run, so one less remains: a length of 3 leaves
            // 2 to skip.
            runLeft = length - 1u;
        }
    }
    // Advances by the full length even if the pixels were complete sooner, or the next frame would
    // start inside this one's data.
    reader.position += dataLength;  // the next record follows the stated length
    return true;
}

// Stored bottom row first, each pixel as alpha, blue, green, red.
bool decodeRgba(SprReader& reader, SprFrame& frame) {
    if (!readSize(reader, frame)) return false;
    const size_t count = pixelCount(frame);
    size_t bytes = 0;
    if (count > reader.remaining() / 4 || !bufferSize(count, 4, 0, bytes)) return false;
    frame.pixels.resize(bytes);
    const size_t rowBytes = static_cast<size_t>(frame.width) * 4;
    const uint8_t* source = reader.bytes + reader.position;
    for (int row = 0; row < frame.height; ++row) {
        const uint8_t* from = source + static_cast<size_t>(row) * rowBytes;
        // Flips the rows: in a frame of height 3, stored row 0 becomes row 2.
        uint8_t* to = frame.pixels.data() + static_cast<size_t>(frame.height - 1 - row) * rowBytes;
        for (size_t i = 0; i < rowBytes; i += 4) {
            to[i] = from[i + 3];
            to[i + 1] = from[i + 2];
            to[i + 2] = from[i + 1];
            to[i + 3] = from[i];
        }
    }
    reader.position += count * 4;
    return true;
}

bool decodeInto(const uint8_t* bytes, size_t size, SprImage& out) {
    if (size < 6 || readLe16(bytes) != kSprMagic) return false;
    const uint16_t version = readLe16(bytes + 2);
    // Version 0x101 has no RGBA count, so its frame records start 2 bytes earlier.
    const size_t headerSize = (version == kSprVersionNoRgba) ? 6 : 8;
    // Also keeps paletteStart from falling below headerSize, which the reader's subtraction
    // depends on.
    if (size < headerSize + kSprPaletteSize) return false;

    out.indexedCount = readLe16(bytes + 4);
    out.rgbaCount = (version == kSprVersionNoRgba) ? 0 : readLe16(bytes + 6);
    const size_t paletteStart = size - kSprPaletteSize;
    for (size_t i = 0; i < out.palette.size(); ++i) {
        out.palette[i] = readLe32(bytes + paletteStart + i * 4);
    }

    // Every record takes at least its 4 size bytes.
    SprReader reader{bytes, headerSize, paletteStart};
    const size_t total = static_cast<size_t>(out.indexedCount) + out.rgbaCount;
    size_t frameCount = 0;
    // Checked before the resize, so the two counts cannot allocate more frames than the record
    // area has room for.
    if (total > reader.remaining() / 4 || !itemCount(total, sizeof(SprFrame), 0, frameCount)) return false;
    out.frames.resize(frameCount);

    // 2^26 pixels at 4 bytes each come to 256 MiB.
    size_t pixelBudget = kSprMaxCompressedPixels;
    for (int i = 0; i < out.indexedCount; ++i) {
        // Only 0x201 is read as run-length data; every other version takes the plain path.
        const bool ok = (version == kSprVersionCompressed)
                            ? decodeCompressed(reader, out, out.frames[i], pixelBudget)
                            : decodePlain(reader, out, out.frames[i]);
        if (!ok) return false;
    }
    for (int k = 0; k < out.rgbaCount; ++k) {
        if (!decodeRgba(reader, out.frames[out.indexedCount + k])) return false;
    }
    return true;
}

}  // namespace

const SprFrame* SprImage::frame(int number) const {
    if (number < 0 || number >= frameCount()) return nullptr;
    return &frames[number];
}

bool decodeSpr(const uint8_t* bytes, size_t size, SprImage& out) {
    out = SprImage{};
    if (bytes == nullptr || size == 0) return false;
    if (decodeInto(bytes, size, out)) return true;
    out = SprImage{};
    return false;
}

}  // namespace varnol
