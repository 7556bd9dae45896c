// What the compiler calls on its own in freestanding code, and what the
// text-mode translation uses: block copies and fills, as string
// instructions.  An emulator counts a repeated string instruction by its
// elements, so these cost far less than a loop of single moves.
#include <stddef.h>

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
    void* d = dst;
    size_t words = n >> 2, rest = n & 3;
    asm volatile("rep movsl" : "+D"(d), "+S"(src), "+c"(words) : : "memory");
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(rest) : : "memory");
    return dst;
}

void* memset(void* dst, int c, size_t n) {
    void* d = dst;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dst;
}
}
