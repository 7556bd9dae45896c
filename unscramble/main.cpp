// unscramble: scrambled text on standard input, plain text on standard
// output.  Any byte stream is accepted.  Arguments are ignored.
#include "std_streams.h"
#include "unscramble.h"

namespace {
uint8_t in[platform::std_streams::block];
uint8_t out[platform::std_streams::block];
}  // namespace

int main() {
    platform::std_streams io(unscramble::input, unscramble::output);
    unscramble::run(io, in, sizeof in, out);
    return io.finish("unscramble");
}
