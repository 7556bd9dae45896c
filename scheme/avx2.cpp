// The avx2 path: the shuffles path in blocks of 32, where the processor has
// AVX2 and the system saves its registers.
#include "body.h"
#include "lanes.h"
#include "paths.h"

#ifdef SCHEME_AVX2_PATH
#include <immintrin.h>

#include "cpu.h"

namespace scheme::detail {
namespace {

// Every function that takes or gives a block of 32 is compiled for AVX2, as
// the calling convention for them differs without AVX.
inline constexpr size_t wide_block = 32;
typedef uint8_t wide_bytes __attribute__((vector_size(wide_block)));

SCHEME_AVX2_TARGET inline wide_bytes eq(wide_bytes v, uint8_t c) { return (wide_bytes)(v == c); }
SCHEME_AVX2_TARGET inline wide_bytes ge(wide_bytes v, uint8_t c) { return (wide_bytes)(v >= c); }
SCHEME_AVX2_TARGET inline wide_bytes select(wide_bytes mask, wide_bytes a, wide_bytes b) {
    return (a & mask) | (b & ~mask);
}

SCHEME_AVX2_TARGET inline wide_bytes load_wide(const uint8_t* p) {
    wide_bytes v;
    __builtin_memcpy(&v, p, wide_block);
    return v;
}

SCHEME_AVX2_TARGET inline void store(uint8_t* p, wide_bytes v) {
    __builtin_memcpy(p, &v, wide_block);
}

SCHEME_AVX2_TARGET inline bool any(wide_bytes m) {
    return !_mm256_testz_si256((__m256i)m, (__m256i)m);
}

SCHEME_AVX2_TARGET inline unsigned lane_bits(wide_bytes m) {
    return static_cast<unsigned>(_mm256_movemask_epi8((__m256i)m));
}

// Lane j of the result is lane j - 1 of m; lane 0 is all ones where first
// is set, else zero.  The byte shifts work in each half of 16 on its own:
// each half is shifted in from a vector that is the half before it.
SCHEME_AVX2_TARGET inline wide_bytes shift_up(wide_bytes m, bool first) {
    const __m256i w = (__m256i)m;
    const __m256i before = _mm256_set1_epi8(static_cast<char>(-static_cast<int>(first)));
    return (wide_bytes)_mm256_alignr_epi8(w, _mm256_permute2x128_si256(w, before, 0x02), 15);
}

SCHEME_AVX2_TARGET inline wide_bytes escaped_lanes(wide_bytes v) {
    return ge(v, escape_low) | eq(v, escaped_nul) | eq(v, escaped_form_feed) | eq(v, escaped_eof);
}

SCHEME_AVX2_TARGET inline wide_bytes plain_codes(wide_bytes v) {
    return (v + 1) ^ (eq(v, newline) & static_cast<uint8_t>((newline + 1) ^ newline_code));
}

// The expansions of patterns a and b, in the low and the high half.
SCHEME_AVX2_TARGET inline __m256i expansions_of(unsigned a, unsigned b) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)expand.from[a])),
        _mm_loadu_si128((const __m128i*)expand.from[b]), 1);
}

// The codes of one block, escape_byte before each lane of `escaped`.  The
// byte shuffles work in each half of 16 on its own, so the pairs of lanes
// 0-7 and 16-23 are expanded in one shuffle and those of 8-15 and 24-31 in
// another.  Stores 64 bytes at o.
SCHEME_AVX2_TARGET inline uint8_t* expand_block(wide_bytes codes, wide_bytes escaped, uint8_t* o) {
    const unsigned m = lane_bits(escaped);
    const __m256i esc = _mm256_set1_epi8(static_cast<char>(escape_byte));
    const __m256i lo = _mm256_unpacklo_epi8(esc, (__m256i)codes);
    const __m256i hi = _mm256_unpackhi_epi8(esc, (__m256i)codes);
    const unsigned m0 = m & 0xFF, m1 = (m >> 8) & 0xFF, m2 = (m >> 16) & 0xFF, m3 = m >> 24;
    const __m256i x = _mm256_shuffle_epi8(lo, expansions_of(m0, m2));
    const __m256i y = _mm256_shuffle_epi8(hi, expansions_of(m1, m3));
    _mm_storeu_si128((__m128i*)o, _mm256_castsi256_si128(x));
    o += expand.length[m0];
    _mm_storeu_si128((__m128i*)o, _mm256_castsi256_si128(y));
    o += expand.length[m1];
    _mm_storeu_si128((__m128i*)o, _mm256_extracti128_si256(x, 1));
    o += expand.length[m2];
    _mm_storeu_si128((__m128i*)o, _mm256_extracti128_si256(y, 1));
    return o + expand.length[m3];
}

SCHEME_AVX2_TARGET inline uint8_t* encode_block(const uint8_t* p, uint8_t* o) {
    const wide_bytes v = load_wide(p);
    const wide_bytes escaped = escaped_lanes(v);
    const wide_bytes codes = plain_codes(v);
    if (!any(escaped)) {
        store(o, codes);
        return o + wide_block;
    }
    return expand_block(select(escaped, v - escape_offset, codes), escaped, o);
}

SCHEME_AVX2_TARGET inline wide_bytes plain_values(wide_bytes v) {
    return (v - 1) | (eq(v, newline_code) & newline);
}

// The kept lanes m of one block.  The byte shuffle works in each half of 16
// on its own: each eight lanes are gathered at the start of their eight, and
// stored 8 bytes at a time.  The lengths are counted, not looked up: four
// loads fewer in a block, and about a tenth faster on random bytes.
SCHEME_AVX2_TARGET inline uint8_t* compact_block(wide_bytes values, unsigned m, uint8_t* o) {
    const unsigned m0 = m & 0xFF, m1 = (m >> 8) & 0xFF, m2 = (m >> 16) & 0xFF, m3 = m >> 24;
    const __m256i index = _mm256_inserti128_si256(
        _mm256_castsi128_si256((__m128i)gather_index(m0, m1)), (__m128i)gather_index(m2, m3), 1);
    const __m256i c = _mm256_shuffle_epi8((__m256i)values, index);
    const __m128i lo = _mm256_castsi256_si128(c), hi = _mm256_extracti128_si256(c, 1);
    _mm_storel_epi64((__m128i*)o, lo);
    o += __builtin_popcount(m0);
    _mm_storeh_pd((double*)o, _mm_castsi128_pd(lo));
    o += __builtin_popcount(m1);
    _mm_storel_epi64((__m128i*)o, hi);
    o += __builtin_popcount(m2);
    _mm_storeh_pd((double*)o, _mm_castsi128_pd(hi));
    return o + __builtin_popcount(m3);
}

SCHEME_AVX2_TARGET inline uint8_t* decode_block(const uint8_t* p, uint8_t* o, bool& escape) {
    const wide_bytes v = load_wide(p);
    const wide_bytes escapes = eq(v, escape_byte);
    const unsigned e = lane_bits(escapes);
    const __m256i by_nibble =
        _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)special.by_nibble));
    const auto specials = (wide_bytes)_mm256_shuffle_epi8(by_nibble, (__m256i)(v & 0x0F));
    const unsigned s = lane_bits((wide_bytes)(specials == v));
    if ((s | unsigned(escape)) == 0) {
        store(o, plain_values(v));
        return o + wide_block;
    }
    const unsigned operands = operand_lanes(e, escape);
    if (e & operands) return nullptr;
    const wide_bytes values = (wide_bytes)_mm256_blendv_epi8(
        (__m256i)plain_values(v), (__m256i)(v + escape_offset), (__m256i)shift_up(escapes, escape));
    escape = e >> (wide_block - 1);
    return compact_block(values, ~s | operands, o);
}

}  // namespace

// The processor has AVX2 and POPCNT, and the system saves the YMM registers
// (OSXSAVE, and XCR0 has the SSE and AVX state).
bool have_avx2() {
    return processor_has_once<processor_features{
        .leaf1_ecx = bit_AVX | bit_POPCNT, .leaf7_ebx = bit_AVX2, .saved = saves_ymm}>();
}

SCHEME_AVX2_TARGET size_t encode_avx2(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return encode_in_blocks<wide_block, encode_block>(state, in, n, out);
}

SCHEME_AVX2_TARGET size_t decode_avx2(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return decode_in_blocks<wide_block, decode_block>(state, in, n, out);
}

}  // namespace scheme::detail
#endif
