// Plain text under DOS text rules, in pieces the fuzzer chooses, against the
// rules as they are stated: encode_text drops every CR and ends at the first
// ^Z, decode_text puts a CR before every LF; without the rules both are the
// byte-wise codec.
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::split_input in = fuzz::split(data, size);
    const scheme::text_rules dos{true}, unix_{false};
    const fuzz::bytes& s = in.stream;
    if (support::encode_text_pieces(s, in.sizes, dos) !=
        support::encode(scheme::path::bytewise, support::from_file(s)))
        __builtin_trap();
    if (support::decode_text_pieces(s, in.sizes, dos) !=
        support::to_file(support::decode(scheme::path::bytewise, s)))
        __builtin_trap();
    if (support::encode_text_pieces(s, in.sizes, unix_) !=
        support::encode(scheme::path::bytewise, s))
        __builtin_trap();
    if (support::decode_text_pieces(s, in.sizes, unix_) !=
        support::decode(scheme::path::bytewise, s))
        __builtin_trap();
    return 0;
}
