// The avx512 path: blocks of 64, where the processor has AVX-512 with its
// byte expand and compress (VBMI2) and the system saves the ZMM registers.
// An escaped byte's escape_byte is made room for by expanding the codes
// under a mask, and the bytes unscramble drops are taken out by compressing
// under one, so no table is looked up.
#include "body.h"
#include "paths.h"

#ifdef SCHEME_AVX512_PATH
#include <immintrin.h>

#include "cpu.h"

namespace scheme::detail {
namespace {

inline constexpr size_t wide_block = 64;

SCHEME_AVX512_TARGET inline __m512i all(uint8_t c) {
    return _mm512_set1_epi8(static_cast<char>(c));
}

SCHEME_AVX512_TARGET inline __mmask64 eq(__m512i v, uint8_t c) {
    return _mm512_cmpeq_epi8_mask(v, all(c));
}

// Where each byte of 32 goes among the 64 after them are expanded, one bit
// a byte: the bit pair 2i, 2i + 1 stands for byte i, its escape_byte and its
// code, and the bit of the escape_byte is dropped where byte i has none.
// Of what is left, the codes are ones and the escape_bytes zeros.
SCHEME_AVX512_TARGET inline uint64_t code_places(uint32_t escaped) {
    constexpr uint64_t codes = 0xAAAAAAAAAAAAAAAA, escapes = 0x5555555555555555;
    return _pext_u64(codes, codes | _pdep_u64(escaped, escapes));
}

SCHEME_AVX512_TARGET inline uint8_t* encode_block(const uint8_t* p, uint8_t* o) {
    const __m512i v = _mm512_loadu_si512(p);
    const __mmask64 escaped = _mm512_cmpge_epu8_mask(v, all(escape_low)) | eq(v, escaped_nul) |
                              eq(v, escaped_form_feed) | eq(v, escaped_eof);
    __m512i codes =
        _mm512_mask_mov_epi8(_mm512_add_epi8(v, all(1)), eq(v, newline), all(newline_code));
    if (escaped == 0) {
        _mm512_storeu_si512(o, codes);
        return o + wide_block;
    }
    codes = _mm512_mask_sub_epi8(codes, escaped, v, all(escape_offset));
    // Each half of 32 grows to at most 64 bytes, stored whole: the second
    // store starts where the first half's codes end, and both stay within
    // twice the block.
    const auto low = static_cast<uint32_t>(escaped), high = static_cast<uint32_t>(escaped >> 32);
    _mm512_storeu_si512(o, _mm512_mask_expand_epi8(all(escape_byte), code_places(low), codes));
    o += wide_block / 2 + static_cast<size_t>(__builtin_popcount(low));
    const __m512i upper = _mm512_maskz_shuffle_i64x2(0xFF, codes, codes, 0xEE);
    _mm512_storeu_si512(o, _mm512_mask_expand_epi8(all(escape_byte), code_places(high), upper));
    return o + wide_block / 2 + static_cast<size_t>(__builtin_popcount(high));
}

SCHEME_AVX512_TARGET inline uint8_t* decode_block(const uint8_t* p, uint8_t* o, bool& escape) {
    const __m512i v = _mm512_loadu_si512(p);
    const __mmask64 escapes = eq(v, escape_byte);
    const __mmask64 dropped = eq(v, drop_byte) | eq(v, added_cr) | eq(v, added_eof);
    const __m512i values =
        _mm512_mask_mov_epi8(_mm512_sub_epi8(v, all(1)), eq(v, newline_code), all(newline));
    if ((escapes | dropped) == 0 && !escape) {
        _mm512_storeu_si512(o, values);
        return o + wide_block;
    }
    const __mmask64 operands = escapes << 1 | static_cast<__mmask64>(escape);
    // An escape_byte that is itself an operand: which of a run of them are
    // escapes is left to decode_body.  scramble never writes one.
    if (escapes & operands) return nullptr;
    const __mmask64 kept = ~(escapes | dropped) | operands;
    const __m512i plain = _mm512_mask_add_epi8(values, operands, v, all(escape_offset));
    escape = escapes >> (wide_block - 1);
    // Compressed in a register and stored whole: the output of a block is
    // never longer than the block, and never ahead of it.
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(kept, plain));
    return o + __builtin_popcountll(kept);
}

}  // namespace

// The processor has AVX-512 F, BW and VBMI2, BMI2 and POPCNT, and the system
// saves the ZMM and mask registers (OSXSAVE, and XCR0 has the SSE, AVX,
// opmask and both ZMM states).
bool have_avx512() {
    return processor_has_once<processor_features{.leaf1_ecx = bit_POPCNT,
                                                 .leaf7_ebx = bit_AVX512F | bit_AVX512BW | bit_BMI2,
                                                 .leaf7_ecx = bit_AVX512VBMI2,
                                                 .saved = saves_zmm}>();
}

SCHEME_AVX512_TARGET size_t encode_avx512(encoder& state, const uint8_t* in, size_t n,
                                          uint8_t* out) {
    return encode_in_blocks<wide_block, encode_block>(state, in, n, out);
}

SCHEME_AVX512_TARGET size_t decode_avx512(decoder& state, const uint8_t* in, size_t n,
                                          uint8_t* out) {
    return decode_in_blocks<wide_block, decode_block>(state, in, n, out);
}

}  // namespace scheme::detail
#endif
