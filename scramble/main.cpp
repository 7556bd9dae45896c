// scramble: plain text on standard input, scrambled text on standard output.
// The files named on the command line are read in order as one stream.
#include "scramble.h"
#include "std_streams.h"

namespace {
platform::std_streams io;
}  // namespace

int main(int argc, char** argv) { return scramble::program(io, argc, argv); }
