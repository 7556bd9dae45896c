// unscramble on arbitrary input, in pieces: never out of bounds (the
// sanitizers watch exact-size buffers), never more out than in, and the
// same however it is split.
#include "pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::split_input in = fuzz::split(data, size);
    const fuzz::bytes want = fuzz::whole(scheme::path::bytewise, in.stream, false);
    if (want.size() > in.stream.size()) __builtin_trap();
    for (scheme::path p : fuzz::all_paths) {
        if (!scheme::have_path(p)) continue;
        if (fuzz::decode_pieces(p, in.stream, in.sizes) != want) __builtin_trap();
    }
    return 0;
}
