// A fuzz input as the piece sizes to feed a codec (its first three bytes)
// and the stream itself (the rest).
#ifndef FUZZ_SPLIT_H
#define FUZZ_SPLIT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support.h"

namespace fuzz {

using support::bytes;

struct split_input {
    std::vector<size_t> sizes = {1, 1, 1};
    bytes stream;
};

inline split_input split(const uint8_t* data, size_t size) {
    split_input s;
    size_t i = 0;
    for (; i < 3 && i < size; ++i) s.sizes[i] = data[i];
    s.stream.assign(data + i, data + size);
    return s;
}

}  // namespace fuzz

#endif
