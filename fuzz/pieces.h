// Feeding a codec in pieces whose sizes the fuzzer chooses.  Each piece is
// copied into a buffer of its own exact size, and each output buffer is
// exactly as large as the contract allows, so that the sanitizers see any
// access past either.
#ifndef FUZZ_PIECES_H
#define FUZZ_PIECES_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scheme/scheme.h"

namespace fuzz {

using bytes = std::vector<uint8_t>;

// Splits data into its control bytes (piece sizes) and the stream.
struct split_input {
    uint8_t sizes[3] = {1, 1, 1};
    bytes stream;
};

inline split_input split(const uint8_t* data, size_t size) {
    split_input s;
    size_t i = 0;
    for (; i < 3 && i < size; ++i) s.sizes[i] = data[i];
    s.stream.assign(data + i, data + size);
    return s;
}

// Piece sizes cycle through the three control bytes; 0 stands for a piece
// of 256.
template <class State, class Fn>
bytes in_pieces(const bytes& in, const uint8_t (&sizes)[3], size_t room, Fn fn) {
    State st;
    bytes out;
    size_t i = 0, k = 0;
    while (i < in.size()) {
        size_t n = sizes[k++ % 3];
        if (n == 0) n = 256;
        if (n > in.size() - i) n = in.size() - i;
        const bytes piece(in.begin() + long(i), in.begin() + long(i + n));
        bytes o(room * n);
        const size_t m = fn(st, piece.data(), n, o.data());
        if (m > o.size()) std::abort();
        out.insert(out.end(), o.begin(), o.begin() + long(m));
        i += n;
    }
    return out;
}

inline bytes encode_pieces(scheme::path p, const bytes& in, const uint8_t (&sizes)[3]) {
    return in_pieces<scheme::encoder>(
        in, sizes, 2, [p](scheme::encoder& st, const uint8_t* b, size_t n, uint8_t* o) {
            return scheme::encode_with(p, st, b, n, o);
        });
}

inline bytes decode_pieces(scheme::path p, const bytes& in, const uint8_t (&sizes)[3]) {
    return in_pieces<scheme::decoder>(
        in, sizes, 1, [p](scheme::decoder& st, const uint8_t* b, size_t n, uint8_t* o) {
            return scheme::decode_with(p, st, b, n, o);
        });
}

// The whole stream in one buffer, scrambled (enc) or unscrambled.
inline bytes whole(scheme::path p, const bytes& in, bool enc) {
    if (enc) {
        scheme::encoder st;
        bytes o(2 * in.size());
        o.resize(scheme::encode_with(p, st, in.data(), in.size(), o.data()));
        return o;
    }
    scheme::decoder st;
    bytes o(in.size());
    o.resize(scheme::decode_with(p, st, in.data(), in.size(), o.data()));
    return o;
}

inline const scheme::path all_paths[] = {scheme::path::bytewise, scheme::path::blocks,
                                         scheme::path::shuffles};

}  // namespace fuzz

#endif
