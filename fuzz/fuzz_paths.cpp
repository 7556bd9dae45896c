// The block paths equal the byte-wise path on arbitrary input, for both
// directions, in one buffer.
#include "pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::bytes in(data, data + size);
    const fuzz::bytes enc = fuzz::whole(scheme::path::bytewise, in, true);
    const fuzz::bytes dec = fuzz::whole(scheme::path::bytewise, in, false);
    for (scheme::path p : fuzz::all_paths) {
        if (!scheme::have_path(p)) continue;
        if (fuzz::whole(p, in, true) != enc) __builtin_trap();
        if (fuzz::whole(p, in, false) != dec) __builtin_trap();
    }
    return 0;
}
