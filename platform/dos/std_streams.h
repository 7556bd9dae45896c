// Standard input and output on DOS: handles 0 and 1 through int 21h, in
// blocks, in DOS text mode.
#ifndef PLATFORM_DOS_STD_STREAMS_H
#define PLATFORM_DOS_STD_STREAMS_H

#include <stddef.h>
#include <stdint.h>

namespace platform {

class std_streams {
public:
    // Size of one read; a program's output buffer holds twice this.  The
    // image, its buffers and the stack share one 64 KiB segment.
    static constexpr size_t block = 16 * 1024;

    // Reads the next block of standard input, carriage returns dropped.
    // 0 means the input is no longer good: end of input, the first 0x1A, or
    // a read error that finish() reports.
    size_t read(uint8_t* buf, size_t cap);

    // Writes all n bytes, a carriage return before each line feed.  false
    // after a write error or a full disk; nothing more is written then.
    bool write(const uint8_t* buf, size_t n);

    // Reports a failure on standard error as "prog: write error" or
    // "prog: read error" and returns the exit status: 1 after a failure,
    // else 0.
    int finish(const char* prog);

private:
    bool put(const uint8_t* buf, size_t n);

    bool ended_ = false;
    bool read_failed_ = false;
    bool write_failed_ = false;
};

}  // namespace platform

#endif
