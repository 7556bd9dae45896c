#include "body.h"
#include "paths.h"
#include "runs.h"
#include "scheme.h"
#include "wide.h"

namespace scheme {
namespace {

// One table look-up a byte: the code, or 0 where the byte needs more than a
// code, an escape, or may need less: a CR or ^Z under text rules, and a tab,
// which may end the text.
struct fused_codes {
    uint8_t code[256];
};

constexpr fused_codes make_fused_codes() {
    fused_codes t{};
    for (int i = 0; i < 256; ++i) {
        const auto p = static_cast<uint8_t>(i);
        if (!is_escaped(p) && p != text_cr && p != text_eof && p != tab)
            t.code[i] = p == newline ? newline_code : static_cast<uint8_t>(p + 1);
    }
    return t;
}

constexpr fused_codes fused = make_fused_codes();

// Whether the text goes on after p: a byte of it is there before end.  With
// crlf, CRs are no bytes of the text, and a ^Z ends it.
[[gnu::noinline]] bool text_goes_on(const uint8_t* p, const uint8_t* end, bool crlf) {
    while (p != end && crlf && *p == text_cr) ++p;
    return p != end && !(crlf && *p == text_eof);
}

// Scrambles the text in[0..n) under rules into out; see encode_text.  A body
// tab is written as its code only where the text goes on in in; otherwise it
// is held in state.
size_t encode_fused_text(encoder& state, const uint8_t* in, size_t n, uint8_t* out, bool crlf,
                         bool& ended) {
    const uint8_t* p = in;
    const uint8_t* const end = in + n;
    uint8_t* o = out;
    while (state.position < prologue_length && p != end) {
        const uint8_t c = *p++;
        if (crlf && c == text_cr) continue;
        if (crlf && c == text_eof) {
            ended = true;
            return static_cast<size_t>(o - out);
        }
        *o++ = static_cast<uint8_t>(c + scramble_key[state.position++]);
    }
    if (state.tab && text_goes_on(p, end, crlf)) {
        *o++ = tab_code;
        state.tab = false;
    }
    while (p != end) {
        const size_t run = run_of_codes<fused, 0x20, 1>(p, static_cast<size_t>(end - p), o);
        p += run;
        o += run;
        if (p == end) break;
        const uint8_t c = *p++;
        if (const uint8_t code = fused.code[c]) {
            *o++ = code;
        } else if (crlf && c == text_cr) {
            if (p != end && *p == text_lf) {  // the end of a line, at once
                *o++ = newline_code;
                ++p;
            }
        } else if (crlf && c == text_eof) {
            ended = true;
            break;
        } else if (c == tab) {
            if (text_goes_on(p, end, crlf))
                *o++ = tab_code;
            else
                state.tab = true;
        } else if (is_escaped(c)) {
            o[0] = escape_byte;
            o[1] = escape_operand(c);
            o += 2;
        } else {
            *o++ = static_cast<uint8_t>(c + 1);  // a CR or ^Z that is kept
        }
    }
    return static_cast<size_t>(o - out);
}

// The codes of in[0..n) through a step that holds nothing, with a body tab
// that ends in held in state: the next byte writes it as a code, and
// encode_end as an escape.
size_t encode_holding(detail::encode_step along, encoder& state, const uint8_t* in, size_t n,
                      uint8_t* out) {
    if (n == 0) return 0;
    uint8_t* o = out;
    if (state.tab) {
        *o++ = tab_code;
        state.tab = false;
    }
    if (in[n - 1] != tab) return size_t(o - out) + along(state, in, n, o);
    o += along(state, in, n - 1, o);
    if (state.position == prologue_length) {
        state.tab = true;
        return size_t(o - out);
    }
    return size_t(o - out) + along(state, in + n - 1, 1, o);
}

// Along the path of entry e, holding what ends in where e's steps do not.
inline size_t encode_along(const detail::path_entry& e, encoder& state, const uint8_t* in, size_t n,
                           uint8_t* out) {
    if (e.id == path::fused) return e.encode(state, in, n, out);
    return encode_holding(e.encode, state, in, n, out);
}

}  // namespace

namespace detail {

size_t encode_bytewise(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    const size_t done = encode_prologue(state, in, n, out);
    return static_cast<size_t>(encode_body(in + done, n - done, out + done) - out);
}

size_t encode_fused(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    bool ended = false;
    return encode_fused_text(state, in, n, out, false, ended);
}

}  // namespace detail

size_t encode_with(path p, encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return encode_along(detail::entry_of(p), state, in, n, out);
}

#ifdef SCHEME_WIDE
namespace {

// A text stored with CR LF line ends and ended by a ^Z, where the block
// paths are there: the CRs are taken out a piece at a time, whole blocks
// with none at once, and each piece is scrambled on the fastest path.
size_t encode_crlf(encoder& state, const uint8_t* in, size_t n, uint8_t* out, bool& ended) {
    constexpr size_t piece = 4096;
    uint8_t text[piece];
    size_t put = 0, i = 0;
    while (i < n && !ended) {
        size_t k = 0;
        while (i < n && k < piece) {
            if (n - i >= wide::block && piece - k >= wide::block) {
                const wide::bytes v = wide::load(in + i);
                if (!wide::any(wide::eq(v, text_cr) | wide::eq(v, text_eof))) {
                    wide::store(text + k, v);
                    k += wide::block;
                    i += wide::block;
                    continue;
                }
            }
            const uint8_t c = in[i];
            if (c == text_eof) {
                ended = true;
                break;
            }
            ++i;
            if (c != text_cr) text[k++] = c;
        }
        put += encode(state, text, k, out + put);
    }
    return put;
}

}  // namespace
#endif

size_t encode_text(encoder& state, const uint8_t* in, size_t n, uint8_t* out, text_rules rules,
                   bool& ended) {
#ifdef SCHEME_WIDE
    return rules.crlf ? encode_crlf(state, in, n, out, ended) : encode(state, in, n, out);
#else
    return encode_fused_text(state, in, n, out, rules.crlf, ended);
#endif
}

size_t encode(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return encode_along(detail::fastest(), state, in, n, out);
}

size_t encode_end(encoder& state, uint8_t* out) {
    const bool held = state.tab;
    state = encoder{};
    if (!held) return 0;
    out[0] = escape_byte;
    out[1] = escape_operand(tab);
    return 2;
}

}  // namespace scheme
