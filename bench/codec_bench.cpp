// In-process speed of each path of encode and decode, on blocks of the
// size the Linux programs read: MB/s of input, median of several runs.
// Judges nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/host/std_streams.h"
#include "scheme/scheme.h"
#include "tests/support.h"

namespace {

using bytes = std::vector<uint8_t>;
constexpr size_t block = platform::posix_system::block;

// room: the output that a block may take.
template <class State, class Fn>
double mbps(const bytes& in, size_t room, Fn fn) {
    bytes out(room);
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
    const bytes text_s = support::encode(text), random_s = support::encode(random);

    std::printf("%-10s %14s %14s %14s %14s\n", "path", "encode text", "decode text",
                "encode random", "decode random");
    for (auto p : support::all_paths) {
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
}
