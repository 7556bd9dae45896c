// The DOS text-mode translation against the model of its rules: on
// input CRs dropped and the input ended at the first 0x1A; on output a CR
// before each LF, in pieces as far as the room goes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/dos/text_mode.h"
#include "tests/support.h"

using support::bytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t room = 2 + data[0] % 64;
    const bytes in(data + 1, data + size);

    const bytes model_in = support::from_file(in), model_out = support::to_file(in);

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
