// A C++ program against the installed library: scrambles standard input to
// standard output, or unscrambles it with -d, in pieces of 4 KiB.
#include <scramble.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    const bool decode = argc > 1 && std::strcmp(argv[1], "-d") == 0;
    std::vector<unsigned char> in(4096), out(scramble_decode_room(4096));
    scramble_encoder enc;
    scramble_decoder dec;
    if (scramble_encoder_init(&enc, 0) != 0 || scramble_decoder_init(&dec, 0) != 0) return 1;
    size_t n, m;
    while ((n = std::fread(in.data(), 1, in.size(), stdin)) > 0) {
        m = decode ? scramble_decode(&dec, in.data(), n, out.data())
                   : scramble_encode(&enc, in.data(), n, out.data());
        if (std::fwrite(out.data(), 1, m, stdout) != m) return 1;
    }
    m = decode ? scramble_decode_end(&dec, out.data()) : scramble_encode_end(&enc, out.data());
    return std::fwrite(out.data(), 1, m, stdout) != m || std::fflush(stdout) != 0;
}
