// The shuffles path: blocks of 16 with escapes expanded, and on the way back
// compacted, by byte shuffles: SSSE3's on x86-64, where the processor has
// it, and WebAssembly's swizzle, which a module built with SIMD128 always
// has.
#include "body.h"
#include "lanes.h"
#include "paths.h"

#ifdef SCHEME_SHUFFLES
#ifdef __x86_64__
#include <cpuid.h>
#endif

namespace scheme::detail {
namespace {

using wide::lane_bits;
using wide::shuffle;

// Writes the codes of one block, escape_byte before each lane of `escaped`.
// Stores 32 bytes at o whatever the block's length.
SCHEME_SHUFFLES_TARGET inline uint8_t* expand_block(bytes codes, bytes escaped, uint8_t* o) {
    const unsigned m = lane_bits(escaped);
    const bytes esc = wide::splat(escape_byte);
    const bytes lo = wide::pick<0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23>(esc, codes);
    const bytes hi =
        wide::pick<8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31>(esc, codes);
    wide::store(o, shuffle(lo, wide::load(expand.from[m & 0xFF])));
    o += expand.length[m & 0xFF];
    wide::store(o, shuffle(hi, wide::load(expand.from[m >> 8])));
    return o + expand.length[m >> 8];
}

// A text mixes blocks that hold an escape (a letter beyond ASCII) with
// blocks that hold none about evenly, and a branch on each block's escapes
// would go the wrong way on about half of them.  So the blocks go in groups
// of four: where none of them has an escape, they are stored at once, and
// otherwise each is expanded, with or without escapes, without a branch.
inline constexpr size_t group_blocks = 4;
inline constexpr size_t group = group_blocks * block;

SCHEME_SHUFFLES_TARGET inline uint8_t* encode_group(const uint8_t* p, uint8_t* o) {
    bytes v[group_blocks], escaped[group_blocks], any_escaped{};
    for (size_t k = 0; k < group_blocks; ++k) {
        v[k] = wide::load(p + k * block);
        escaped[k] = escaped_lanes(v[k]);
        any_escaped |= escaped[k];
    }
    if (!wide::any(any_escaped)) {
        for (size_t k = 0; k < group_blocks; ++k) wide::store(o + k * block, plain_codes(v[k]));
        return o + group;
    }
    for (size_t k = 0; k < group_blocks; ++k)
        o = expand_block(wide::select(escaped[k], v[k] - escape_offset, plain_codes(v[k])),
                         escaped[k], o);
    return o;
}

// Writes the kept lanes m of one block.  Stores 8 bytes at o for each eight
// lanes, which stays within the 16 bytes that the block's output may take.
SCHEME_SHUFFLES_TARGET inline uint8_t* compact_block(bytes values, unsigned m, uint8_t* o) {
    const unsigned m0 = m & 0xFF, m1 = (m >> 8) & 0xFF;
    const bytes c = shuffle(values, gather_index(m0, m1));
    __builtin_memcpy(o, &c, 8);
    o += compact.length[m0];
    __builtin_memcpy(o, reinterpret_cast<const uint8_t*>(&c) + 8, 8);
    return o + compact.length[m1];
}

// The lanes that give something are those that are not special, and the
// operands.  In groups of four blocks, as encode_group is, for the same
// reason: where no lane of them is special and no escape is open, they are
// stored at once, and otherwise each is compacted.  An escape_byte that is
// itself an operand is rare: the group is left to the byte-wise loop.
SCHEME_SHUFFLES_TARGET inline uint8_t* decode_group(const uint8_t* p, uint8_t* o, bool& escape) {
    bytes v[group_blocks];
    unsigned specials[group_blocks], any_special = escape;
    for (size_t k = 0; k < group_blocks; ++k) {
        v[k] = wide::load(p + k * block);
        specials[k] =
            lane_bits((bytes)(shuffle(wide::load(special.by_nibble), v[k] & 0x0F) == v[k]));
        any_special |= specials[k];
    }
    if (any_special == 0) {
        for (size_t k = 0; k < group_blocks; ++k) wide::store(o + k * block, plain_values(v[k]));
        return o + group;
    }
    bool open = escape;
    for (size_t k = 0; k < group_blocks; ++k) {
        const bytes escapes = wide::eq(v[k], escape_byte);
        const unsigned e = lane_bits(escapes);
        const unsigned operands = operand_lanes(e, open);
        if (e & operands) return nullptr;
        const bytes values =
            wide::select(wide::shift_up(escapes, open), v[k] + escape_offset, plain_values(v[k]));
        open = e >> (block - 1);
        o = compact_block(values, ~specials[k] | operands, o);
    }
    escape = open;
    return o;
}

}  // namespace

#ifdef __x86_64__
// Asked of the processor itself, through the compiler's header: the
// compiler's own __builtin_cpu_supports needs a symbol from libgcc that a
// link-time optimised build can miss.  The answer is kept in an atomic,
// relaxed: threads that ask at once each find the same answer, and none
// sees a half-made one.
bool have_shuffles() {
    static int known = -1;  // the host's answer, asked once
    int k = __atomic_load_n(&known, __ATOMIC_RELAXED);
    if (k < 0) {
        unsigned a, b, c, d;
        k = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSSE3) ? 1 : 0;
        __atomic_store_n(&known, k, __ATOMIC_RELAXED);
    }
    return k != 0;
}
#else
bool have_shuffles() { return true; }
#endif

SCHEME_SHUFFLES_TARGET size_t encode_shuffles(encoder& state, const uint8_t* in, size_t n,
                                              uint8_t* out) {
    return encode_in_blocks<group, encode_group>(state, in, n, out);
}

SCHEME_SHUFFLES_TARGET size_t decode_shuffles(decoder& state, const uint8_t* in, size_t n,
                                              uint8_t* out) {
    return decode_in_blocks<group, decode_group>(state, in, n, out);
}

}  // namespace scheme::detail
#endif
