#include "codecs/cipher.h"

#include <array>
#include <cstring>

namespace varnol {

namespace {

// ---------------------------------------------------------------------------
// The DES standard's tables, as printed there: bit 1 is the most significant
// bit of the first byte (of the 64-bit block, or of the 32-bit half for P).

constexpr uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,
    60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6,
    64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1,
    59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5,
    63, 55, 47, 39, 31, 23, 15, 7,
};

constexpr uint8_t kFinalPermutation[64] = {
    40, 8, 48, 16, 56, 24, 64, 32,
    39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30,
    37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28,
    35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26,
    33, 1, 41, 9,  49, 17, 57, 25,
};

constexpr uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,
    4,  5,  6,  7,  8,  9,
    8,  9,  10, 11, 12, 13,
    12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21,
    20, 21, 22, 23, 24, 25,
    24, 25, 26, 27, 28, 29,
    28, 29, 30, 31, 32, 1,
};

constexpr uint8_t kPermutation[32] = {
    16, 7,  20, 21,
    29, 12, 28, 17,
    1,  15, 23, 26,
    5,  18, 31, 10,
    2,  8,  24, 14,
    32, 27, 3,  9,
    19, 13, 30, 6,
    22, 11, 4,  25,
};

// S1 to S8, each as four rows of sixteen columns.
constexpr uint8_t kSBoxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

// ---------------------------------------------------------------------------
// Checks on the typed-in tables, so a slip of the keyboard fails the build.

template <size_t N>
constexpr bool isPermutationOfOneTo(const uint8_t (&table)[N]) {
    bool seen[N + 1] = {};
    for (uint8_t value : table) {
        if (value < 1 || value > N || seen[value]) return false;
        seen[value] = true;
    }
    return true;
}

constexpr bool finalPermutationUndoesInitial() {
    for (int i = 0; i < 64; ++i) {
        if (kInitialPermutation[kFinalPermutation[i] - 1] != i + 1) return false;
    }
    return true;
}

constexpr bool sBoxRowsArePermutations() {
    for (const auto& box : kSBoxes) {
        for (const auto& row : box) {
            unsigned seen = 0;
            for (uint8_t value : row) seen |= 1u << value;
            if (seen != 0xFFFFu) return false;
        }
    }
    return true;
}

static_assert(isPermutationOfOneTo(kInitialPermutation));
static_assert(isPermutationOfOneTo(kFinalPermutation));
static_assert(isPermutationOfOneTo(kPermutation));
static_assert(finalPermutationUndoesInitial());
static_assert(sBoxRowsArePermutations());

// ---------------------------------------------------------------------------
// The transform by table lookups.
//
// IP and IP^-1 are bit permutations, so both distribute over xor, and IP^-1
// undoes IP. The round only changes L, by xor with f(R); hence for a block x
// with IP(x) = (L, R)
//     IP^-1(L ^ f(R), R) = IP^-1(L, R) ^ IP^-1(f(R), 0) = x ^ IP^-1(f(R), 0).
// So R is needed only as the right half of IP(x), and the result is x xored
// with f(R) carried through IP^-1. Both become lookup tables: R from the eight
// bytes of x, and f(R) (S-box, P and IP^-1 in one) from the eight 6-bit
// groups that E takes out of R.

constexpr uint32_t rotateLeft(uint32_t value, int count) {
    count &= 31;
    return count == 0 ? value : (value << count) | (value >> (32 - count));
}

// The six input bits of S-box `box` (0..7) as the expansion E selects them
// from R: the groups overlap by one bit on each side and wrap around, so group
// i is R rotated left by 4i - 1, top six bits.
constexpr uint32_t expansionGroup(uint32_t right, int box) {
    return rotateLeft(right, 4 * box - 1) >> 26;
}

// The rotation above must select exactly the bits E lists. Both are linear in
// R, so comparing them on every single-bit R is a full check.
constexpr bool expansionGroupsMatchTable() {
    for (int bit = 1; bit <= 32; ++bit) {
        const uint32_t right = 1u << (32 - bit);
        for (int box = 0; box < 8; ++box) {
            uint32_t fromTable = 0;
            for (int j = 0; j < 6; ++j) {
                const int source = kExpansion[6 * box + j];
                fromTable = (fromTable << 1) | ((right >> (32 - source)) & 1u);
            }
            if (fromTable != expansionGroup(right, box)) return false;
        }
    }
    return true;
}
static_assert(expansionGroupsMatchTable());

constexpr uint64_t permute64(const uint8_t (&table)[64], uint64_t block) {
    uint64_t result = 0;
    for (int i = 0; i < 64; ++i) result |= ((block >> (64 - table[i])) & 1u) << (63 - i);
    return result;
}

constexpr uint32_t permute32(const uint8_t (&table)[32], uint32_t half) {
    uint32_t result = 0;
    for (int i = 0; i < 32; ++i) result |= ((half >> (32 - table[i])) & 1u) << (31 - i);
    return result;
}

// [byte position][byte value]: that byte's share of the right half of IP.
using RightHalfTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr RightHalfTables makeRightHalfTables() {
    RightHalfTables result{};
    for (int position = 0; position < 8; ++position) {
        for (int value = 0; value < 256; ++value) {
            const uint64_t block = uint64_t(value) << (56 - 8 * position);
            result[position][value] = uint32_t(permute64(kInitialPermutation, block));
        }
    }
    return result;
}

// [box][six input bits]: the S-box output in its place among the 32 bits of
// f, through P, as the left half of a block passed through IP^-1.
using RoundTables = std::array<std::array<uint64_t, 64>, 8>;

constexpr RoundTables makeRoundTables() {
    RoundTables result{};
    for (int box = 0; box < 8; ++box) {
        for (int input = 0; input < 64; ++input) {
            const int row = ((input >> 4) & 2) | (input & 1);
            const int column = (input >> 1) & 0x0F;
            const uint32_t substituted = uint32_t(kSBoxes[box][row][column]) << (28 - 4 * box);
            const uint32_t permuted = permute32(kPermutation, substituted);
            result[box][input] = permute64(kFinalPermutation, uint64_t(permuted) << 32);
        }
    }
    return result;
}

constexpr RightHalfTables kRightHalf = makeRightHalfTables();
constexpr RoundTables kRound = makeRoundTables();

constexpr uint64_t transformBlock(uint64_t block) {
    const uint32_t right =
        kRightHalf[0][block >> 56] | kRightHalf[1][(block >> 48) & 0xFF] |
        kRightHalf[2][(block >> 40) & 0xFF] | kRightHalf[3][(block >> 32) & 0xFF] |
        kRightHalf[4][(block >> 24) & 0xFF] | kRightHalf[5][(block >> 16) & 0xFF] |
        kRightHalf[6][(block >> 8) & 0xFF] | kRightHalf[7][block & 0xFF];
    // The S-box outputs land on distinct bits, so or-ing them is their xor.
    const uint64_t change =
        kRound[0][expansionGroup(right, 0)] | kRound[1][expansionGroup(right, 1)] |
        kRound[2][expansionGroup(right, 2)] | kRound[3][expansionGroup(right, 3)] |
        kRound[4][expansionGroup(right, 4)] | kRound[5][expansionGroup(right, 5)] |
        kRound[6][expansionGroup(right, 6)] | kRound[7][expansionGroup(right, 7)];
    return block ^ change;
}

static_assert(transformBlock(0) == 0x0404015555015455u);
static_assert(transformBlock(0x0001020304050607u) == 0x0405071741145252u);

// ---------------------------------------------------------------------------
// The byte substitution of shuffled blocks; it is its own inverse.

constexpr std::array<uint8_t, 256> makeSubstitution() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(i);
    constexpr uint8_t pairs[][2] = {
        {0x00, 0x2B}, {0x01, 0x68}, {0x48, 0x77}, {0x60, 0xFF},
        {0x6C, 0x80}, {0xB9, 0xC0}, {0xEB, 0xFE},
    };
    for (const auto& pair : pairs) {
        table[pair[0]] = pair[1];
        table[pair[1]] = pair[0];
    }
    return table;
}
constexpr std::array<uint8_t, 256> kSubstitution = makeSubstitution();

void unshuffleBlock(uint8_t* block) {
    const uint8_t old[8] = {block[0], block[1], block[2], block[3],
                            block[4], block[5], block[6], block[7]};
    block[0] = old[3];
    block[1] = old[4];
    block[2] = old[6];
    block[3] = old[0];
    block[4] = old[1];
    block[5] = old[2];
    block[6] = old[5];
    block[7] = kSubstitution[old[7]];
}

void shuffleBlock(uint8_t* block) {
    const uint8_t old[8] = {block[0], block[1], block[2], block[3],
                            block[4], block[5], block[6], block[7]};
    block[0] = old[3];
    block[1] = old[4];
    block[2] = old[5];
    block[3] = old[0];
    block[4] = old[1];
    block[5] = old[6];
    block[6] = old[2];
    block[7] = kSubstitution[old[7]];
}

void swapNibbles(uint8_t* block) {
    for (int i = 0; i < 8; ++i) block[i] = uint8_t((block[i] << 4) | (block[i] >> 4));
}

// Blocks 0 to 19 are always transformed. In the mixed mode every block from 20
// on whose number is a multiple of the cycle is transformed too, and of the
// others the 8th is shuffled, then every 7th after it.
void processEntryData(uint8_t* buffer, size_t length, bool leadingBlocksOnly, int cycleDigits,
                      void (*shuffle)(uint8_t*)) {
    constexpr size_t kLeadingBlocks = 20;
    const size_t blocks = length / 8;
    const size_t leading = blocks < kLeadingBlocks ? blocks : kLeadingBlocks;
    for (size_t k = 0; k < leading; ++k) desBlockTransform(buffer + 8 * k);

    if (leadingBlocksOnly || cycleDigits == 0) return;

    const int cycle = cycleFromDigits(cycleDigits);
    int phase = int(kLeadingBlocks % size_t(cycle));  // k mod cycle, kept without dividing
    int untransformed = 0;
    for (size_t k = kLeadingBlocks; k < blocks; ++k, ++phase) {
        if (phase == cycle) phase = 0;
        uint8_t* block = buffer + 8 * k;
        if (phase == 0) {
            desBlockTransform(block);
            continue;
        }
        if (untransformed == 7) {
            shuffle(block);
            untransformed = 0;
        }
        ++untransformed;
    }
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool leadingBlocksExtensionIn(const char* name, size_t length) {
    const char* dot = nullptr;
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == '.') dot = name + i;
    }
    if (dot == nullptr) return false;
    const size_t available = size_t(name + length - dot);
    if (available < 4) return false;

    static const char* const kExtensions[] = {".act", ".gat", ".gnd", ".str"};
    for (const char* extension : kExtensions) {
        bool same = true;
        for (int i = 1; i < 4 && same; ++i) same = asciiLower(dot[i]) == extension[i];
        if (same) return true;
    }
    return false;
}

}  // namespace

void desBlockTransform(uint8_t block[8]) {
    uint64_t value = uint64_t(block[0]) << 56 | uint64_t(block[1]) << 48 | uint64_t(block[2]) << 40 |
                     uint64_t(block[3]) << 32 | uint64_t(block[4]) << 24 | uint64_t(block[5]) << 16 |
                     uint64_t(block[6]) << 8 | uint64_t(block[7]);
    value = transformBlock(value);
    for (int i = 0; i < 8; ++i) block[i] = uint8_t(value >> (56 - 8 * i));
}

void encodeEntryName(uint8_t* buffer, size_t length) {
    for (size_t offset = 0; offset + 8 <= length; offset += 8) {
        desBlockTransform(buffer + offset);
        swapNibbles(buffer + offset);
    }
}

void decodeEntryName(uint8_t* buffer, size_t length) {
    for (size_t offset = 0; offset + 8 <= length; offset += 8) {
        swapNibbles(buffer + offset);
        desBlockTransform(buffer + offset);
    }
}

size_t encodedEntryNameLength(size_t nameLength) { return 8 * ((nameLength + 1) / 8 + 1); }

bool hasLeadingBlocksExtension(const char* name) {
    return leadingBlocksExtensionIn(name, std::strlen(name));
}

bool hasLeadingBlocksExtension(const char* name, size_t length) {
    const void* end = std::memchr(name, '\0', length);
    if (end != nullptr) length = size_t(static_cast<const char*>(end) - name);
    return leadingBlocksExtensionIn(name, length);
}

int decimalDigits(uint32_t value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

int cycleFromDigits(int digits) {
    if (digits < 3) return 3;
    if (digits < 5) return digits + 1;
    if (digits < 7) return digits + 9;
    return digits + 15;
}

void decryptEntryData(uint8_t* buffer, size_t length, bool leadingBlocksOnly, int cycleDigits) {
    processEntryData(buffer, length, leadingBlocksOnly, cycleDigits, unshuffleBlock);
}

void encryptEntryData(uint8_t* buffer, size_t length, bool leadingBlocksOnly, int cycleDigits) {
    processEntryData(buffer, length, leadingBlocksOnly, cycleDigits, shuffleBlock);
}

}  // namespace varnol
