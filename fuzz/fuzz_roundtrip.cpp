// Any input comes back from unscramble(scramble(input)), fed in pieces on
// both sides, and the pieces give what one buffer gives.
#include "pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::split_input in = fuzz::split(data, size);
    const fuzz::bytes s = fuzz::whole(scheme::path::bytewise, in.stream, true);
    for (scheme::path p : fuzz::all_paths) {
        if (!scheme::have_path(p)) continue;
        const fuzz::bytes sp = fuzz::encode_pieces(p, in.stream, in.sizes);
        if (sp != s) __builtin_trap();
        if (fuzz::decode_pieces(p, sp, in.sizes) != in.stream) __builtin_trap();
    }
    return 0;
}
