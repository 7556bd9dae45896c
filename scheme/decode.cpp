#include "runs.h"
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
        t.kept[i] = !is_dropped(s);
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
        *o = body.value[s];
        o += body.kept[s];
    }
    return o;
}

size_t decode_bytewise(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    const size_t done = decode_prologue(state, in, n, out);
    return static_cast<size_t>(decode_body(state, in, done, n, out + done) - out);
}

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
size_t decode_fused(decoder& state, const uint8_t* in, size_t n, uint8_t* out, bool crlf) {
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
        const size_t run = run_of_codes<fused>(p, static_cast<size_t>(end - p), o);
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

#ifdef SCHEME_WIDE
using namespace wide;

#ifdef SCHEME_SHUFFLES
// For each pattern of kept lanes among eight, the kept lanes in order, and
// how many there are.
struct compactions {
    uint8_t from[256][block];
    uint8_t length[256];
};

constexpr compactions make_compactions() {
    compactions t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned lane = 0; lane < 8; ++lane)
            if (m & (1u << lane)) t.from[m][k++] = static_cast<uint8_t>(lane);
        t.length[m] = static_cast<uint8_t>(k);
        while (k < block) t.from[m][k++] = 0x80;
    }
    return t;
}

constexpr compactions compact = make_compactions();

// Writes the kept lanes of one block.  Stores 8 bytes at o for each half,
// which stays within the 16 bytes that the block's output may take.
SCHEME_SSSE3 inline uint8_t* compact_block(bytes values, bytes kept, uint8_t* o) {
    const unsigned m = lane_bits(kept);
    const bytes lo = shuffle(values, load(compact.from[m & 0xFF]));
    __builtin_memcpy(o, &lo, 8);
    o += compact.length[m & 0xFF];
    const bytes upper =
        pick<8, 9, 10, 11, 12, 13, 14, 15, 8, 9, 10, 11, 12, 13, 14, 15>(values, values);
    const bytes hi = shuffle(upper, load(compact.from[m >> 8]));
    __builtin_memcpy(o, &hi, 8);
    return o + compact.length[m >> 8];
}
#endif

inline bytes plain_values(bytes v) { return (v - 1) | (eq(v, newline_code) & newline); }

template <bool shuffles>
[[gnu::always_inline]] inline size_t decode_blocks(decoder& state, const uint8_t* in, size_t n,
                                                   uint8_t* out) {
    size_t i = decode_prologue(state, in, n, out);
    uint8_t* o = out + i;
    if (state.escape && i < n) {
        *o++ = unescape(in[i++]);
        state.escape = false;
    }
    // Every block starts in a clean state.  Without escapes or dropped bytes
    // a block is every byte - 1, with 0x01 to newline.
    while (n - i >= block) {
        const bytes v = load(in + i);
        const bytes escapes = eq(v, escape_byte);
        const bytes dropped = eq(v, drop_byte) | eq(v, added_cr) | eq(v, added_eof);
        if (!any(escapes | dropped)) {
            store(o, plain_values(v));
            o += block;
            i += block;
            continue;
        }
#ifdef SCHEME_SHUFFLES
        if constexpr (shuffles) {
            // Lanes right after an escape are its operands.  An escape_byte
            // that is itself an operand is rare: left to the byte-wise loop.
            // An escape in the last lane is left for the next block.
            const bytes operands = shift_up(escapes);
            if (!any(escapes & operands)) {
                const bytes values =
                    select(operands, v + static_cast<uint8_t>(escape_lower - 1), plain_values(v));
                o = compact_block(values, ~escapes & ~(dropped & ~operands), o);
                i += block - (in[i + block - 1] == escape_byte);
                continue;
            }
        }
#endif
        o = decode_body(state, in, i, i + block, o);
        i += block;
        if (state.escape) {  // an escape left open in the last lane starts the next block
            state.escape = false;
            --i;
        }
    }
    return static_cast<size_t>(decode_body(state, in, i, n, o) - out);
}

size_t decode_plain_blocks(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return decode_blocks<false>(state, in, n, out);
}

#ifdef SCHEME_SHUFFLES
SCHEME_SSSE3 size_t decode_shuffles(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return decode_blocks<true>(state, in, n, out);
}
#endif
#endif

}  // namespace

namespace {

// The plain bytes of in[0..n) along path p, but for the fused path, which
// holds a 0x0A itself: with nothing held.
size_t decode_along(path p, decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
#ifdef SCHEME_WIDE
#ifdef SCHEME_SHUFFLES
    if (p == path::shuffles) return decode_shuffles(state, in, n, out);
#endif
    if (p == path::blocks) return decode_plain_blocks(state, in, n, out);
#endif
    (void)p;
    return decode_bytewise(state, in, n, out);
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
            *o++ = body.value[s];
    }
    return o;
}

// decode_along up to the last byte in that gives something; from there on,
// byte by byte, so that a 0x0A with nothing after it that gives something is
// held in state.  Everything before that byte is followed by it, so a 0x0A
// there is a tab, and a 0x0A held from the call before is one too.
size_t decode_holding(path p, decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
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
    o += decode_along(p, state, in, head, o);
    return size_t(decode_held(state, in + head, in + n, o) - out);
}

}  // namespace

size_t decode_with(path p, decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    if (p == path::fused) return decode_fused(state, in, n, out, false);
    return decode_holding(p, state, in, n, out);
}

size_t decode_text(decoder& state, const uint8_t* in, size_t n, uint8_t* out, text_rules rules) {
#ifdef SCHEME_WIDE
    if (!rules.crlf) return decode(state, in, n, out);
#endif
    return decode_fused(state, in, n, out, rules.crlf);
}

size_t decode(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return decode_with(fastest_path(), state, in, n, out);
}

void decode_end(decoder& state) { state = decoder{}; }

}  // namespace scheme
