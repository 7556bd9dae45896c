// unscramble: scrambled text on standard input, plain text on standard
// output.  Any byte stream is accepted.  Each file named on the command
// line is a scrambled text of its own.
#include "std_streams.h"
#include "unscramble.h"

namespace {
uint8_t in[platform::std_streams::block];
uint8_t out[unscramble::out_room(platform::std_streams::block)];
platform::std_streams io;
}  // namespace

int main(int argc, char** argv) {
    if (io.start("unscramble", argc, argv,
                 "Unscramble each FILE, a scrambled text of its own, or standard input."))
        unscramble::run(io, in, sizeof in, out);
    return io.finish();
}
