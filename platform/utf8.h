// UTF-8, strictly: the one decoder of the programs' names and messages.
// Freestanding.
#ifndef PLATFORM_UTF8_H
#define PLATFORM_UTF8_H

#include <stddef.h>
#include <stdint.h>

namespace platform::utf8 {

// What decode gives for a byte that starts no valid sequence.
inline constexpr size_t invalid = static_cast<size_t>(-1);

// The sequence at the start of s, of which n bytes are there: its length,
// 1 to 4, with its code point in c; 0 where the n bytes end inside a
// sequence that is valid so far; invalid where it is no sequence, with the
// byte in c.  No overlong form, nothing above U+10FFFF, and no surrogate,
// but where surrogates is set a lone one in three bytes is taken, as WTF-8
// writes one.  Reads no byte past the first that is wrong, so a NUL ends a
// string that is not cut short.
inline size_t decode(const char* s, size_t n, uint32_t& c, bool surrogates = false) {
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    const uint8_t lead = p[0];
    c = lead;
    if (lead < 0x80) return 1;
    size_t len;
    uint8_t low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        if (lead == 0xE0) low = 0xA0;                  // U+0800 up: not overlong
        if (lead == 0xED && !surrogates) high = 0x9F;  // below U+D800
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        if (lead == 0xF0) low = 0x90;   // U+10000 up
        if (lead == 0xF4) high = 0x8F;  // U+10FFFF at most
    } else {
        return invalid;  // a continuation byte, C0 and C1 (overlong), F5 to FF
    }
    uint32_t v = lead & (0x7Fu >> len);
    for (size_t i = 1; i < len; ++i) {
        if (i == n) return 0;
        const uint8_t b = p[i];
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return invalid;
        v = v << 6 | (b & 0x3Fu);
    }
    c = v;
    return len;
}

}  // namespace platform::utf8

#endif
