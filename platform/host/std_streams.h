// Standard input and output on a POSIX host: descriptors 0 and 1, read(2)
// and write(2) in whole blocks, bytes passed unchanged.
#ifndef PLATFORM_HOST_STD_STREAMS_H
#define PLATFORM_HOST_STD_STREAMS_H

#include <stddef.h>
#include <stdint.h>

#include "platform/content.h"

namespace platform {

class std_streams {
public:
    // Size of one read; a program's output buffer holds twice this.
    static constexpr size_t block = 256 * 1024;

    // Where a standard stream is a pipe, widens it so that a block's output
    // fits without a wait for the reader at each block.
    // POSIX has no text mode: text and bytes alike pass unchanged.
    std_streams(content in, content out);

    // Reads what standard input has, up to cap bytes, waiting for at least
    // one.  0 means the input is no longer good: end of input, or a read
    // error that finish() reports.
    size_t read(uint8_t* buf, size_t cap);

    // Writes all n bytes.  false after a write error that finish() reports;
    // nothing more may be written then.
    bool write(const uint8_t* buf, size_t n);

    // Reports the first failure on standard error as "prog: read error: ..."
    // or "prog: write error: ..." and returns the exit status, 1 after a
    // failure, else 0.
    int finish(const char* prog);

private:
    int read_errno_ = 0;
    int write_errno_ = 0;
};

}  // namespace platform

#endif
