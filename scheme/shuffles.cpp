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

SCHEME_SHUFFLES_TARGET inline uint8_t* encode_block(const uint8_t* p, uint8_t* o) {
    const bytes v = wide::load(p);
    const bytes escaped = escaped_lanes(v);
    const bytes codes = plain_codes(v);
    if (!wide::any(escaped)) {
        wide::store(o, codes);
        return o + block;
    }
    return expand_block(wide::select(escaped, v - escape_offset, codes), escaped, o);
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
// operands.  An escape_byte that is itself an operand is rare: left to the
// byte-wise loop.
SCHEME_SHUFFLES_TARGET inline uint8_t* decode_block(const uint8_t* p, uint8_t* o, bool& escape) {
    const bytes v = wide::load(p);
    const bytes escapes = wide::eq(v, escape_byte);
    const unsigned e = lane_bits(escapes);
    const unsigned s = lane_bits((bytes)(shuffle(wide::load(special.by_nibble), v & 0x0F) == v));
    if ((s | unsigned(escape)) == 0) {
        wide::store(o, plain_values(v));
        return o + block;
    }
    const unsigned operands = operand_lanes(e, escape);
    if (e & operands) return nullptr;
    const bytes values =
        wide::select(wide::shift_up(escapes, escape), v + escape_offset, plain_values(v));
    escape = e >> (block - 1);
    return compact_block(values, ~s | operands, o);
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
    return encode_in_blocks<block, encode_block>(state, in, n, out);
}

SCHEME_SHUFFLES_TARGET size_t decode_shuffles(decoder& state, const uint8_t* in, size_t n,
                                              uint8_t* out) {
    return decode_in_blocks<block, decode_block>(state, in, n, out);
}

}  // namespace scheme::detail
#endif
