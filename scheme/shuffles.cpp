// The shuffles path: blocks of 16 with escapes expanded, and on the way back
// compacted, by byte shuffles: SSSE3's on x86-64, where the processor has
// it, and WebAssembly's swizzle, which a module built with SIMD128 always
// has.
#include "body.h"
#include "lanes.h"
#include "paths.h"

#ifdef SCHEME_SHUFFLES
#ifdef __x86_64__
#include "cpu.h"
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
// The four are named one by one, not looped over in an array: a loop that
// the compiler does not unroll keeps such an array in memory, which on
// WebAssembly is its stack in the module's memory.
inline constexpr size_t group = 4 * block;

SCHEME_SHUFFLES_TARGET inline uint8_t* expand_codes(bytes v, uint8_t* o) {
    const bytes escaped = escaped_lanes(v);
    return expand_block(wide::select(escaped, v - escape_offset, plain_codes(v)), escaped, o);
}

SCHEME_SHUFFLES_TARGET inline uint8_t* encode_group(const uint8_t* p, uint8_t* o) {
    const bytes v0 = wide::load(p), v1 = wide::load(p + block), v2 = wide::load(p + 2 * block),
                v3 = wide::load(p + 3 * block);
    if (!wide::any(escaped_lanes(v0) | escaped_lanes(v1) | escaped_lanes(v2) | escaped_lanes(v3))) {
        wide::store(o, plain_codes(v0));
        wide::store(o + block, plain_codes(v1));
        wide::store(o + 2 * block, plain_codes(v2));
        wide::store(o + 3 * block, plain_codes(v3));
        return o + group;
    }
    o = expand_codes(v0, o);
    o = expand_codes(v1, o);
    o = expand_codes(v2, o);
    return expand_codes(v3, o);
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

SCHEME_SHUFFLES_TARGET inline unsigned special_lanes(bytes v) {
    return lane_bits((bytes)(shuffle(wide::load(special.by_nibble), v & 0x0F) == v));
}

// The lanes that give something are those that are not special, s, and the
// operands.  open says whether an escape before the block is open, and is
// set to whether the block leaves one open.  An escape_byte that is itself
// an operand sets odd, and what is written then is not kept.
SCHEME_SHUFFLES_TARGET inline uint8_t* compact_values(bytes v, unsigned s, bool& open, bool& odd,
                                                      uint8_t* o) {
    const bytes escapes = wide::eq(v, escape_byte);
    const unsigned e = lane_bits(escapes);
    const unsigned operands = operand_lanes(e, open);
    odd |= (e & operands) != 0;
    const bytes values =
        wide::select(wide::shift_up(escapes, open), v + escape_offset, plain_values(v));
    open = e >> (block - 1);
    return compact_block(values, ~s | operands, o);
}

// In groups of four blocks, as encode_group is, for the same reason: where
// no lane of them is special and no escape is open, they are stored at
// once, and otherwise each is compacted.  An escape_byte that is itself an
// operand is rare: the group is then left to the byte-wise loop, which
// writes over what was written here.
SCHEME_SHUFFLES_TARGET inline uint8_t* decode_group(const uint8_t* p, uint8_t* o, bool& escape) {
    const bytes v0 = wide::load(p), v1 = wide::load(p + block), v2 = wide::load(p + 2 * block),
                v3 = wide::load(p + 3 * block);
    const unsigned s0 = special_lanes(v0), s1 = special_lanes(v1), s2 = special_lanes(v2),
                   s3 = special_lanes(v3);
    if ((s0 | s1 | s2 | s3 | unsigned(escape)) == 0) {
        wide::store(o, plain_values(v0));
        wide::store(o + block, plain_values(v1));
        wide::store(o + 2 * block, plain_values(v2));
        wide::store(o + 3 * block, plain_values(v3));
        return o + group;
    }
    bool open = escape, odd = false;
    o = compact_values(v0, s0, open, odd, o);
    o = compact_values(v1, s1, open, odd, o);
    o = compact_values(v2, s2, open, odd, o);
    o = compact_values(v3, s3, open, odd, o);
    if (odd) return nullptr;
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
bool have_shuffles() { return processor_has_once<processor_features{.leaf1_ecx = bit_SSSE3}>(); }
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
