// The blocks path: 16 bytes of the body at once where none of them needs a
// code of its own, on any vector unit that the compiler's vector extensions
// reach.
#include "body.h"
#include "lanes.h"
#include "paths.h"

#ifdef SCHEME_WIDE
namespace scheme::detail {
namespace {

inline uint8_t* encode_block(const uint8_t* p, uint8_t* o) {
    const bytes v = wide::load(p);
    if (wide::any(escaped_lanes(v))) return nullptr;
    wide::store(o, plain_codes(v));
    return o + block;
}

inline uint8_t* decode_block(const uint8_t* p, uint8_t* o, bool& escape) {
    const bytes v = wide::load(p);
    if (escape || wide::any(wide::eq(v, escape_byte) | dropped_lanes(v))) return nullptr;
    wide::store(o, plain_values(v));
    return o + block;
}

}  // namespace

size_t encode_blocks(encoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return encode_in_blocks<block, encode_block>(state, in, n, out);
}

size_t decode_blocks(decoder& state, const uint8_t* in, size_t n, uint8_t* out) {
    return decode_in_blocks<block, decode_block>(state, in, n, out);
}

}  // namespace scheme::detail
#endif
