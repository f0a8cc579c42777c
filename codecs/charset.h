// Conversions of entry names at the edges: the file system (-k) and the
// terminal. Each converts the source with its terminating zero, returns 0 on
// success and non-zero when the input is not valid in its encoding or the
// destination is too small; the destination is then not a usable name.
//
// EUC-KR here means EUC-KR proper: ASCII below 0x80 and byte pairs from 0xA1
// to 0xFE. Bytes 0x80 to 0x9F, which some converters pass through as C1
// control characters (so that the lead byte of a pair that exists only in the
// wider Korean code page would convert), are refused in both directions.
#pragma once

#include <cstddef>

namespace varnol {

// EUC-KR (sourceLength bytes, without terminator) to UTF-16LE with a 16-bit
// zero terminator, no byte-order mark.
int eucKrToUtf16(char* destination, size_t capacity, const char* source, size_t sourceLength);

// UTF-16LE (sourceLength bytes, terminator included as the caller counts it) to
// EUC-KR with its terminating zero.
int utf16ToEucKr(char* destination, size_t capacity, const char* source, size_t sourceLength);

// EUC-KR to UTF-8 and back, for file systems that take UTF-8 names
// (sourceLength without the terminator).
int eucKrToUtf8(char* destination, size_t capacity, const char* source, size_t sourceLength);
int utf8ToEucKr(char* destination, size_t capacity, const char* source, size_t sourceLength);

// EUC-KR to the character set of the current locale (what a terminal shows)
// and back (what a user types), sourceLength without the terminator.
int eucKrToLocale(char* destination, size_t capacity, const char* source, size_t sourceLength);
int localeToEucKr(char* destination, size_t capacity, const char* source, size_t sourceLength);

}  // namespace varnol
