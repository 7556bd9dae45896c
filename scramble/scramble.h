// The scrambler: the program, and its loop, over any standard streams that
// offer, besides what the program needs to start and finish (see
// platform/front.h),
//   bool next();                              // the next input; false: none
//   size_t read(uint8_t* buf, size_t cap);   // 0: this input has ended
//   const uint8_t* bytes_read(uint8_t* own); // where its bytes are
//   uint8_t* room(uint8_t* own);              // where to make the next output
//   bool write(const uint8_t* buf, size_t n);  // false: stop
//   bool stores_crlf(platform::content);     // text in DOS text mode
//   void end_text();                          // the input's text has ended
#ifndef SCRAMBLE_SCRAMBLE_H
#define SCRAMBLE_SCRAMBLE_H

#include <stddef.h>
#include <stdint.h>

#include "platform/content.h"
#include "scheme/scheme.h"

namespace scramble {

// Plain text in, in the platform's text mode if it has one; scrambled bytes
// out, unchanged, so that a scrambled file is the same on every platform.
inline constexpr platform::content input = platform::content::text;
inline constexpr platform::content output = platform::content::bytes;

// Room for the output of one read of cap bytes.
constexpr size_t out_room(size_t cap) { return scheme::encode_room(cap); }

// Scrambles the inputs, one after another as one text, to standard output
// until they end or a write fails.  out must hold out_room(cap) bytes.  Each
// block's output is written out before the next read, so a reader sees each
// line as soon as it has been read; only a tab that ends a read waits for
// the next one.
template <class Streams>
void run(Streams& io, uint8_t* in, size_t cap, uint8_t* out) {
    scheme::encoder state;
    const scheme::text_rules rules{io.stores_crlf(input)};
    while (io.next()) {
        while (const size_t n = io.read(in, cap)) {
            bool ended = false;
            const uint8_t* const from = io.bytes_read(in);
            uint8_t* const to = io.room(out);
            if (!io.write(to, scheme::encode_text(state, from, n, to, rules, ended))) return;
            if (ended) io.end_text();
        }
    }
    uint8_t* const to = io.room(out);
    io.write(to, scheme::encode_end(state, to));
}

inline constexpr const char* name = "scramble";
inline constexpr const char* summary = "Scramble the FILEs, read as one text, or standard input.";

// The whole program, as main() and the tests run it: the command line, the
// loop over blocks of the streams' size, and the exit status.
template <class Streams>
int program(Streams& io, int argc, char** argv) {
    static uint8_t in[Streams::block];
    static uint8_t out[out_room(Streams::block)];
    if (io.start(name, argc, argv, summary)) run(io, in, sizeof in, out);
    return io.finish();
}

}  // namespace scramble

#endif
