// The keyless block cipher of GRF/GPF archives: one DES round with an all-zero
// round key (its own inverse), the coding of version-1 index names, and the
// schedule that decides which 8-byte blocks of an entry are transformed,
// shuffled or left alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnol {

// One DES round (IP, f with a zero subkey, L ^= f(R), no swap, IP^-1), in place.
void desBlockTransform(uint8_t block[8]);

// Version-1 index names, whole 8-byte blocks of len only, in place.
void encodeEntryName(uint8_t* buffer, size_t length);  // transform, then nibble swap
void decodeEntryName(uint8_t* buffer, size_t length);  // nibble swap, then transform

// Bytes a version-1 index name of nameLength bytes occupies once padded: the
// name, its terminating zero and zeros up to 8 * ((nameLength + 1) / 8 + 1).
// A name whose terminator ends a block exactly still gets a block of zeros.
size_t encodedEntryNameLength(size_t nameLength);

// True when the text from the name's last '.' begins (case-insensitively) with
// ".act", ".gat", ".gnd" or ".str": such entries of a version-1 archive use the
// first-20-blocks mode. The second form looks at no more than length bytes.
bool hasLeadingBlocksExtension(const char* name);
bool hasLeadingBlocksExtension(const char* name, size_t length);

// Number of decimal digits of a compressed length (1 for 0..9).
int decimalDigits(uint32_t value);

// The block period of the mixed mode for a digit count (3 -> 4, 5 -> 14 ...).
int cycleFromDigits(int digits);

// Decipher or encipher length bytes in place. cycleDigits 0 (or leadingBlocksOnly)
// selects the first-20-blocks mode. A trailing partial block stays unchanged.
void decryptEntryData(uint8_t* buffer, size_t length, bool leadingBlocksOnly, int cycleDigits);
void encryptEntryData(uint8_t* buffer, size_t length, bool leadingBlocksOnly, int cycleDigits);

}  // namespace varnol
