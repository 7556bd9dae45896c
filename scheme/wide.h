// Blocks of 16 bytes as one value, for the body fast paths.  GCC and Clang
// vector extensions (SSE2 on x86-64, NEON on ARM, SIMD128 on WebAssembly)
// with no headers, and a byte shuffle: on x86-64 SSSE3's, and blocks of 32
// bytes under AVX2 and BMI2, each chosen at run time, and on WebAssembly its
// swizzle, which a module built with SIMD128 always has.  Where none of
// these is there (16-bit DOS, WebAssembly without SIMD128), or where
// SCHEME_BYTEWISE is defined, the one-byte-at-a-time paths are all there is.
#ifndef SCHEME_WIDE_H
#define SCHEME_WIDE_H

#include <stddef.h>
#include <stdint.h>

#if !defined(SCHEME_BYTEWISE) && \
    (defined(__SSE2__) || defined(__ARM_NEON) || defined(__wasm_simd128__))
#define SCHEME_WIDE 1
#if defined(__x86_64__)
#define SCHEME_SHUFFLES 1
#include <cpuid.h>
#include <immintrin.h>
#define SCHEME_AVX2_PATH 1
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

#define SCHEME_SSSE3

// Lanes of index 16 or more are zero, as they are for pshufb where the top
// bit is set: the tables use 0x80 for those.
inline bytes shuffle(bytes v, bytes index) {
    return (bytes)__builtin_wasm_swizzle_i8x16((schars)v, (schars)index);
}

inline bool have_shuffles() { return true; }
#elif defined(SCHEME_SHUFFLES)
// One bit per lane, lane 0 in bit 0.
inline unsigned lane_bits(bytes m) {
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128((chars)m));
}

// The block loops that use it are compiled for SSSE3 as a whole, so that
// everything inlines into them.
#define SCHEME_SSSE3 __attribute__((target("ssse3")))

SCHEME_SSSE3 inline bytes shuffle(bytes v, bytes index) {
    return (bytes)__builtin_ia32_pshufb128((chars)v, (chars)index);
}

// Asked of the processor itself, through the compiler's header: the
// compiler's own __builtin_cpu_supports needs a symbol from libgcc that a
// link-time optimised build can miss.
// The answer is kept in an atomic, relaxed: threads that ask at once (the
// library's callers) each find the same answer, and none sees a half-made one.
inline bool have_shuffles() {
    static int known = -1;  // the host's answer, asked once
    int k = __atomic_load_n(&known, __ATOMIC_RELAXED);
    if (k < 0) {
        unsigned a, b, c, d;
        k = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSSE3) ? 1 : 0;
        __atomic_store_n(&known, k, __ATOMIC_RELAXED);
    }
    return k != 0;
}

// Blocks of 32 bytes, for the code compiled for AVX2 and BMI2.  Every
// function that takes or gives one is compiled so, as the calling convention
// for them differs without AVX.
inline constexpr size_t wide_block = 32;
typedef uint8_t wide_bytes __attribute__((vector_size(wide_block)));

#define SCHEME_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

SCHEME_AVX2 inline wide_bytes eq(wide_bytes v, uint8_t c) { return (wide_bytes)(v == c); }
SCHEME_AVX2 inline wide_bytes ge(wide_bytes v, uint8_t c) { return (wide_bytes)(v >= c); }
SCHEME_AVX2 inline wide_bytes select(wide_bytes mask, wide_bytes a, wide_bytes b) {
    return (a & mask) | (b & ~mask);
}

SCHEME_AVX2 inline wide_bytes load_wide(const uint8_t* p) {
    wide_bytes v;
    __builtin_memcpy(&v, p, wide_block);
    return v;
}

SCHEME_AVX2 inline void store(uint8_t* p, wide_bytes v) { __builtin_memcpy(p, &v, wide_block); }

SCHEME_AVX2 inline bool any(wide_bytes m) { return !_mm256_testz_si256((__m256i)m, (__m256i)m); }

SCHEME_AVX2 inline unsigned lane_bits(wide_bytes m) {
    return static_cast<unsigned>(_mm256_movemask_epi8((__m256i)m));
}

// Lane j of the result is lane j - 1 of m; lane 0 is all ones where first
// is set, else zero.  The byte shifts work in each half of 16 on its own:
// each half is shifted in from a vector that is the half before it.
SCHEME_AVX2 inline wide_bytes shift_up(wide_bytes m, bool first) {
    const __m256i w = (__m256i)m;
    const __m256i before = _mm256_set1_epi8(static_cast<char>(-static_cast<int>(first)));
    return (wide_bytes)_mm256_alignr_epi8(w, _mm256_permute2x128_si256(w, before, 0x02), 15);
}

// The processor has AVX2, BMI1, BMI2 and POPCNT, and the system saves the
// YMM registers (OSXSAVE, and XCR0 has the SSE and AVX state).
inline bool have_avx2() {
    static int known = -1;
    int k = __atomic_load_n(&known, __ATOMIC_RELAXED);
    if (k < 0) {
        unsigned a, b, c, d;
        k = 0;
        const unsigned leaf1 = bit_OSXSAVE | bit_AVX | bit_POPCNT;
        if (__get_cpuid(1, &a, &b, &c, &d) && (c & leaf1) == leaf1) {
            unsigned lo, hi;
            __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
            const unsigned need = bit_AVX2 | bit_BMI | bit_BMI2;
            if ((lo & 6) == 6 && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & need) == need)
                k = 1;
        }
        __atomic_store_n(&known, k, __ATOMIC_RELAXED);
    }
    return k != 0;
}
#endif

}  // namespace scheme::wide

#endif
#endif
