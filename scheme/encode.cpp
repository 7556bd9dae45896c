#include "scheme.h"
#include "wide.h"

namespace scheme {
namespace {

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

constexpr body_codes body = make_body_codes();

size_t encode_prologue(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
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
        o += body.escaped[p];
        *o++ = body.code[p];
    }
    return o;
}

}  // namespace

size_t encode_bytewise(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    const size_t done = encode_prologue(state, in, n, out);
    return static_cast<size_t>(encode_body(in + done, n - done, out + done) - out);
}

size_t encode(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
#ifdef SCHEME_WIDE
    using namespace wide;
    size_t i = encode_prologue(state, in, n, out);
    uint8_t* o = out + i;
    // A block with no byte to escape is every byte + 1, newline to 0x01.
    for (; n - i >= block; i += block) {
        const bytes v = load(in + i);
        const bytes special = ge(v, escape_low) | eq(v, escaped_nul) |
                              eq(v, escaped_form_feed) | eq(v, escaped_eof);
        if (any(special)) {
            o = encode_body(in + i, block, o);
            continue;
        }
        store(o, (v + 1) ^ (eq(v, newline) & static_cast<uint8_t>((newline + 1) ^ newline_code)));
        o += block;
    }
    return static_cast<size_t>(encode_body(in + i, n - i, o) - out);
#else
    return encode_bytewise(state, in, n, out);
#endif
}

}  // namespace scheme
