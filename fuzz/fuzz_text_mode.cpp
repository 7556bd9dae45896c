// The DOS text-mode translation against a plain model of its rules: on
// input CRs dropped and the input ended at the first 0x1A; on output a CR
// before each LF, in pieces as far as the room goes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/dos/text_mode.h"

using bytes = std::vector<uint8_t>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t room = 2 + data[0] % 64;
    const bytes in(data + 1, data + size);

    bytes model_in, model_out;
    for (uint8_t c : in) {
        if (c == 0x1A) break;
        if (c != 0x0D) model_in.push_back(c);
    }
    for (uint8_t c : in) {
        if (c == 0x0A) model_out.push_back(0x0D);
        model_out.push_back(c);
    }

    bytes buf = in;
    bool ended = false;
    buf.resize(platform::text_mode::from_file(buf.data(), buf.size(), ended));
    if (buf != model_in) __builtin_trap();
    if (ended != (std::find(in.begin(), in.end(), 0x1A) != in.end())) __builtin_trap();

    bytes out;
    size_t i = 0;
    while (i < in.size()) {
        bytes piece(room);
        size_t produced = 0;
        const size_t took = platform::text_mode::to_file(in.data() + i, in.size() - i, piece.data(),
                                                         room, produced);
        if (took == 0 || produced > room) __builtin_trap();
        out.insert(out.end(), piece.begin(), piece.begin() + long(produced));
        i += took;
    }
    if (out != model_out) __builtin_trap();
    return 0;
}
