// Blocks of 16 bytes as one value, for the body's block paths.  GCC and
// Clang vector extensions (SSE2 on x86-64, NEON on ARM, SIMD128 on
// WebAssembly) with no headers, and a byte shuffle: on x86-64 SSSE3's,
// chosen at run time, and on WebAssembly its swizzle, which a module built
// with SIMD128 always has.  Which paths a build has:
//   SCHEME_WIDE       blocks (blocks.cpp)
//   SCHEME_SHUFFLES   shuffles (shuffles.cpp), on x86-64 and WebAssembly
//   SCHEME_AVX2_PATH  avx2 (avx2.cpp), on x86-64
//   SCHEME_AVX512_PATH avx512 (avx512.cpp), on x86-64
// Where none of these is there (16-bit DOS, WebAssembly without SIMD128,
// s390x), or where SCHEME_BYTEWISE is defined, the one-byte-at-a-time paths
// are all there is.
#ifndef SCHEME_WIDE_H
#define SCHEME_WIDE_H

#include <stddef.h>
#include <stdint.h>

#if !defined(SCHEME_BYTEWISE) && \
    (defined(__SSE2__) || defined(__ARM_NEON) || defined(__wasm_simd128__))
#define SCHEME_WIDE 1
#if defined(__x86_64__)
#define SCHEME_SHUFFLES 1
#define SCHEME_AVX2_PATH 1
#define SCHEME_AVX512_PATH 1
#elif defined(__wasm_simd128__)
#define SCHEME_SHUFFLES 1
#endif

namespace scheme::wide {

inline constexpr size_t block = 16;
typedef uint8_t bytes __attribute__((vector_size(block)));
typedef char chars __attribute__((vector_size(block)));
typedef signed char schars __attribute__((vector_size(block)));

inline bytes load(const uint8_t* p) {
    bytes v;
    __builtin_memcpy(&v, p, block);
    return v;
}

inline void store(uint8_t* p, bytes v) { __builtin_memcpy(p, &v, block); }

inline bytes splat(uint8_t c) { return bytes{} + c; }

// Lanes are all ones where the comparison holds, zero elsewhere.
inline bytes eq(bytes v, uint8_t c) { return (bytes)(v == splat(c)); }
inline bytes ge(bytes v, uint8_t c) { return (bytes)(v >= splat(c)); }
inline bytes select(bytes mask, bytes a, bytes b) { return (a & mask) | (b & ~mask); }

inline bool any(bytes m) {
#if defined(__x86_64__)
    return __builtin_ia32_pmovmskb128((chars)m) != 0;
#elif defined(__wasm_simd128__)
    return __builtin_wasm_any_true_v128((schars)m);
#else
    uint64_t lo, hi;
    __builtin_memcpy(&lo, &m, 8);
    __builtin_memcpy(&hi, reinterpret_cast<const uint8_t*>(&m) + 8, 8);
    return (lo | hi) != 0;
#endif
}

// Lane j of the result is lane I[j] of a, or lane I[j] - 16 of b, with
// constant indexes.  Clang and GCC 12 have __builtin_shufflevector; GCC 11
// has only __builtin_shuffle, which gives the same instructions.
template <int... I>
inline bytes pick(bytes a, bytes b) {
    static_assert(sizeof...(I) == block);
#if defined(__clang__)
    return __builtin_shufflevector(a, b, I...);
#else
    return __builtin_shuffle(a, b, bytes{I...});
#endif
}

// Lane j of the result is lane j - 1 of m; lane 0 is all ones where first
// is set, else zero.
inline bytes shift_up(bytes m, bool first) {
    const bytes before = splat(static_cast<uint8_t>(-static_cast<int>(first)));
    return pick<15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30>(before, m);
}

#if defined(SCHEME_SHUFFLES) && defined(__wasm_simd128__)
inline unsigned lane_bits(bytes m) {
    return static_cast<unsigned>(__builtin_wasm_bitmask_i8x16((schars)m));
}

#define SCHEME_SHUFFLES_TARGET

// Lanes of index 16 or more are zero, as they are for pshufb where the top
// bit is set: the tables use 0x80 for those.
inline bytes shuffle(bytes v, bytes index) {
    return (bytes)__builtin_wasm_swizzle_i8x16((schars)v, (schars)index);
}
#elif defined(SCHEME_SHUFFLES)
// One bit per lane, lane 0 in bit 0.
inline unsigned lane_bits(bytes m) {
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128((chars)m));
}

// What the code that shuffles bytes is compiled for: SSSE3 on x86-64, for
// the block loops as a whole, so that everything inlines into them.
#define SCHEME_SHUFFLES_TARGET __attribute__((target("ssse3")))

SCHEME_SHUFFLES_TARGET inline bytes shuffle(bytes v, bytes index) {
    return (bytes)__builtin_ia32_pshufb128((chars)v, (chars)index);
}

// What the avx2 path is compiled for: AVX2, and POPCNT, which counts the
// lanes its decoder keeps.
#define SCHEME_AVX2_TARGET __attribute__((target("avx2,popcnt")))

// What the avx512 path is compiled for: the byte compares, expand and
// compress of AVX-512, and BMI2's bit deposit and extract, which place the
// escapes.
#define SCHEME_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi2,popcnt")))
#endif

}  // namespace scheme::wide

#endif
#endif
