// The body one byte at a time through a table, both ways: the bytewise path,
// and what every block path hands back to where a block needs it, around the
// loop that the block paths share.
#ifndef SCHEME_BODY_H
#define SCHEME_BODY_H

#include <stddef.h>
#include <stdint.h>

#include "scheme.h"

namespace scheme::detail {

struct body_codes {
    uint8_t code[256];     // the byte written, or the operand of an escape
    uint8_t escaped[256];  // 1 where escape_byte comes first
};

constexpr body_codes make_body_codes() {
    body_codes t{};
    for (int i = 0; i < 256; ++i) {
        const auto p = static_cast<uint8_t>(i);
        if (is_escaped(p)) {
            t.escaped[i] = 1;
            t.code[i] = escape_operand(p);
        } else {
            t.code[i] = p == newline ? newline_code : static_cast<uint8_t>(p + 1);
        }
    }
    return t;
}

inline constexpr body_codes codes = make_body_codes();

inline size_t encode_prologue(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    size_t i = 0;
    while (state.position < prologue_length && i < n) {
        out[i] = static_cast<uint8_t>(in[i] + scramble_key[state.position]);
        ++state.position;
        ++i;
    }
    return i;
}

// Branch-free: escape_byte is always stored and then overwritten by the code
// when the byte is not escaped.
inline uint8_t* encode_body(const uint8_t* in, size_t n, uint8_t* o) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t p = in[i];
        o[0] = escape_byte;
        o += codes.escaped[p];
        *o++ = codes.code[p];
    }
    return o;
}

// Every body byte but escape_byte: the byte written, and whether one is.
struct body_values {
    uint8_t value[256];
    uint8_t kept[256];
};

constexpr body_values make_body_values() {
    body_values t{};
    for (int i = 0; i < 256; ++i) {
        const auto s = static_cast<uint8_t>(i);
        t.value[i] = s == newline_code ? newline : static_cast<uint8_t>(s - 1);
        t.kept[i] = !is_dropped(s);
    }
    return t;
}

inline constexpr body_values values = make_body_values();

inline size_t decode_prologue(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    size_t i = 0;
    while (state.position < prologue_length && i < n) {
        out[i] = static_cast<uint8_t>(in[i] - scramble_key[state.position]);
        ++state.position;
        ++i;
    }
    return i;
}

// Decodes in[i..end) and returns the new output end.  An escape_byte whose
// operand lies past end is left in state.escape; so is one carried in.
inline uint8_t* decode_body(decoder& state, const uint8_t* in, size_t i, size_t end, uint8_t* o) {
    if (state.escape && i < end) {
        *o++ = unescape(in[i++]);
        state.escape = false;
    }
    while (i < end) {
        const uint8_t s = in[i++];
        if (s == escape_byte) {
            if (i == end) {
                state.escape = true;
                break;
            }
            *o++ = unescape(in[i++]);
            continue;
        }
        *o = values.value[s];
        o += values.kept[s];
    }
    return o;
}

// The body in blocks of width bytes, each through step, which writes the
// codes of the block at p to o and returns their end, or nullptr where it
// leaves the block to encode_body.  Each block's output fits in twice its
// input, so the stores stay in out.  Inlined into each path's own loop, which
// is compiled for that path's instructions.
template <size_t width, uint8_t* (*step)(const uint8_t*, uint8_t*)>
[[gnu::always_inline]] inline size_t encode_in_blocks(encoder& state, const uint8_t* in, size_t n,
                                                      uint8_t* out) {
    size_t i = encode_prologue(state, in, n, out);
    uint8_t* o = out + i;
    for (; n - i >= width; i += width) {
        uint8_t* const end = step(in + i, o);
        o = end ? end : encode_body(in + i, width, o);
    }
    return static_cast<size_t>(encode_body(in + i, n - i, o) - out);
}

// The same for decoding: step writes the plain bytes of the block at p to o
// and returns their end, or nullptr where it leaves the block to
// decode_body.  escape says whether an escape before the block is open, so
// that its first lane is the operand, and the step sets it to whether the
// block's last lane leaves one open, as decode_body does.  So each block
// starts where the last ended, whatever it held, and the loop does not wait
// on the block's bytes to know where the next one is.
template <size_t width, uint8_t* (*step)(const uint8_t*, uint8_t*, bool&)>
[[gnu::always_inline]] inline size_t decode_in_blocks(decoder& state, const uint8_t* in, size_t n,
                                                      uint8_t* out) {
    size_t i = decode_prologue(state, in, n, out);
    uint8_t* o = out + i;
    bool escape = state.escape;  // in a register, not behind the stores to o
    for (; n - i >= width; i += width) {
        if (uint8_t* const end = step(in + i, o, escape)) {
            o = end;
            continue;
        }
        state.escape = escape;
        o = decode_body(state, in, i, i + width, o);
        escape = state.escape;
    }
    state.escape = escape;
    return static_cast<size_t>(decode_body(state, in, i, n, o) - out);
}

}  // namespace scheme::detail

#endif
