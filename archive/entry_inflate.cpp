#include "archive/entry_inflate.h"

#include <zlib.h>

#ifdef VARNOL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace varnol {

namespace {

int inflateWithZlib(uint8_t* out, size_t realLength, const uint8_t* stored, size_t storedLength) {
    uLongf produced = static_cast<uLongf>(realLength);
    int result = uncompress(out, &produced, stored, static_cast<uLong>(storedLength));
    if (result == Z_OK && produced != realLength) result = Z_DATA_ERROR;
    return result;
}

#ifdef VARNOL_HAVE_LIBDEFLATE
// One decompressor per thread, kept for its life.
struct Decompressor {
    libdeflate_decompressor* state = libdeflate_alloc_decompressor();
    ~Decompressor() {
        if (state != nullptr) libdeflate_free_decompressor(state);
    }
};

// True when libdeflate inflated the stream to exactly realLength bytes. Only
// streams with zlib's largest window are given to it: with a smaller one,
// zlib refuses distances beyond the window, libdeflate does not look.
bool inflatedWithLibdeflate(uint8_t* out, size_t realLength, const uint8_t* stored, size_t storedLength) {
    if (storedLength < 2 || (stored[0] & 0xF0) != 0x70) return false;
    thread_local Decompressor decompressor;
    if (decompressor.state == nullptr) return false;
    size_t consumed = 0;
    size_t produced = 0;
    return libdeflate_zlib_decompress_ex(decompressor.state, stored, storedLength, out, realLength, &consumed,
                                         &produced) == LIBDEFLATE_SUCCESS &&
           produced == realLength;
}
#endif

}  // namespace

int inflateEntry(uint8_t* out, size_t realLength, const uint8_t* stored, size_t storedLength) {
#ifdef VARNOL_HAVE_LIBDEFLATE
    if (inflatedWithLibdeflate(out, realLength, stored, storedLength)) return Z_OK;
#endif
    return inflateWithZlib(out, realLength, stored, storedLength);
}

bool haveFastInflater() {
#ifdef VARNOL_HAVE_LIBDEFLATE
    return true;
#else
    return false;
#endif
}

bool inflatedFast(uint8_t* out, size_t realLength, const uint8_t* stored, size_t storedLength) {
#ifdef VARNOL_HAVE_LIBDEFLATE
    return inflatedWithLibdeflate(out, realLength, stored, storedLength);
#else
    static_cast<void>(out);
    static_cast<void>(realLength);
    static_cast<void>(stored);
    static_cast<void>(storedLength);
    return false;
#endif
}

}  // namespace varnol
