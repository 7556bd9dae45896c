/*
 * Each function loads registers and issues int 21h itself, with the function number in AH and any
 * pointer as an offset in DX, so the data must lie in the segment that DS holds. Failure is read
 * from the carry flag. A search keeps its state in the transfer area, so set_search_area comes
 * before find_first, and find_next after it.
 */
#include "dos_calls.h"

namespace platform::dos {
namespace {

// AH=3Fh or AH=40h: moves CX bytes between a handle and DS:DX.  AX returns
// the count moved, or an error code with carry set.
bool transfer(uint16_t function, uint16_t handle, const void* buf, uint16_t n, uint16_t& count) {
    uint16_t ax = function;
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "b"(handle), "c"(n), "d"(buf) : "memory");
    // With carry set AX is an error code, which must not pass for a count.
    count = carry ? 0 : ax;
    return !carry;
}

}  // namespace

bool read_handle(uint16_t handle, uint8_t* buf, uint16_t n, uint16_t& got) {
    return transfer(0x3F00, handle, buf, n, got);
}

bool write_handle(uint16_t handle, const uint8_t* buf, uint16_t n, uint16_t& put) {
    return transfer(0x4000, handle, buf, n, put);
}

bool open_file(const char* name, uint8_t mode, uint16_t& handle, uint16_t& error) {
    uint16_t ax = static_cast<uint16_t>(0x3D00 | mode);
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "d"(name) : "memory");
    (carry ? error : handle) = ax;
    return !carry;
}

void set_search_area(search_area* area) {
    uint16_t ax = 0x1A00;
    asm volatile("int $0x21" : "+a"(ax) : "d"(area) : "memory", "cc");
}

bool find_first(const char* pattern, uint16_t& error) {
    uint16_t ax = 0x4E00;
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "c"(0), "d"(pattern) : "memory");
    // Copied on success too, so error has meaning only when the result is false.
    error = ax;
    return !carry;
}

bool find_next() {
    uint16_t ax = 0x4F00;
    bool carry;
    // No operand names the search area; the memory clobber makes the compiler reload the name DOS
    // puts there.
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : : "memory");
    return !carry;
}

void close_handle(uint16_t handle) {
    uint16_t ax = 0x3E00;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "memory", "cc");
}

}  // namespace platform::dos
