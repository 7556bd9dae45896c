// unscramble: scrambled text on standard input, plain text on standard
// output.  Any byte stream is accepted.  Each file named on the command
// line is a scrambled text of its own.
#include "std_streams.h"
#include "unscramble.h"

namespace {
platform::std_streams io;
}  // namespace

int main(int argc, char** argv) { return unscramble::program(io, argc, argv); }
