// scramble: plain text on standard input, scrambled text on standard output.
// Arguments are ignored.
#include "scramble.h"
#include "std_streams.h"

namespace {
uint8_t in[platform::std_streams::block];
uint8_t out[2 * platform::std_streams::block];
}  // namespace

int main() {
    // The plain side is text, in the platform's text mode if it has one; the
    // scrambled side is bytes, so a scrambled file is the same everywhere.
    platform::std_streams io(platform::content::text, platform::content::bytes);
    scramble::run(io, in, sizeof in, out);
    return io.finish("scramble");
}
