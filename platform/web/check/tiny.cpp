// The smallest module the page could load: one export over a 16-byte block.
#include <stdint.h>

typedef uint8_t bytes __attribute__((vector_size(16)));

extern "C" __attribute__((export_name("next"))) uint32_t next(uint32_t x) {
    bytes v = bytes{} + static_cast<uint8_t>(x);
    v += 1;
    return v[0];
}
