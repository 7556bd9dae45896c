// In-process speed of each path of encode and decode, on 128 KiB blocks as
// the programs use them: MB/s of input, median of several runs.  Judges
// nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "scheme/scheme.h"

namespace {

using bytes = std::vector<uint8_t>;
constexpr size_t block = 128 * 1024;

template <class State, class Fn>
double mbps(const bytes& in, size_t room, Fn fn) {
    bytes out(room * block + 1);  // and a byte held back from the block before
    std::vector<double> runs;
    for (int r = 0; r < 9; ++r) {
        State st;
        const auto start = std::chrono::steady_clock::now();
        size_t sink = 0;
        for (size_t i = 0; i < in.size(); i += block)
            sink += fn(st, in.data() + i, std::min(block, in.size() - i), out.data());
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
        if (sink == 0) std::puts("");
        runs.push_back(double(in.size()) / 1e6 / t.count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

}  // namespace

int main() {
    const size_t size = 64 << 20;
    bytes text(size), random(size);
    std::mt19937 rng(1);
    const char words[] = "the quick brown fox jumps over the lazy dog. ";
    for (size_t i = 0; i < size; ++i) {
        text[i] = (i % 71 == 70) ? '\n' : uint8_t(words[rng() % (sizeof words - 1)]);
        random[i] = uint8_t(rng());
    }
    auto scrambled = [](const bytes& p) {
        scheme::encoder st;
        bytes s(scheme::encode_room(p.size()) + scheme::encode_end_room);
        size_t n = scheme::encode(st, p.data(), p.size(), s.data());
        n += scheme::encode_end(st, s.data() + n);
        s.resize(n);
        return s;
    };
    const bytes text_s = scrambled(text), random_s = scrambled(random);

    std::printf("%-10s %14s %14s %14s %14s\n", "path", "encode text", "decode text",
                "encode random", "decode random");
    const char* names[] = {"bytewise", "fused", "blocks", "shuffles", "avx2"};
    for (auto p : {scheme::path::bytewise, scheme::path::fused, scheme::path::blocks,
                   scheme::path::shuffles, scheme::path::avx2}) {
        if (!scheme::have_path(p)) continue;
        auto enc = [p](scheme::encoder& st, const uint8_t* in, size_t n, uint8_t* out) {
            return scheme::encode_with(p, st, in, n, out);
        };
        auto dec = [p](scheme::decoder& st, const uint8_t* in, size_t n, uint8_t* out) {
            return scheme::decode_with(p, st, in, n, out);
        };
        std::printf("%-10s %9.0f MB/s %9.0f MB/s %9.0f MB/s %9.0f MB/s\n", names[int(p)],
                    mbps<scheme::encoder>(text, 2, enc), mbps<scheme::decoder>(text_s, 1, dec),
                    mbps<scheme::encoder>(random, 2, enc), mbps<scheme::decoder>(random_s, 1, dec));
    }
}
