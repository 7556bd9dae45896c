// The format a block of 16 bytes at a time, for the block paths: which lanes
// are special, what every lane gives if none is, and the tables by which
// the shuffles path and the avx2 path expand and compact their blocks.
#ifndef SCHEME_LANES_H
#define SCHEME_LANES_H

#include <stddef.h>
#include <stdint.h>

#include "scheme.h"
#include "wide.h"

#ifdef SCHEME_WIDE
namespace scheme::detail {

using wide::block;
using wide::bytes;

// The lanes of a plain block that are escaped, and the code of every lane
// as if none were: + 1, newline to 0x01.
inline bytes escaped_lanes(bytes v) {
    using wide::eq;
    return wide::ge(v, escape_low) | eq(v, escaped_nul) | eq(v, escaped_form_feed) |
           eq(v, escaped_eof);
}

inline bytes plain_codes(bytes v) {
    return (v + 1) ^ (wide::eq(v, newline) & static_cast<uint8_t>((newline + 1) ^ newline_code));
}

// The lanes of a scrambled block that give nothing, and the byte every lane
// gives if it is no escape and no operand: - 1, with 0x01 to newline.
inline bytes dropped_lanes(bytes v) {
    return wide::eq(v, drop_byte) | wide::eq(v, added_cr) | wide::eq(v, added_eof);
}

inline bytes plain_values(bytes v) { return (v - 1) | (wide::eq(v, newline_code) & newline); }

#ifdef SCHEME_SHUFFLES
// For each pattern of escaped lanes among eight, where each output byte comes
// from in the interleaved pairs (escape_byte, code) of those lanes, and how
// many bytes there are.  Aligned, so that each row is, and a shuffle takes
// it from memory as it is.
struct alignas(block) expansions {
    uint8_t from[256][block];
    uint8_t length[256];
};

constexpr expansions make_expansions() {
    expansions t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if (m & (1u << lane)) t.from[m][k++] = static_cast<uint8_t>(2 * lane);
            t.from[m][k++] = static_cast<uint8_t>(2 * lane + 1);
        }
        t.length[m] = static_cast<uint8_t>(k);
        while (k < block) t.from[m][k++] = 0x80;  // a zero byte, never kept
    }
    return t;
}

inline constexpr expansions expand = make_expansions();

// For each pattern of kept lanes among eight, the kept lanes in order, as
// lanes of the first eight and of the next eight, and how many there are.
struct alignas(block) compactions {
    uint8_t from[256][8];
    uint8_t from_next[256][8];
    uint8_t length[256];
};

constexpr compactions make_compactions() {
    compactions t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if (m & (1u << lane)) {
                t.from[m][k] = static_cast<uint8_t>(lane);
                t.from_next[m][k++] = static_cast<uint8_t>(8 + lane);
            }
        }
        t.length[m] = static_cast<uint8_t>(k);
        for (; k < 8; ++k) t.from[m][k] = t.from_next[m][k] = 0x80;
    }
    return t;
}

inline constexpr compactions compact = make_compactions();

typedef uint64_t halves __attribute__((vector_size(block)));

// The shuffle that gathers the kept lanes a of the first eight lanes into
// the low eight bytes, and the kept lanes b of the next eight into the high
// eight.
inline bytes gather_index(unsigned a, unsigned b) {
    uint64_t lo, hi;
    __builtin_memcpy(&lo, compact.from[a], 8);
    __builtin_memcpy(&hi, compact.from_next[b], 8);
    return (bytes)halves{lo, hi};
}

// The special body bytes, escape_byte and the three that give nothing, each
// have a low nibble of their own, so one byte shuffle by the low nibble
// finds them all: it maps each nibble to the special byte with it, or to a
// byte with another nibble, which no lane can equal.
struct alignas(block) specials {
    uint8_t by_nibble[block];
};

constexpr specials make_specials() {
    specials t{};
    for (unsigned n = 0; n < block; ++n) t.by_nibble[n] = static_cast<uint8_t>(n ^ 1);
    const uint8_t special_bytes[] = {escape_byte, drop_byte, added_cr, added_eof};
    for (uint8_t s : special_bytes) t.by_nibble[s & 0x0F] = s;
    return t;
}

inline constexpr specials special = make_specials();

// Each special byte kept its place: no two share a nibble.
static_assert(special.by_nibble[escape_byte & 0x0F] == escape_byte &&
              special.by_nibble[drop_byte & 0x0F] == drop_byte &&
              special.by_nibble[added_cr & 0x0F] == added_cr &&
              special.by_nibble[added_eof & 0x0F] == added_eof);

// The operands of the escapes, one bit a lane: the lanes right after them,
// and the first where an escape before the block is open.
inline unsigned operand_lanes(unsigned escapes, bool escape) { return escapes << 1 | escape; }
#endif

}  // namespace scheme::detail
#endif

#endif
