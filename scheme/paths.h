// The paths of this build in one table, each with the check of the machine
// and its steps both ways: bytewise and fused, the plain reference, in
// encode.cpp and decode.cpp, and each block path in a file of its own
// (blocks.cpp, shuffles.cpp, avx2.cpp, avx512.cpp), compiled for its instructions.  A
// new path is an enumerator in scheme.h, a file with its two steps and its
// check, and a line in the table.  have_path and fastest_path (paths.cpp)
// answer from the table.
#ifndef SCHEME_PATHS_H
#define SCHEME_PATHS_H

#include <stddef.h>
#include <stdint.h>

#include "scheme.h"
#include "wide.h"

namespace scheme::detail {

// A step codes in[0..n) into out and returns the number of bytes written.
// Each is declared as it is compiled, for the instructions of its path.
// The steps of bytewise and the block paths hold nothing back: encode_with
// and decode_with hold a tab or a 0x0A at the end around them.  Those of
// fused, the path that takes text rules as well, hold it themselves.
using encode_step = size_t (*)(encoder& state, const uint8_t* in, size_t n, uint8_t* out);
using decode_step = size_t (*)(decoder& state, const uint8_t* in, size_t n, uint8_t* out);

struct path_entry {
    path id;
    bool (*have)();  // whether this machine has the path; safe from any thread
    encode_step encode;
    decode_step decode;
};

size_t encode_bytewise(encoder&, const uint8_t*, size_t, uint8_t*);
size_t decode_bytewise(decoder&, const uint8_t*, size_t, uint8_t*);
size_t encode_fused(encoder&, const uint8_t*, size_t, uint8_t*);
size_t decode_fused(decoder&, const uint8_t*, size_t, uint8_t*);

#ifdef SCHEME_WIDE
size_t encode_blocks(encoder&, const uint8_t*, size_t, uint8_t*);
size_t decode_blocks(decoder&, const uint8_t*, size_t, uint8_t*);
#endif

#ifdef SCHEME_SHUFFLES
bool have_shuffles();
SCHEME_SHUFFLES_TARGET size_t encode_shuffles(encoder&, const uint8_t*, size_t, uint8_t*);
SCHEME_SHUFFLES_TARGET size_t decode_shuffles(decoder&, const uint8_t*, size_t, uint8_t*);
#endif

#ifdef SCHEME_AVX2_PATH
bool have_avx2();
SCHEME_AVX2_TARGET size_t encode_avx2(encoder&, const uint8_t*, size_t, uint8_t*);
SCHEME_AVX2_TARGET size_t decode_avx2(decoder&, const uint8_t*, size_t, uint8_t*);
#endif

#ifdef SCHEME_AVX512_PATH
bool have_avx512();
SCHEME_AVX512_TARGET size_t encode_avx512(encoder&, const uint8_t*, size_t, uint8_t*);
SCHEME_AVX512_TARGET size_t decode_avx512(decoder&, const uint8_t*, size_t, uint8_t*);
#endif

constexpr bool always() { return true; }

// Every path this build has, slowest first.  Where the build has only the
// plain reference, the compiler sees which path is fastest, and leaves the
// table out.
inline constexpr path_entry table[] = {
    {path::bytewise, always, encode_bytewise, decode_bytewise},
    {path::fused, always, encode_fused, decode_fused},
#ifdef SCHEME_WIDE
    {path::blocks, always, encode_blocks, decode_blocks},
#endif
#ifdef SCHEME_SHUFFLES
    {path::shuffles, have_shuffles, encode_shuffles, decode_shuffles},
#endif
#ifdef SCHEME_AVX2_PATH
    {path::avx2, have_avx2, encode_avx2, decode_avx2},
#endif
#ifdef SCHEME_AVX512_PATH
    {path::avx512, have_avx512, encode_avx512, decode_avx512},
#endif
};

// The entry of p, or that of bytewise where this build has no path p.
constexpr const path_entry& entry_of(path p) {
    for (const path_entry& e : table)
        if (e.id == p) return e;
    return table[0];
}

inline constexpr size_t path_count = sizeof table / sizeof table[0];

// The table goes as the enumerators do, slowest first, and has the fused
// path, which every machine has, where fastest stops at the latest.
constexpr bool slowest_first() {
    for (size_t i = 1; i < path_count; ++i)
        if (table[i].id <= table[i - 1].id) return false;
    return table[1].id == path::fused;
}
static_assert(slowest_first());

// The last entry from table[i] down that this machine has: fused at the
// latest.  Each check is a direct call, so that where all there is is the
// plain reference, this is a constant.
template <size_t i = path_count - 1>
inline const path_entry& fastest() {
    if constexpr (i == 0)
        return table[0];
    else
        return table[i].have() ? table[i] : fastest<i - 1>();
}

}  // namespace scheme::detail

#endif
