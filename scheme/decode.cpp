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

#ifdef SCHEME_WIDE
using namespace wide;

// The lanes of a block that give nothing, and the byte every lane gives if
// it is no escape and no operand: - 1, with 0x01 to newline.
inline bytes dropped_lanes(bytes v) {
    return eq(v, drop_byte) | eq(v, added_cr) | eq(v, added_eof);
}

inline bytes plain_values(bytes v) { return (v - 1) | (eq(v, newline_code) & newline); }

// Each block path is a step: it writes the plain bytes of the block at p to
// o and returns their end, or nullptr where it leaves the block to the
// byte-wise loop.  escape says whether an escape before the block is open,
// so that its first lane is the operand, and the step sets it to whether
// the block's last lane leaves one open, as decode_body does.  So each
// block starts where the last ended, whatever it held, and the loop does
// not wait on the block's bytes to know where the next one is.
inline uint8_t* step_blocks(const uint8_t* p, uint8_t* o, bool& escape) {
    const bytes v = load(p);
    if (escape || any(eq(v, escape_byte) | dropped_lanes(v))) return nullptr;
    store(o, plain_values(v));
    return o + block;
}

#ifdef SCHEME_SHUFFLES
// For each pattern of kept lanes among eight, the kept lanes in order, as
// lanes of the first eight and of the next eight, and how many there are.
struct compactions {
    uint8_t from[256][8];
    uint8_t from_next[256][8];
    uint8_t length[256];
};

constexpr compactions make_compactions() {
    compactions t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if (m & (1u << lane)) {
                t.from[m][k] = static_cast<uint8_t>(lane);
                t.from_next[m][k++] = static_cast<uint8_t>(8 + lane);
            }
        }
        t.length[m] = static_cast<uint8_t>(k);
        for (; k < 8; ++k) t.from[m][k] = t.from_next[m][k] = 0x80;
    }
    return t;
}

constexpr compactions compact = make_compactions();

typedef uint64_t halves __attribute__((vector_size(block)));

// The shuffle that gathers the kept lanes a of the first eight lanes into
// the low eight bytes, and the kept lanes b of the next eight into the high
// eight.
inline bytes gather_index(unsigned a, unsigned b) {
    uint64_t lo, hi;
    __builtin_memcpy(&lo, compact.from[a], 8);
    __builtin_memcpy(&hi, compact.from_next[b], 8);
    return (bytes)halves{lo, hi};
}

// The special body bytes, escape_byte and the three that give nothing, each
// have a low nibble of their own, so one byte shuffle by the low nibble
// finds them all: it maps each nibble to the special byte with it, or to a
// byte with another nibble, which no lane can equal.
struct specials {
    uint8_t by_nibble[block];
};

constexpr specials make_specials() {
    specials t{};
    for (unsigned n = 0; n < block; ++n) t.by_nibble[n] = static_cast<uint8_t>(n ^ 1);
    const uint8_t special_bytes[] = {escape_byte, drop_byte, added_cr, added_eof};
    for (uint8_t s : special_bytes) t.by_nibble[s & 0x0F] = s;
    return t;
}

constexpr specials special = make_specials();

// Each special byte kept its place: no two share a nibble.
static_assert(special.by_nibble[escape_byte & 0x0F] == escape_byte &&
              special.by_nibble[drop_byte & 0x0F] == drop_byte &&
              special.by_nibble[added_cr & 0x0F] == added_cr &&
              special.by_nibble[added_eof & 0x0F] == added_eof);

// The operands of the escapes, one bit a lane: the lanes right after them,
// and the first where an escape before the block is open.
inline unsigned operand_lanes(unsigned escapes, bool escape) { return escapes << 1 | escape; }

// Writes the kept lanes m of one block.  Stores 8 bytes at o for each eight
// lanes, which stays within the 16 bytes that the block's output may take.
SCHEME_SSSE3 inline uint8_t* compact_block(bytes values, unsigned m, uint8_t* o) {
    const unsigned m0 = m & 0xFF, m1 = (m >> 8) & 0xFF;
    const bytes c = shuffle(values, gather_index(m0, m1));
    __builtin_memcpy(o, &c, 8);
    o += compact.length[m0];
    __builtin_memcpy(o, reinterpret_cast<const uint8_t*>(&c) + 8, 8);
    return o + compact.length[m1];
}

// The lanes that give something are those that are not special, and the
// operands.  An escape_byte that is itself an operand is rare: left to the
// byte-wise loop.
SCHEME_SSSE3 inline uint8_t* step_shuffles(const uint8_t* p, uint8_t* o, bool& escape) {
    const bytes v = load(p);
    const bytes escapes = eq(v, escape_byte);
    const unsigned e = lane_bits(escapes);
    const unsigned s = lane_bits((bytes)(shuffle(load(special.by_nibble), v & 0x0F) == v));
    if ((s | unsigned(escape)) == 0) {
        store(o, plain_values(v));
        return o + block;
    }
    const unsigned operands = operand_lanes(e, escape);
    if (e & operands) return nullptr;
    const bytes values = select(shift_up(escapes, escape),
                                v + static_cast<uint8_t>(escape_lower - 1), plain_values(v));
    escape = e >> (block - 1);
    return compact_block(values, ~s | operands, o);
}

#ifdef SCHEME_AVX2_PATH
// The same in blocks of 32.
SCHEME_AVX2 inline wide_bytes plain_values(wide_bytes v) {
    return (v - 1) | (eq(v, newline_code) & newline);
}

// The byte shuffle works in each half of 16 on its own: each eight lanes
// are gathered at the start of their eight, and stored 8 bytes at a time.
// The lengths are counted, not looked up: four loads fewer in a block, and
// about a tenth faster on random bytes.
SCHEME_AVX2 inline uint8_t* compact_block(wide_bytes values, unsigned m, uint8_t* o) {
    const unsigned m0 = m & 0xFF, m1 = (m >> 8) & 0xFF, m2 = (m >> 16) & 0xFF, m3 = m >> 24;
    const __m256i index = _mm256_inserti128_si256(
        _mm256_castsi128_si256((__m128i)gather_index(m0, m1)), (__m128i)gather_index(m2, m3), 1);
    const __m256i c = _mm256_shuffle_epi8((__m256i)values, index);
    const __m128i lo = _mm256_castsi256_si128(c), hi = _mm256_extracti128_si256(c, 1);
    _mm_storel_epi64((__m128i*)o, lo);
    o += __builtin_popcount(m0);
    _mm_storeh_pd((double*)o, _mm_castsi128_pd(lo));
    o += __builtin_popcount(m1);
    _mm_storel_epi64((__m128i*)o, hi);
    o += __builtin_popcount(m2);
    _mm_storeh_pd((double*)o, _mm_castsi128_pd(hi));
    return o + __builtin_popcount(m3);
}

SCHEME_AVX2 inline uint8_t* step_avx2(const uint8_t* p, uint8_t* o, bool& escape) {
    const wide_bytes v = load_wide(p);
    const wide_bytes escapes = eq(v, escape_byte);
    const unsigned e = lane_bits(escapes);
    const __m256i by_nibble =
        _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)special.by_nibble));
    const auto specials = (wide_bytes)_mm256_shuffle_epi8(by_nibble, (__m256i)(v & 0x0F));
    const unsigned s = lane_bits((wide_bytes)(specials == v));
    if ((s | unsigned(escape)) == 0) {
        store(o, plain_values(v));
        return o + wide_block;
    }
    const unsigned operands = operand_lanes(e, escape);
    if (e & operands) return nullptr;
    const wide_bytes values = (wide_bytes)_mm256_blendv_epi8(
        (__m256i)plain_values(v), (__m256i)(v + static_cast<uint8_t>(escape_lower - 1)),
        (__m256i)shift_up(escapes, escape));
    escape = e >> (wide_block - 1);
    return compact_block(values, ~s | operands, o);
}
#endif
#endif

// The body in blocks of width bytes, each through step.
template <size_t width, uint8_t* (*step)(const uint8_t*, uint8_t*, bool&)>
[[gnu::always_inline]] inline size_t decode_blocks(decoder& state, const uint8_t* in, size_t n,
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

size_t decode_plain_blocks(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return decode_blocks<block, step_blocks>(state, in, n, out);
}

#ifdef SCHEME_SHUFFLES
SCHEME_SSSE3 size_t decode_shuffles(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return decode_blocks<block, step_shuffles>(state, in, n, out);
}

#ifdef SCHEME_AVX2_PATH
SCHEME_AVX2 size_t decode_avx2(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return decode_blocks<wide_block, step_avx2>(state, in, n, out);
}
#endif
#endif
#endif

}  // namespace

namespace {

// The plain bytes of in[0..n) along path p, but for the fused path, which
// holds a 0x0A itself: with nothing held.
size_t decode_along(path p, decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
#ifdef SCHEME_WIDE
#ifdef SCHEME_AVX2_PATH
    if (p == path::avx2) return decode_avx2(state, in, n, out);
#endif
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
    return decode_fused(state, in, n, out, rules.crlf);
#endif
}

size_t decode(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return decode_with(fastest_path(), state, in, n, out);
}

void decode_end(decoder& state) { state = decoder{}; }

}  // namespace scheme
