// The block paths equal the byte-wise path on arbitrary input, for both
// directions, in one buffer.
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::bytes in(data, data + size);
    const fuzz::bytes enc = support::encode(scheme::path::bytewise, in);
    const fuzz::bytes dec = support::decode(scheme::path::bytewise, in);
    for (scheme::path p : support::all_paths) {
        if (!scheme::have_path(p)) continue;
        if (support::encode(p, in) != enc) __builtin_trap();
        if (support::decode(p, in) != dec) __builtin_trap();
    }
    return 0;
}
