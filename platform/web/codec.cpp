// The page's codec: the format's streaming encoder and decoder over fixed
// buffers in the module's own memory, one stream each way at a time.  The
// page copies a piece of input to input(), calls encode or decode with its
// length, and copies the result from output(); encode_end and decode_end
// end the stream as the programs end theirs, and encode_start and
// decode_start begin a new one, also after one that was given up part way.
#include "scheme/scheme.h"

namespace {

constexpr size_t capacity = size_t{1} << 20;

uint8_t input_buffer[capacity];
uint8_t output_buffer[scheme::encode_room(capacity) > scheme::decode_room(capacity)
                          ? scheme::encode_room(capacity)
                          : scheme::decode_room(capacity)];
static_assert(sizeof output_buffer >= scheme::encode_end_room);

scheme::encoder encoder_state;
scheme::decoder decoder_state;

}  // namespace

#define WEB_EXPORT(name) extern "C" __attribute__((export_name(#name)))

WEB_EXPORT(input) uint8_t* input() { return input_buffer; }
WEB_EXPORT(output) uint8_t* output() { return output_buffer; }
WEB_EXPORT(capacity) size_t input_capacity() { return capacity; }

WEB_EXPORT(encode_start) void encode_start() { encoder_state = scheme::encoder{}; }

WEB_EXPORT(encode) size_t encode(size_t n) {
    return scheme::encode(encoder_state, input_buffer, n < capacity ? n : capacity, output_buffer);
}

WEB_EXPORT(encode_end) size_t encode_end() {
    return scheme::encode_end(encoder_state, output_buffer);
}

WEB_EXPORT(decode_start) void decode_start() { decoder_state = scheme::decoder{}; }

WEB_EXPORT(decode) size_t decode(size_t n) {
    return scheme::decode(decoder_state, input_buffer, n < capacity ? n : capacity, output_buffer);
}

WEB_EXPORT(decode_end) void decode_end() { scheme::decode_end(decoder_state); }
