// What the tests and fuzz targets share: the codec over whole streams and
// in pieces, and the DOS text-mode rules as they are stated, one byte at a
// time.  Streams are std::string or std::vector<uint8_t>, whichever reads
// better where they are used.  Each piece, and each output buffer, is
// exactly as large as the contract allows, so that a sanitizer sees any
// access past either.
#ifndef TESTS_SUPPORT_H
#define TESTS_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "scheme/scheme.h"

namespace support {

using bytes = std::vector<uint8_t>;

inline const scheme::path all_paths[] = {scheme::path::bytewise, scheme::path::fused,
                                         scheme::path::blocks,   scheme::path::shuffles,
                                         scheme::path::avx2,     scheme::path::avx512};

inline const char* path_name(scheme::path p) {
    switch (p) {
        case scheme::path::bytewise:
            return "bytewise";
        case scheme::path::fused:
            return "fused";
        case scheme::path::blocks:
            return "blocks";
        case scheme::path::shuffles:
            return "shuffles";
        case scheme::path::avx2:
            return "avx2";
        case scheme::path::avx512:
            return "avx512";
    }
    return "?";
}

template <class B>
const uint8_t* data_of(const B& b) {
    return reinterpret_cast<const uint8_t*>(b.data());
}

template <class B>
uint8_t* data_of(B& b) {
    return reinterpret_cast<uint8_t*>(b.data());
}

// Feeds in to a codec call in pieces: sizes[0] first, then the rest of
// sizes in turn, over and over (sizes[0] alone if there is no other).  A
// size of 0 stands for 256.  room(n) is the output allowed for n input
// bytes; end(state, out) is the codec's end-of-input step, given room for
// end_room bytes.
template <class State, class B, class Fn, class Room, class End>
B in_pieces(const B& in, const std::vector<size_t>& sizes, Room room, Fn fn, size_t end_room,
            End end) {
    State st;
    B out;
    size_t i = 0;
    for (size_t k = 0; i < in.size(); ++k) {
        size_t n = k == 0 || sizes.size() == 1 ? sizes[0] : sizes[1 + (k - 1) % (sizes.size() - 1)];
        if (n == 0) n = 256;
        if (n > in.size() - i) n = in.size() - i;
        const B piece(in.begin() + long(i), in.begin() + long(i + n));
        B o(room(n), 0);
        const size_t m = fn(st, data_of(piece), n, data_of(o));
        if (m > o.size()) std::abort();
        out.insert(out.end(), o.begin(), o.begin() + long(m));
        i += n;
    }
    B o(end_room, 0);
    const size_t m = end(st, data_of(o));
    if (m > o.size()) std::abort();
    out.insert(out.end(), o.begin(), o.begin() + long(m));
    return out;
}

inline size_t encode_end(scheme::encoder& st, uint8_t* o) { return scheme::encode_end(st, o); }

inline size_t decode_end(scheme::decoder& st, uint8_t*) {
    scheme::decode_end(st);
    return 0;
}

template <class B>
B encode_pieces(scheme::path p, const B& in, const std::vector<size_t>& sizes) {
    return in_pieces<scheme::encoder>(
        in, sizes, scheme::encode_room,
        [p](scheme::encoder& st, const uint8_t* b, size_t n, uint8_t* o) {
            return scheme::encode_with(p, st, b, n, o);
        },
        scheme::encode_end_room, encode_end);
}

template <class B>
B decode_pieces(scheme::path p, const B& in, const std::vector<size_t>& sizes) {
    return in_pieces<scheme::decoder>(
        in, sizes, scheme::decode_room,
        [p](scheme::decoder& st, const uint8_t* b, size_t n, uint8_t* o) {
            return scheme::decode_with(p, st, b, n, o);
        },
        0, decode_end);
}

// The whole stream in one call, along a path, or the fastest one.
template <class B>
B encode(scheme::path p, const B& in) {
    return encode_pieces(p, in, {in.size()});
}

template <class B>
B decode(scheme::path p, const B& in) {
    return decode_pieces(p, in, {in.size()});
}

template <class B>
B encode(const B& in) {
    return encode(scheme::fastest_path(), in);
}

template <class B>
B decode(const B& in) {
    return decode(scheme::fastest_path(), in);
}

// Plain text under text rules, in pieces as above: encode_text, with the
// end of the text where a ^Z was met, and decode_text.
template <class B>
B encode_text_pieces(const B& in, const std::vector<size_t>& sizes, scheme::text_rules rules) {
    bool ended = false;
    return in_pieces<scheme::encoder>(
        in, sizes, scheme::encode_room,
        [&](scheme::encoder& st, const uint8_t* b, size_t n, uint8_t* o) {
            return ended ? 0 : scheme::encode_text(st, b, n, o, rules, ended);
        },
        scheme::encode_end_room, encode_end);
}

template <class B>
B decode_text_pieces(const B& in, const std::vector<size_t>& sizes, scheme::text_rules rules) {
    return in_pieces<scheme::decoder>(
        in, sizes, scheme::decode_text_room,
        [&](scheme::decoder& st, const uint8_t* b, size_t n, uint8_t* o) {
            return scheme::decode_text(st, b, n, o, rules);
        },
        0, decode_end);
}

// DOS text mode as it is stated: reading a file drops every CR and ends at
// the first 0x1A; writing one puts a CR before every LF.
template <class B>
B from_file(const B& in) {
    B out;
    for (auto c : in) {
        if (uint8_t(c) == 0x1A) break;
        if (uint8_t(c) != 0x0D) out.push_back(c);
    }
    return out;
}

template <class B>
B to_file(const B& in) {
    B out;
    for (auto c : in) {
        if (uint8_t(c) == 0x0A) out.push_back(decltype(c)(0x0D));
        out.push_back(c);
    }
    return out;
}

}  // namespace support

#endif
