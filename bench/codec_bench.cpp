// In-process speed of each path of encode and decode, on blocks of the
// size the Linux programs read: MB/s of input, median of several runs.  Then
// libscramble's calls against the internal ones they stand on, one-shot on
// the whole input and streaming in 256 KiB pieces, timed in turn in the
// same rounds, with the ratio of their medians.  Judges nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "lib/scramble.h"
#include "platform/host/std_streams.h"
#include "scheme/scheme.h"
#include "tests/support.h"

namespace {

using bytes = std::vector<uint8_t>;
// The input of one timed call, so state passes from block to block as it would in a stream. The
// last call of a run takes what is left, which may be shorter.
constexpr size_t block = platform::posix_system::block;

// room: the output that a block may take.
template <class State, class Fn>
double mbps(const bytes& in, size_t room, Fn fn) {
    // One buffer serves every block, each overwriting the one before, so room need only cover a
    // single block however long in is.
    bytes out(room);
    std::vector<double> runs;
    for (int r = 0; r < 9; ++r) {
        // A fresh state for each run, made before the clock starts. The start of a text is coded
        // differently from its body, so a state carried over would make later runs do other work
        // than the first.
        State st;
        const auto start = std::chrono::steady_clock::now();
        size_t sink = 0;
        for (size_t i = 0; i < in.size(); i += block)
            sink += fn(st, in.data() + i, std::min(block, in.size() - i), out.data());
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
        // Gives the byte counts a visible use, so that the compiler cannot treat the timed work as
        // dead. The line is printed only if a run produced nothing.
        if (sink == 0) std::puts("");
        runs.push_back(double(in.size()) / 1e6 / t.count());
    }
    std::sort(runs.begin(), runs.end());
    // With nine sorted runs this is index 4, the middle one, so a few runs slowed by other work on
    // the machine do not move the result.
    return runs[runs.size() / 2];
}

// MB/s of in through each of two fns, timed in turn in each of 21 rounds,
// in the order AB, then BA: their medians, and the median of the ratios of
// B to A within a round, which a machine that slows down for a while
// disturbs less.
template <class Fn>
std::vector<double> side_by_side(const bytes& in, size_t room, const std::vector<Fn>& fns) {
    // Shared by both functions and filled with zeros before the first round, so neither is charged
    // for touching its memory first. room must therefore suit whichever of the two needs more.
    bytes out(room);
    std::vector<double> runs[2], ratios;
    for (int r = 0; r < 21; ++r) {
        double mbps_of[2];
        for (int k = 0; k < 2; ++k) {
            // Even rounds give f = 0, 1 and odd rounds 1, 0, so neither function always runs
            // second, on caches the other has just warmed. Results are stored under f, not k,
            // which keeps them with their function in either order.
            const int f = r % 2 ? 1 - k : k;
            const auto start = std::chrono::steady_clock::now();
            const size_t sink = fns[size_t(f)](in, out.data());
            const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
            if (sink == 0) std::puts("");
            mbps_of[f] = double(in.size()) / 1e6 / t.count();
            runs[f].push_back(mbps_of[f]);
        }
        // Taken while both speeds of this round are at hand: the sorting below loses which runs
        // belonged together. The median of these can differ from the quotient of the two medians.
        ratios.push_back(mbps_of[1] / mbps_of[0]);
    }
    std::vector<double> medians;
    // The order here is the order of the result: the first function's median, the second's, then
    // the ratio's. main reads them by index.
    for (auto* r : {&runs[0], &runs[1], &ratios}) {
        std::sort(r->begin(), r->end());
        medians.push_back((*r)[r->size() / 2]);
    }
    return medians;
}

using coder = size_t (*)(const bytes&, uint8_t*);
// An input of 64 MiB makes 256 such pieces, so the cost of a call is spread thin over the bytes it
// codes.
constexpr size_t piece = 256 * 1024;

// Each piece is written at the start of out, over the last one; only the total length is kept. The
// end call counts too, since the encoder may still hold a byte.
size_t internal_encode_pieces(const bytes& in, uint8_t* out) {
    scheme::encoder st;
    size_t sink = 0;
    for (size_t i = 0; i < in.size(); i += piece)
        sink += scheme::encode(st, in.data() + i, std::min(piece, in.size() - i), out);
    return sink + scheme::encode_end(st, out);
}

// The same loop as its internal twin, so that a difference in speed comes from the library's
// layer. The state is a plain C struct with no constructor, so init must come before the first
// call.
size_t library_encode_pieces(const bytes& in, uint8_t* out) {
    scramble_encoder st;
    scramble_encoder_init(&st, 0);
    size_t sink = 0;
    for (size_t i = 0; i < in.size(); i += piece)
        sink += scramble_encode(&st, in.data() + i, std::min(piece, in.size() - i), out);
    return sink + scramble_encode_end(&st, out);
}

size_t internal_decode_pieces(const bytes& in, uint8_t* out) {
    scheme::decoder st;
    size_t sink = 0;
    for (size_t i = 0; i < in.size(); i += piece)
        sink += scheme::decode(st, in.data() + i, std::min(piece, in.size() - i), out);
    scheme::decode_end(st);
    return sink;
}

size_t library_decode_pieces(const bytes& in, uint8_t* out) {
    scramble_decoder st;
    scramble_decoder_init(&st, 0);
    size_t sink = 0;
    for (size_t i = 0; i < in.size(); i += piece)
        sink += scramble_decode(&st, in.data() + i, std::min(piece, in.size() - i), out);
    return sink + scramble_decode_end(&st, out);
}

// Here the output stays whole: the end call writes just after the n bytes already there, not over
// them.
size_t internal_encode_whole(const bytes& in, uint8_t* out) {
    scheme::encoder st;
    const size_t n = scheme::encode(st, in.data(), in.size(), out);
    return n + scheme::encode_end(st, out + n);
}

size_t library_encode_whole(const bytes& in, uint8_t* out) {
    return scramble_encode_buffer(in.data(), in.size(), out, 0);
}

size_t internal_decode_whole(const bytes& in, uint8_t* out) {
    scheme::decoder st;
    const size_t n = scheme::decode(st, in.data(), in.size(), out);
    scheme::decode_end(st);
    return n;
}

size_t library_decode_whole(const bytes& in, uint8_t* out) {
    return scramble_decode_buffer(in.data(), in.size(), out, 0);
}

}  // namespace

int main() {
    const size_t size = 64 << 20;
    bytes text(size), random(size);
    // A fixed seed, and a generator whose sequence the standard defines, give the same input on
    // every run and machine.
    std::mt19937 rng(1);
    const char words[] = "the quick brown fox jumps over the lazy dog. ";
    for (size_t i = 0; i < size; ++i) {
        // Lines of 70 characters and a newline, each character drawn singly from the 45 in words;
        // the - 1 leaves out the closing NUL. The result has the letter mix of text but no real
        // words.
        text[i] = (i % 71 == 70) ? '\n' : uint8_t(words[rng() % (sizeof words - 1)]);
        random[i] = uint8_t(rng());
    }
    const bytes text_s = support::encode(text), random_s = support::encode(random);

    std::printf("%-10s %14s %14s %14s %14s\n", "path", "encode text", "decode text",
                "encode random", "decode random");
    for (auto p : support::all_paths) {
        // A path this machine cannot run gets no row, so the table may be shorter than the list of
        // paths.
        if (!scheme::have_path(p)) continue;
        auto enc = [p](scheme::encoder& st, const uint8_t* in, size_t n, uint8_t* out) {
            return scheme::encode_with(p, st, in, n, out);
        };
        auto dec = [p](scheme::decoder& st, const uint8_t* in, size_t n, uint8_t* out) {
            return scheme::decode_with(p, st, in, n, out);
        };
        const size_t to = scheme::encode_room(block), from = scheme::decode_room(block);
        std::printf("%-10s %9.0f MB/s %9.0f MB/s %9.0f MB/s %9.0f MB/s\n", support::path_name(p),
                    mbps<scheme::encoder>(text, to, enc), mbps<scheme::decoder>(text_s, from, dec),
                    mbps<scheme::encoder>(random, to, enc),
                    mbps<scheme::decoder>(random_s, from, dec));
    }

    // The library against the internal calls, each pair in the same rounds.
    std::printf("\n%-24s %14s %14s %14s %14s\n", "libscramble", "encode text", "decode text",
                "encode random", "decode random");
    struct pair {
        const char* what;
        coder internal_encode, library_encode, internal_decode, library_decode;
    };
    const pair pairs[] = {
        {"256 KiB pieces", internal_encode_pieces, library_encode_pieces, internal_decode_pieces,
         library_decode_pieces},
        {"one-shot", internal_encode_whole, library_encode_whole, internal_decode_whole,
         library_decode_whole},
    };
    for (const auto& p : pairs) {
        // In the order of the printed columns, plain and scrambled by turns: an even c is encoded
        // and an odd c decoded.
        const bytes* inputs[] = {&text, &text_s, &random, &random_s};
        double internal[4], library[4], ratio[4];
        for (int c = 0; c < 4; ++c) {
            const bool enc = c % 2 == 0;
            const size_t n = inputs[c]->size();
            const size_t room = enc ? scramble_encode_room(n) : scramble_decode_room(n);
            // The template argument is spelled out because it cannot be deduced from a braced
            // list. The internal function goes first, which makes the ratio library over internal:
            // above 1 the library was faster.
            const auto m = side_by_side<coder>(*inputs[c], room,
                                               {enc ? p.internal_encode : p.internal_decode,
                                                enc ? p.library_encode : p.library_decode});
            internal[c] = m[0];
            library[c] = m[1];
            ratio[c] = m[2];
        }
        std::printf("%-24s %9.0f MB/s %9.0f MB/s %9.0f MB/s %9.0f MB/s\n",
                    (std::string("internal ") + p.what).c_str(), internal[0], internal[1],
                    internal[2], internal[3]);
        std::printf("%-24s %9.0f MB/s %9.0f MB/s %9.0f MB/s %9.0f MB/s\n",
                    (std::string("library ") + p.what).c_str(), library[0], library[1], library[2],
                    library[3]);
        std::printf("%-24s %14.3f %14.3f %14.3f %14.3f\n", "  library/internal", ratio[0], ratio[1],
                    ratio[2], ratio[3]);
    }
}
