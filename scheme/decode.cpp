#include "scheme.h"
#include "wide.h"

namespace scheme {
namespace {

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
        t.kept[i] = s != drop_byte;
    }
    return t;
}

constexpr body_values body = make_body_values();

size_t decode_prologue(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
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
inline uint8_t* decode_body(decoder& state, const uint8_t* in, size_t i, size_t end,
                            uint8_t* o) {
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
        *o = body.value[s];
        o += body.kept[s];
    }
    return o;
}

}  // namespace

size_t decode_bytewise(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    const size_t done = decode_prologue(state, in, n, out);
    return static_cast<size_t>(decode_body(state, in, done, n, out + done) - out);
}

size_t decode(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
#ifdef SCHEME_WIDE
    using namespace wide;
    size_t i = decode_prologue(state, in, n, out);
    uint8_t* o = out + i;
    if (state.escape && i < n) {
        *o++ = unescape(in[i++]);
        state.escape = false;
    }
    // A block with no escape and no dropped byte is every byte - 1, with
    // 0x01 to newline.  An escape whose operand is in the next block is taken
    // byte-wise, so the loop always starts a block in a clean state.
    while (n - i >= block) {
        const bytes v = load(in + i);
        if (any(eq(v, escape_byte) | eq(v, drop_byte))) {
            const size_t end = i + block;
            o = decode_body(state, in, i, end, o);
            i = end;
            if (state.escape) {
                if (i == n) break;
                *o++ = unescape(in[i++]);
                state.escape = false;
            }
            continue;
        }
        store(o, (v - 1) | (eq(v, newline_code) & newline));
        o += block;
        i += block;
    }
    return static_cast<size_t>(decode_body(state, in, i, n, o) - out);
#else
    return decode_bytewise(state, in, n, out);
#endif
}

}  // namespace scheme
