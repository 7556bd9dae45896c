// Blocks of 16 bytes as one value, for the body fast paths.  GCC and Clang
// vector extensions: SSE2 on x86-64, NEON on ARM, with no intrinsics and no
// run-time dispatch.  Where neither is there (16-bit DOS), or where
// SCHEME_BYTEWISE is defined, the programs use the byte-wise path alone.
#ifndef SCHEME_WIDE_H
#define SCHEME_WIDE_H

#include <stddef.h>
#include <stdint.h>

#if !defined(SCHEME_BYTEWISE) && (defined(__SSE2__) || defined(__ARM_NEON))
#define SCHEME_WIDE 1

namespace scheme::wide {

inline constexpr size_t block = 16;
typedef uint8_t bytes __attribute__((vector_size(block)));

inline bytes load(const uint8_t* p) {
    bytes v;
    __builtin_memcpy(&v, p, block);
    return v;
}

inline void store(uint8_t* p, bytes v) { __builtin_memcpy(p, &v, block); }

// Lanes are all ones where the comparison holds, zero elsewhere.
inline bytes eq(bytes v, uint8_t c) { return (bytes)(v == c); }
inline bytes ge(bytes v, uint8_t c) { return (bytes)(v >= c); }

inline bool any(bytes m) {
    uint64_t lo, hi;
    __builtin_memcpy(&lo, &m, 8);
    __builtin_memcpy(&hi, reinterpret_cast<const uint8_t*>(&m) + 8, 8);
    return (lo | hi) != 0;
}

}  // namespace scheme::wide

#endif
#endif
