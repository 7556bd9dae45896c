// scramble: plain text on standard input, scrambled text on standard output.
// The files named on the command line are read in order as one stream.
#include "scramble.h"
#include "std_streams.h"

namespace {
uint8_t in[platform::std_streams::block];
uint8_t out[scramble::out_room(platform::std_streams::block)];
platform::std_streams io;
}  // namespace

int main(int argc, char** argv) {
    if (io.start("scramble", argc, argv,
                 "Scramble the FILEs, read as one text, or standard input."))
        scramble::run(io, in, sizeof in, out);
    return io.finish();
}
