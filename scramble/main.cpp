// scramble: plain text on standard input, scrambled text on standard output.
// Arguments are ignored.
#include "scramble.h"
#include "std_streams.h"

namespace {
uint8_t in[platform::std_streams::block];
uint8_t out[2 * platform::std_streams::block];
}  // namespace

int main() {
    platform::std_streams io(scramble::input, scramble::output);
    scramble::run(io, in, sizeof in, out);
    return io.finish("scramble");
}
