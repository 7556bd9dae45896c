#include "body.h"
#include "paths.h"
#include "runs.h"
#include "scheme.h"
#include "wide.h"

namespace scheme {
namespace {

// One table look-up a body byte: the byte written, or 0 where the body byte
// gives more or less than one: a newline (a CR first under text rules), an
// escape, a byte that is dropped, and 0x0A, which may give nothing.  No
// other body byte gives 0.
struct fused_values {
    uint8_t code[256];
};

constexpr fused_values make_fused_values() {
    fused_values t{};
    for (int i = 0; i < 256; ++i) {
        const auto s = static_cast<uint8_t>(i);
        const uint8_t v = s == newline_code ? newline : static_cast<uint8_t>(s - 1);
        if (s != escape_byte && !is_dropped(s) && v != newline && s != tab_code) t.code[i] = v;
    }
    return t;
}

constexpr fused_values fused = make_fused_values();

inline uint8_t* put_plain(uint8_t* o, uint8_t v, bool crlf) {
    if (crlf && v == text_lf) *o++ = text_cr;
    *o++ = v;
    return o;
}

// Whether a body byte that gives something comes at p or after, before end.
[[gnu::noinline]] bool more_to_give(const uint8_t* p, const uint8_t* end) {
    while (p != end && is_dropped(*p)) ++p;
    return p != end;
}

// Unscrambles in[0..n) into out as text under rules; see decode_text.  A
// body 0x0A is a tab where a byte that gives something follows it in in;
// otherwise it is held in state.
size_t decode_fused_text(decoder& state, const uint8_t* in, size_t n, uint8_t* out, bool crlf) {
    const uint8_t* p = in;
    const uint8_t* const end = in + n;
    uint8_t* o = out;
    while (state.position < prologue_length && p != end)
        o = put_plain(o, static_cast<uint8_t>(*p++ - scramble_key[state.position++]), crlf);
    if (state.escape && p != end) {
        o = put_plain(o, unescape(*p++), crlf);
        state.escape = false;
    }
    if (state.tab && more_to_give(p, end)) {
        *o++ = tab;
        state.tab = false;
    }
    while (p != end) {
        const size_t run = run_of_codes<fused, 0x20, -1>(p, static_cast<size_t>(end - p), o);
        p += run;
        o += run;
        if (p == end) break;
        const uint8_t s = *p++;
        if (s == newline_code) {  // the most common: one a line
            if (crlf) *o++ = text_cr;
            *o++ = newline;
        } else if (const uint8_t v = fused.code[s]) {
            *o++ = v;
        } else if (s == escape_byte) {
            if (p == end) {
                state.escape = true;
                break;
            }
            o = put_plain(o, unescape(*p++), crlf);
        } else if (s == tab_code) {
            if (more_to_give(p, end))
                *o++ = tab;
            else
                state.tab = true;
        } else if (!is_dropped(s)) {
            o = put_plain(o, newline, crlf);
        }
    }
    return static_cast<size_t>(o - out);
}

// Body bytes one at a time, with every state: an open escape, and a 0x0A
// held until a byte that gives something comes.
uint8_t* decode_held(decoder& state, const uint8_t* p, const uint8_t* end, uint8_t* o) {
    for (; p != end; ++p) {
        const uint8_t s = *p;
        if (state.escape) {
            *o++ = unescape(s);
            state.escape = false;
            continue;
        }
        if (is_dropped(s)) continue;
        if (state.tab) {
            *o++ = tab;
            state.tab = false;
        }
        if (s == escape_byte)
            state.escape = true;
        else if (s == tab_code)
            state.tab = true;
        else
            *o++ = detail::values.value[s];
    }
    return o;
}

// Through a step that holds nothing up to the last byte in that gives
// something; from there on, byte by byte, so that a 0x0A with nothing after
// it that gives something is held in state.  Everything before that byte is
// followed by it, so a 0x0A there is a tab, and a 0x0A held from the call
// before is one too.
size_t decode_holding(detail::decode_step along, decoder& state, const uint8_t* in, size_t n,
                      uint8_t* out) {
    const size_t left = prologue_length - state.position;
    const size_t start = n < left ? n : left;  // where the body begins in in
    size_t last = n;
    while (last > start && is_dropped(in[last - 1])) --last;
    const size_t head = last > start ? last - 1 : start;
    uint8_t* o = out;
    if (state.tab && head > 0) {
        *o++ = tab;
        state.tab = false;
    }
    o += along(state, in, head, o);
    return size_t(decode_held(state, in + head, in + n, o) - out);
}

// Along the path of entry e, holding what ends in where e's steps do not.
inline size_t decode_along(const detail::path_entry& e, decoder& state, const uint8_t* in, size_t n,
                           uint8_t* out) {
    if (e.id == path::fused) return e.decode(state, in, n, out);
    return decode_holding(e.decode, state, in, n, out);
}

}  // namespace

namespace detail {

size_t decode_bytewise(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    const size_t done = decode_prologue(state, in, n, out);
    return static_cast<size_t>(decode_body(state, in, done, n, out + done) - out);
}

size_t decode_fused(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return decode_fused_text(state, in, n, out, false);
}

}  // namespace detail

size_t decode_with(path p, decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return decode_along(detail::entry_of(p), state, in, n, out);
}

#ifdef SCHEME_WIDE
namespace {

// Into a text stored with CR LF line ends, where the block paths are there:
// a piece at a time unscrambled on the fastest path, then copied out with a
// CR before each LF, whole blocks with none at once.  A piece gives at most
// one byte more than it holds, and that one is a tab, so the output stays
// within decode_text_room.
size_t decode_crlf(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    constexpr size_t piece = 4096;
    uint8_t text[decode_room(piece)];
    size_t put = 0;
    for (size_t i = 0; i < n;) {
        const size_t k = n - i < piece ? n - i : piece;
        const size_t m = decode(state, in + i, k, text);
        i += k;
        for (size_t j = 0; j < m;) {
            if (m - j >= wide::block) {
                const wide::bytes v = wide::load(text + j);
                if (!wide::any(wide::eq(v, text_lf))) {
                    wide::store(out + put, v);
                    put += wide::block;
                    j += wide::block;
                    continue;
                }
            }
            if (text[j] == text_lf) out[put++] = text_cr;
            out[put++] = text[j++];
        }
    }
    return put;
}

}  // namespace
#endif

size_t decode_text(decoder& state, const uint8_t* in, size_t n, uint8_t* out, text_rules rules) {
#ifdef SCHEME_WIDE
    return rules.crlf ? decode_crlf(state, in, n, out) : decode(state, in, n, out);
#else
    return decode_fused_text(state, in, n, out, rules.crlf);
#endif
}

size_t decode(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return decode_along(detail::fastest(), state, in, n, out);
}

void decode_end(decoder& state) { state = decoder{}; }

}  // namespace scheme
