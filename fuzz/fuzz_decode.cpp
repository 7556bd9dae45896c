// unscramble on arbitrary input, in pieces: never out of bounds (the
// sanitizers watch exact-size buffers), never more out than in, and the
// same however it is split.
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::split_input in = fuzz::split(data, size);
    const fuzz::bytes want = support::decode(scheme::path::bytewise, in.stream);
    if (want.size() > in.stream.size()) __builtin_trap();
    for (scheme::path p : support::all_paths) {
        if (!scheme::have_path(p)) continue;
        if (support::decode_pieces(p, in.stream, in.sizes) != want) __builtin_trap();
    }
    return 0;
}
