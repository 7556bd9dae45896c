// Standard input and output on DOS: handles 0 and 1 through int 21h, in
// blocks.  A stream that carries text is in DOS text mode; one that carries
// bytes passes them unchanged.
#ifndef PLATFORM_DOS_STD_STREAMS_H
#define PLATFORM_DOS_STD_STREAMS_H

#include <stddef.h>
#include <stdint.h>

#include "platform/content.h"

namespace platform {

class std_streams {
public:
    // Size of one read; a program's output buffer holds twice this.  The
    // image, its buffers and the stack share one 64 KiB segment.
    static constexpr size_t block = 16 * 1024;

    // Text is read and written in DOS text mode, bytes unchanged.
    std_streams(content in, content out)
        : text_in_(in == content::text), text_out_(out == content::text) {}

    // Reads the next block of standard input; in text mode carriage returns
    // are dropped and the first 0x1A ends the input.  0 means the input is no
    // longer good: end of input, or a read error that finish() reports.
    size_t read(uint8_t* buf, size_t cap);

    // Writes all n bytes; in text mode a carriage return goes before each
    // line feed.  false after a write error or a full disk; nothing more is
    // written then.
    bool write(const uint8_t* buf, size_t n);

    // Reports a failure on standard error as "prog: write error" or
    // "prog: read error" and returns the exit status: 1 after a failure,
    // else 0.
    int finish(const char* prog);

private:
    bool put(const uint8_t* buf, size_t n);

    bool text_in_;
    bool text_out_;
    bool ended_ = false;
    bool read_failed_ = false;
    bool write_failed_ = false;
};

}  // namespace platform

#endif
