// DOS text mode of the standard streams, as a C library on DOS would do it:
// on input every 0x0D is dropped and the first 0x1A ends the input; on
// output a 0x0D goes before every 0x0A.  No DOS calls here, so that the
// rules are tested on any host.
#ifndef PLATFORM_DOS_TEXT_MODE_H
#define PLATFORM_DOS_TEXT_MODE_H

#include <stddef.h>
#include <stdint.h>

namespace platform::text_mode {

inline constexpr uint8_t carriage_return = 0x0D;
inline constexpr uint8_t line_feed = 0x0A;
inline constexpr uint8_t end_of_file = 0x1A;

// Both work span by span between the bytes they act on, with the block
// search and copy of the C library (on DOS, string instructions).

// Translates buf[0..n), as read from a file, in place.  Returns how many
// bytes remain; sets ended if a 0x1A was met (it and all after it are gone).
inline size_t from_file(uint8_t* buf, size_t n, bool& ended) {
    if (const void* eof = __builtin_memchr(buf, end_of_file, n)) {
        n = static_cast<size_t>(static_cast<const uint8_t*>(eof) - buf);
        ended = true;
    }
    size_t i = 0, k = 0;
    while (i < n) {
        const void* cr = __builtin_memchr(buf + i, carriage_return, n - i);
        const size_t len =
            cr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - (buf + i)) : n - i;
        if (k != i) __builtin_memmove(buf + k, buf + i, len);
        k += len;
        i += len + (cr != nullptr);
    }
    return k;
}

// Translates in[0..n) for a file into out, which has room bytes, as far as
// the room goes; a 0x0D 0x0A pair is never split.  Returns how many bytes of
// in were taken and sets produced to how many bytes were written.
inline size_t to_file(const uint8_t* in, size_t n, uint8_t* out, size_t room, size_t& produced) {
    size_t i = 0, k = 0;
    while (i < n && room - k >= 2) {
        size_t span = n - i;
        if (span > room - k - 1) span = room - k - 1;
        const void* lf = __builtin_memchr(in + i, line_feed, span);
        const size_t len =
            lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - (in + i)) : span;
        __builtin_memcpy(out + k, in + i, len);
        k += len;
        i += len;
        if (lf) {
            out[k++] = carriage_return;
            out[k++] = line_feed;
            ++i;
        }
    }
    produced = k;
    return i;
}

}  // namespace platform::text_mode

#endif
