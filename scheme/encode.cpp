#include "runs.h"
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

size_t encode_bytewise(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    const size_t done = encode_prologue(state, in, n, out);
    return static_cast<size_t>(encode_body(in + done, n - done, out + done) - out);
}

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
size_t encode_fused(encoder& state, const uint8_t* in, size_t n, uint8_t* out, bool crlf,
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

#ifdef SCHEME_WIDE
using namespace wide;

// The lanes of a block that are escaped, and the code of every lane as if
// none were: + 1, newline to 0x01.
inline bytes escaped_lanes(bytes v) {
    return ge(v, escape_low) | eq(v, escaped_nul) | eq(v, escaped_form_feed) | eq(v, escaped_eof);
}

inline bytes plain_codes(bytes v) {
    return (v + 1) ^ (eq(v, newline) & static_cast<uint8_t>((newline + 1) ^ newline_code));
}

// Each block path is a step: it writes the codes of the block at p to o and
// returns their end, or nullptr where it leaves the block to the byte-wise
// loop.
inline uint8_t* step_blocks(const uint8_t* p, uint8_t* o) {
    const bytes v = load(p);
    if (any(escaped_lanes(v))) return nullptr;
    store(o, plain_codes(v));
    return o + block;
}

#ifdef SCHEME_SHUFFLES
// For each pattern of escaped lanes among eight, where each output byte comes
// from in the interleaved pairs (escape_byte, code) of those lanes, and how
// many bytes there are.
struct expansions {
    uint8_t from[256][block];
    uint8_t length[256];
};

constexpr expansions make_expansions() {
    expansions t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if (m & (1u << lane)) t.from[m][k++] = static_cast<uint8_t>(2 * lane);
            t.from[m][k++] = static_cast<uint8_t>(2 * lane + 1);
        }
        t.length[m] = static_cast<uint8_t>(k);
        while (k < block) t.from[m][k++] = 0x80;  // a zero byte, never kept
    }
    return t;
}

constexpr expansions expand = make_expansions();

// Writes the codes of one block, escape_byte before each lane of `escaped`.
// Stores 32 bytes at o whatever the block's length.
SCHEME_SSSE3 inline uint8_t* expand_block(bytes codes, bytes escaped, uint8_t* o) {
    const unsigned m = lane_bits(escaped);
    const bytes esc = splat(escape_byte);
    const bytes lo = pick<0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23>(esc, codes);
    const bytes hi = pick<8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31>(esc, codes);
    store(o, shuffle(lo, load(expand.from[m & 0xFF])));
    o += expand.length[m & 0xFF];
    store(o, shuffle(hi, load(expand.from[m >> 8])));
    return o + expand.length[m >> 8];
}

SCHEME_SSSE3 inline uint8_t* step_shuffles(const uint8_t* p, uint8_t* o) {
    const bytes v = load(p);
    const bytes escaped = escaped_lanes(v);
    const bytes codes = plain_codes(v);
    if (!any(escaped)) {
        store(o, codes);
        return o + block;
    }
    const bytes operands = v - static_cast<uint8_t>(escape_lower - 1);
    return expand_block(select(escaped, operands, codes), escaped, o);
}

#ifdef SCHEME_AVX2_PATH
SCHEME_AVX2 inline wide_bytes escaped_lanes(wide_bytes v) {
    return ge(v, escape_low) | eq(v, escaped_nul) | eq(v, escaped_form_feed) | eq(v, escaped_eof);
}

SCHEME_AVX2 inline wide_bytes plain_codes(wide_bytes v) {
    return (v + 1) ^ (eq(v, newline) & static_cast<uint8_t>((newline + 1) ^ newline_code));
}

// The expansions of patterns a and b, in the low and the high half.
SCHEME_AVX2 inline __m256i expansions_of(unsigned a, unsigned b) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)expand.from[a])),
        _mm_loadu_si128((const __m128i*)expand.from[b]), 1);
}

// The same for a block of 32.  The byte shuffles work in each half of 16 on
// its own, so the pairs of lanes 0-7 and 16-23 are expanded in one shuffle
// and those of 8-15 and 24-31 in another.  Stores 64 bytes at o.
SCHEME_AVX2 inline uint8_t* expand_block(wide_bytes codes, wide_bytes escaped, uint8_t* o) {
    const unsigned m = lane_bits(escaped);
    const __m256i esc = _mm256_set1_epi8(static_cast<char>(escape_byte));
    const __m256i lo = _mm256_unpacklo_epi8(esc, (__m256i)codes);
    const __m256i hi = _mm256_unpackhi_epi8(esc, (__m256i)codes);
    const unsigned m0 = m & 0xFF, m1 = (m >> 8) & 0xFF, m2 = (m >> 16) & 0xFF, m3 = m >> 24;
    const __m256i x = _mm256_shuffle_epi8(lo, expansions_of(m0, m2));
    const __m256i y = _mm256_shuffle_epi8(hi, expansions_of(m1, m3));
    _mm_storeu_si128((__m128i*)o, _mm256_castsi256_si128(x));
    o += expand.length[m0];
    _mm_storeu_si128((__m128i*)o, _mm256_castsi256_si128(y));
    o += expand.length[m1];
    _mm_storeu_si128((__m128i*)o, _mm256_extracti128_si256(x, 1));
    o += expand.length[m2];
    _mm_storeu_si128((__m128i*)o, _mm256_extracti128_si256(y, 1));
    return o + expand.length[m3];
}

SCHEME_AVX2 inline uint8_t* step_avx2(const uint8_t* p, uint8_t* o) {
    const wide_bytes v = load_wide(p);
    const wide_bytes escaped = escaped_lanes(v);
    const wide_bytes codes = plain_codes(v);
    if (!any(escaped)) {
        store(o, codes);
        return o + wide_block;
    }
    const wide_bytes operands = v - static_cast<uint8_t>(escape_lower - 1);
    return expand_block(select(escaped, operands, codes), escaped, o);
}
#endif
#endif

// The body in blocks of width bytes, each through step.  Each block's output
// fits in twice its input, so the stores stay in out.
template <size_t width, uint8_t* (*step)(const uint8_t*, uint8_t*)>
[[gnu::always_inline]] inline size_t encode_blocks(encoder& state, const uint8_t* in, size_t n,
                                                   uint8_t* out) {
    size_t i = encode_prologue(state, in, n, out);
    uint8_t* o = out + i;
    for (; n - i >= width; i += width) {
        uint8_t* const end = step(in + i, o);
        o = end ? end : encode_body(in + i, width, o);
    }
    return static_cast<size_t>(encode_body(in + i, n - i, o) - out);
}

size_t encode_plain_blocks(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return encode_blocks<block, step_blocks>(state, in, n, out);
}

#ifdef SCHEME_SHUFFLES
SCHEME_SSSE3 size_t encode_shuffles(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return encode_blocks<block, step_shuffles>(state, in, n, out);
}

#ifdef SCHEME_AVX2_PATH
SCHEME_AVX2 size_t encode_avx2(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return encode_blocks<wide_block, step_avx2>(state, in, n, out);
}
#endif
#endif
#endif

}  // namespace

bool have_path(path p) {
    switch (p) {
        case path::bytewise:
        case path::fused:
            return true;
        case path::blocks:
#ifdef SCHEME_WIDE
            return true;
#else
            return false;
#endif
        case path::shuffles:
#ifdef SCHEME_SHUFFLES
            return have_shuffles();
#else
            return false;
#endif
        case path::avx2:
#ifdef SCHEME_AVX2_PATH
            return have_avx2();
#else
            return false;
#endif
    }
    return false;
}

path fastest_path() {
    if (have_path(path::avx2)) return path::avx2;
    if (have_path(path::shuffles)) return path::shuffles;
    if (have_path(path::blocks)) return path::blocks;
    return path::fused;
}

namespace {

// The codes of in[0..n) along path p, but for the fused path, which holds a
// tab itself: with nothing held.
size_t encode_along(path p, encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
#ifdef SCHEME_WIDE
#ifdef SCHEME_AVX2_PATH
    if (p == path::avx2) return encode_avx2(state, in, n, out);
#endif
#ifdef SCHEME_SHUFFLES
    if (p == path::shuffles) return encode_shuffles(state, in, n, out);
#endif
    if (p == path::blocks) return encode_plain_blocks(state, in, n, out);
#endif
    (void)p;
    return encode_bytewise(state, in, n, out);
}

// encode_along, with a body tab that ends in held in state: the next byte
// writes it as a code, and encode_end as an escape.
size_t encode_holding(path p, encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    if (n == 0) return 0;
    uint8_t* o = out;
    if (state.tab) {
        *o++ = tab_code;
        state.tab = false;
    }
    if (in[n - 1] != tab) return size_t(o - out) + encode_along(p, state, in, n, o);
    o += encode_along(p, state, in, n - 1, o);
    if (state.position == prologue_length) {
        state.tab = true;
        return size_t(o - out);
    }
    return size_t(o - out) + encode_along(p, state, in + n - 1, 1, o);
}

}  // namespace

size_t encode_with(path p, encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    if (p == path::fused) {
        bool ended = false;
        return encode_fused(state, in, n, out, false, ended);
    }
    return encode_holding(p, state, in, n, out);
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
    return encode_fused(state, in, n, out, rules.crlf, ended);
#endif
}

size_t encode(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return encode_with(fastest_path(), state, in, n, out);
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
