// The inner loop of the fused paths, shared by both directions.
#ifndef SCHEME_RUNS_H
#define SCHEME_RUNS_H

#include <stddef.h>
#include <stdint.h>

namespace scheme {

// Whether the code of every byte from low to 0xBF (most of a text, and of
// its scrambled form) is the byte plus delta, so that the codes of four of
// them are one addition to a word, which carries into no neighbour.
template <const auto& table>
constexpr bool codes_add(uint8_t low, int delta) {
    for (int b = low; b <= 0xBF; ++b)
        if (table.code[b] == 0 || table.code[b] != static_cast<uint8_t>(b + delta)) return false;
    return low > 0 && low <= 0x80;
}

// Whether a byte of w lies outside low..0xBF: then a top bit of the result
// is set.  Below low: w - low borrows into the top bit of the lowest such
// byte, which was clear, as low <= 0x80.  0xC0 and up: the two top bits of
// the byte are set.  So the top bits are those of w - low where w's is
// clear, and else the next bit of w.
template <uint8_t low>
constexpr uint32_t outside(uint32_t w) {
    const uint32_t below = w - low * 0x01010101u, high = w << 1;
    return ((below ^ high) & w) ^ below;
}

// Writes table.code[p[i]] to o[i] for each i of a run from 0 while that is
// not 0, eight at a time, and returns how long the run is (a multiple of
// eight, unless a byte stopped it: the rest is left to the caller).  Four
// bytes that all lie in low..0xBF are coded at once as a word (the codes
// are then the bytes plus delta), in about half what four look-ups cost;
// any other four one by one, each a load, a look-up, a test and a store.
// In and out are walked with one index that counts up to 0, and the table
// is at a fixed address.  Not inlined, so that all of that stays in
// registers.
template <const auto& table, uint8_t low, int delta>
[[gnu::noinline]] size_t run_of_codes(const uint8_t* p, size_t n, uint8_t* o) {
    static_assert(codes_add<table>(low, delta));
    constexpr uint32_t add = static_cast<uint32_t>(delta) * 0x01010101u;
    constexpr size_t step = 8;
    const size_t whole = n & ~(step - 1);
    if (whole == 0) return 0;
    const uint8_t* const pe = p + whole;
    uint8_t* const oe = o + whole;
    ptrdiff_t i = -static_cast<ptrdiff_t>(whole);
    do {
#define SCHEME_RUN_STEP(k)                                  \
    {                                                       \
        const uint8_t v = table.code[pe[i + (k)]];          \
        if (!v) return static_cast<size_t>(pe + i + (k)-p); \
        oe[i + (k)] = v;                                    \
    }
#define SCHEME_RUN_WORD(k)                          \
    {                                               \
        uint32_t w;                                 \
        __builtin_memcpy(&w, pe + i + (k), 4);      \
        if ((outside<low>(w) & 0x80808080u) == 0) { \
            w += add;                               \
            __builtin_memcpy(oe + i + (k), &w, 4);  \
        } else {                                    \
            SCHEME_RUN_STEP(k)                      \
            SCHEME_RUN_STEP(k + 1)                  \
            SCHEME_RUN_STEP(k + 2)                  \
            SCHEME_RUN_STEP(k + 3)                  \
        }                                           \
    }
        SCHEME_RUN_WORD(0)
        SCHEME_RUN_WORD(4)
#undef SCHEME_RUN_WORD
#undef SCHEME_RUN_STEP
        i += step;
    } while (i != 0);
    return whole;
}

}  // namespace scheme

#endif
