// The inner loop of the fused paths, shared by both directions.
#ifndef SCHEME_RUNS_H
#define SCHEME_RUNS_H

#include <stddef.h>
#include <stdint.h>

namespace scheme {

// Writes table.code[p[i]] to o[i] for each i of a run from 0 while that is
// not 0, eight at a time, and returns how long the run is (a multiple of
// eight, unless a byte stopped it: the rest is left to the caller).  In and
// out are walked with one index that counts up to 0, and the table is at a
// fixed address, so that each byte costs a load, a look-up, a test and a
// store.  Not inlined, so that all of that stays in registers.
template <const auto& table>
[[gnu::noinline]] size_t run_of_codes(const uint8_t* p, size_t n, uint8_t* o) {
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
        SCHEME_RUN_STEP(0)
        SCHEME_RUN_STEP(1)
        SCHEME_RUN_STEP(2)
        SCHEME_RUN_STEP(3)
        SCHEME_RUN_STEP(4)
        SCHEME_RUN_STEP(5)
        SCHEME_RUN_STEP(6)
        SCHEME_RUN_STEP(7)
#undef SCHEME_RUN_STEP
        i += step;
    } while (i != 0);
    return whole;
}

}  // namespace scheme

#endif
