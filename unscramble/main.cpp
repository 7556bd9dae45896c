// unscramble: scrambled text on standard input, plain text on standard
// output.  Any byte stream is accepted.  The files named on the
// command line are read in order as one stream.
#include "std_streams.h"
#include "unscramble.h"

namespace {
uint8_t in[platform::std_streams::block];
uint8_t out[unscramble::out_room(platform::std_streams::block)];
}  // namespace

int main(int argc, char** argv) {
    platform::std_streams io("unscramble", unscramble::input, unscramble::output);
    if (io.start(argc, argv, "Unscramble each FILE, or standard input, to standard output."))
        unscramble::run(io, in, sizeof in, out);
    return io.finish();
}
