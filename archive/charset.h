// Conversions of entry names at the file-system edge, through iconv. A
// converter is opened and closed for every call. Each returns 0 on success and
// non-zero when the input is not valid in its encoding or the destination is
// too small; the destination is then not a usable name.
#pragma once

#include <cstddef>

// EUC-KR (srcLength bytes, without terminator) to UTF-16LE with a 16-bit zero
// terminator, no byte-order mark.
int eucKrToUtf16(char* destination, size_t capacity, const char* source, size_t sourceLength);

// UTF-16LE (sourceLength bytes, terminator included as the caller counts it) to
// EUC-KR with its terminating zero.
int utf16ToEucKr(char* destination, size_t capacity, const char* source, size_t sourceLength);

// EUC-KR to UTF-8 and back, for file systems that take UTF-8 names. Same
// contract as above: the source is converted with its terminating zero.
int eucKrToUtf8(char* destination, size_t capacity, const char* source, size_t sourceLength);
int utf8ToEucKr(char* destination, size_t capacity, const char* source, size_t sourceLength);
