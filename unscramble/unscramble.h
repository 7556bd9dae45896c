// The unscrambler: the program, and its loop, over any standard streams
// that offer, besides what the program needs to start and finish (see
// platform/front.h),
//   bool next();                              // the next input; false: none
//   size_t read(uint8_t* buf, size_t cap);   // 0: this input has ended
//   const uint8_t* bytes_read(uint8_t* own); // where its bytes are
//   uint8_t* room(uint8_t* own);              // where to make the next output
//   bool write(const uint8_t* buf, size_t n);  // false: stop
//   bool stores_crlf(platform::content);     // text in DOS text mode
#ifndef UNSCRAMBLE_UNSCRAMBLE_H
#define UNSCRAMBLE_UNSCRAMBLE_H

#include <stddef.h>
#include <stdint.h>

#include "platform/content.h"
#include "scheme/scheme.h"

namespace unscramble {

// Scrambled bytes in, unchanged; plain text out, in the platform's text mode
// if it has one.
inline constexpr platform::content input = platform::content::bytes;
inline constexpr platform::content output = platform::content::text;

// Room for the output of one read of cap bytes.
constexpr size_t out_room(size_t cap) { return scheme::decode_text_room(cap); }

// Unscrambles each input to standard output as a scrambled text of its own,
// prologue and all, until they end or a write fails: scrambled files are
// made one by one, as gzip's are.  out must hold out_room(cap) bytes.  Each
// block's output is written out before the next read; only a 0x0A that ends
// a read, which may be a line end that a tool added, waits for the next one.
// An escape_byte or a 0x0A that ends an input gives nothing.
template <class Streams>
void run(Streams& io, uint8_t* in, size_t cap, uint8_t* out) {
    const scheme::text_rules rules{io.stores_crlf(output)};
    while (io.next()) {
        scheme::decoder state;
        while (const size_t n = io.read(in, cap)) {
            const uint8_t* const from = io.bytes_read(in);
            uint8_t* const to = io.room(out);
            if (!io.write(to, scheme::decode_text(state, from, n, to, rules))) return;
        }
        scheme::decode_end(state);
    }
}

inline constexpr const char* name = "unscramble";
inline constexpr const char* summary =
    "Unscramble each FILE, a scrambled text of its own, or standard input.";

// The whole program, as main() and the tests run it: the command line, the
// loop over blocks of the streams' size, and the exit status.
template <class Streams>
int program(Streams& io, int argc, char** argv) {
    static uint8_t in[Streams::block];
    static uint8_t out[out_room(Streams::block)];
    if (io.start(name, argc, argv, summary)) run(io, in, sizeof in, out);
    return io.finish();
}

}  // namespace unscramble

#endif
