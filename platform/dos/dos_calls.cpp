#include "dos_calls.h"

namespace platform::dos {

bool read_handle(uint16_t handle, uint8_t* buf, uint16_t n, uint16_t& got) {
    uint16_t ax = 0x3F00;
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(carry)
                 : "b"(handle), "c"(n), "d"(buf)
                 : "memory");
    got = carry ? 0 : ax;
    return !carry;
}

bool write_handle(uint16_t handle, const uint8_t* buf, uint16_t n, uint16_t& put) {
    uint16_t ax = 0x4000;
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(carry)
                 : "b"(handle), "c"(n), "d"(buf)
                 : "memory");
    put = carry ? 0 : ax;
    return !carry;
}

}  // namespace platform::dos
