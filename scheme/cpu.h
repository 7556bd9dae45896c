// What an x86-64 processor has, for the block paths' checks: its features
// from cpuid, and the registers the system saves from xgetbv, asked once.
#ifndef SCHEME_CPU_H
#define SCHEME_CPU_H

#if defined(__x86_64__)
#include <cpuid.h>

namespace scheme::detail {

// The cpuid bits a path needs, of leaf 1 (ecx) and leaf 7 (ebx and ecx),
// and the bits of XCR0 that must be set: the state the system saves on a
// switch.  Where saved is not 0, leaf 1 must have OSXSAVE as well.
struct processor_features {
    unsigned leaf1_ecx = 0, leaf7_ebx = 0, leaf7_ecx = 0, saved = 0;
};

inline bool processor_has(processor_features want) {
    unsigned a, b, c, d;
    if (want.saved != 0) want.leaf1_ecx |= bit_OSXSAVE;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & want.leaf1_ecx) != want.leaf1_ecx) return false;
    if (want.saved != 0) {
        unsigned lo, hi;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        if ((lo & want.saved) != want.saved) return false;
    }
    if (want.leaf7_ebx == 0 && want.leaf7_ecx == 0) return true;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & want.leaf7_ebx) == want.leaf7_ebx &&
           (c & want.leaf7_ecx) == want.leaf7_ecx;
}

// The answer for want, asked once a process.  Threads that ask at once may
// each ask the processor, and all get the same answer: the one kept is an
// int, stored and loaded whole.
template <processor_features want>
bool processor_has_once() {
    static int known = -1;
    int k = __atomic_load_n(&known, __ATOMIC_RELAXED);
    if (k < 0) {
        k = processor_has(want) ? 1 : 0;
        __atomic_store_n(&known, k, __ATOMIC_RELAXED);
    }
    return k != 0;
}

// XCR0's bits: the SSE and AVX state; the opmask and both halves of the ZMM
// state.
inline constexpr unsigned saves_ymm = 0x06, saves_zmm = 0xE6;

}  // namespace scheme::detail
#endif

#endif
