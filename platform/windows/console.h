// Typed lines from a Windows console, taken as the console's own text mode
// takes them: CR LF becomes LF, and a line that holds only Ctrl+Z ends the
// input.  No Windows calls here, so that the rules are tested on any host.
#ifndef PLATFORM_WINDOWS_CONSOLE_H
#define PLATFORM_WINDOWS_CONSOLE_H

#include <stddef.h>
#include <stdint.h>

namespace platform::console {

inline constexpr uint8_t cr = 0x0D, lf = 0x0A, ctrl_z = 0x1A;

struct state {
    bool line_start = true;
    bool pending_cr = false;  // a CR ended the last read: is an LF next?
    bool ended = false;       // a line of only Ctrl+Z was typed
};

// Translates in[0..n), one read from the console, into out and returns how
// many bytes it wrote.  A CR that ends a read is held back until the next
// read shows whether an LF follows it, so out may be in - 1, one byte ahead
// of the input, but no further.
inline size_t from_console(state& s, const uint8_t* in, size_t n, uint8_t* out) {
    size_t k = 0;
    for (size_t i = 0; i < n && !s.ended; ++i) {
        const uint8_t c = in[i];
        if (s.pending_cr) {
            s.pending_cr = false;
            if (c != lf) {
                out[k++] = cr;  // a CR on its own is kept
                s.line_start = false;
            }
        }
        if (s.line_start && c == ctrl_z && (i + 1 == n || in[i + 1] == cr || in[i + 1] == lf)) {
            s.ended = true;
            break;
        }
        if (c == cr) {
            s.pending_cr = true;
            continue;
        }
        out[k++] = c;
        s.line_start = c == lf;
    }
    return k;
}

// At the end of the input: a CR still held back, if there is one.
inline size_t finish_console(state& s, uint8_t* buf) {
    if (!s.pending_cr) return 0;
    s.pending_cr = false;
    buf[0] = cr;
    return 1;
}

}  // namespace platform::console

#endif
