#include "std_streams.h"

#include "dos_calls.h"
#include "text_mode.h"

namespace platform {
namespace {

// Output in text mode, gathered for one DOS write at a time.
uint8_t text_out[8 * 1024];

}  // namespace

size_t std_streams::read(uint8_t* buf, size_t cap) {
    if (cap > block) cap = block;
    while (!ended_ && !write_failed_) {
        uint16_t got = 0;
        if (!dos::read_handle(dos::stdin_handle, buf, static_cast<uint16_t>(cap), got)) {
            read_failed_ = ended_ = true;
            break;
        }
        if (got == 0) {
            ended_ = true;
            break;
        }
        if (!text_in_) return got;
        const size_t n = text_mode::from_file(buf, got, ended_);
        if (n > 0) return n;  // a block of nothing but carriage returns: read on
    }
    return 0;
}

bool std_streams::put(const uint8_t* buf, size_t n) {
    uint16_t put = 0;
    if (!dos::write_handle(dos::stdout_handle, buf, static_cast<uint16_t>(n), put) || put != n)
        write_failed_ = true;
    return !write_failed_;
}

bool std_streams::write(const uint8_t* buf, size_t n) {
    if (write_failed_) return false;
    if (!text_out_) {
        for (size_t k; n > 0; buf += k, n -= k) {
            k = n < block ? n : block;
            if (!put(buf, k)) return false;
        }
        return true;
    }
    while (n > 0) {
        size_t produced = 0;
        const size_t took = text_mode::to_file(buf, n, text_out, sizeof text_out, produced);
        buf += took;
        n -= took;
        if (!put(text_out, produced)) return false;
    }
    return true;
}

int std_streams::finish(const char* prog) {
    const char* what;
    if (write_failed_)
        what = ": write error\r\n";
    else if (read_failed_)
        what = ": read error\r\n";
    else
        return 0;
    uint8_t line[48];
    size_t k = 0;
    for (const char* s = prog; *s && k < 24; ++s) line[k++] = static_cast<uint8_t>(*s);
    for (const char* s = what; *s; ++s) line[k++] = static_cast<uint8_t>(*s);
    uint16_t put = 0;
    dos::write_handle(dos::stderr_handle, line, static_cast<uint16_t>(k), put);
    return 1;
}

}  // namespace platform
