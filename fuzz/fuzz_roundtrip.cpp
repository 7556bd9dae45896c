// Any input comes back from unscramble(scramble(input)), fed in pieces on
// both sides, and the pieces give what one buffer gives.  So does a
// text-mode copy of the scrambled stream: a CR before each LF of the body,
// or ^Z padding at the end, and a final line end that a mail program, an
// editor or an FTP client adds: LF, CR LF, or CR LF and ^Z padding.
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::split_input in = fuzz::split(data, size);
    const fuzz::bytes s = support::encode(scheme::path::bytewise, in.stream);
    fuzz::bytes crlf, padded = s;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i >= scheme::prologue_length && s[i] == 0x0A) crlf.push_back(0x0D);
        crlf.push_back(s[i]);
    }
    padded.insert(padded.end(), 1 + in.sizes[0] % 128, 0x1A);
    static const fuzz::bytes line_ends[] = {{0x0A}, {0x0D, 0x0A}, {0x0D, 0x0A, 0x1A}};
    fuzz::bytes ended = s;
    const fuzz::bytes& line_end = line_ends[in.sizes[1] % 3];
    ended.insert(ended.end(), line_end.begin(), line_end.end());
    const bool body = in.stream.size() >= scheme::prologue_length;
    for (scheme::path p : support::all_paths) {
        if (!scheme::have_path(p)) continue;
        const fuzz::bytes sp = support::encode_pieces(p, in.stream, in.sizes);
        if (sp != s) __builtin_trap();
        if (support::decode_pieces(p, sp, in.sizes) != in.stream) __builtin_trap();
        if (support::decode_pieces(p, crlf, in.sizes) != in.stream) __builtin_trap();
        if (body && support::decode_pieces(p, padded, in.sizes) != in.stream) __builtin_trap();
        if (body && support::decode_pieces(p, ended, in.sizes) != in.stream) __builtin_trap();
    }
    return 0;
}
