// The codec in WebAssembly: the format's streaming encoder and decoder over
// fixed buffers in the module's own memory.  A stream's state lives with its
// caller, not here, so that any number of streams share one instance: the
// caller writes its state to state(), copies a piece of input to input(),
// calls encode or decode with its length, and takes the result from output()
// and its state back from state().  encode_end and decode_end end the stream
// as the programs end theirs.  crlf is the programs' --crlf.
#include "scheme/scheme.h"

namespace {

constexpr size_t capacity = size_t{1} << 20;

uint8_t input_buffer[capacity];
uint8_t output_buffer[scheme::encode_room(capacity) > scheme::decode_text_room(capacity)
                          ? scheme::encode_room(capacity)
                          : scheme::decode_text_room(capacity)];
static_assert(sizeof output_buffer >= scheme::encode_end_room);

// position, tab, escape, and whether a ^Z has ended the text.
uint8_t state_bytes[4];

scheme::encoder load_encoder() { return {state_bytes[0], state_bytes[1] != 0}; }
scheme::decoder load_decoder() {
    return {state_bytes[0], state_bytes[2] != 0, state_bytes[1] != 0};
}

void store(const scheme::encoder& s) {
    state_bytes[0] = s.position;
    state_bytes[1] = s.tab;
}

void store(const scheme::decoder& s) {
    state_bytes[0] = s.position;
    state_bytes[1] = s.tab;
    state_bytes[2] = s.escape;
}

}  // namespace

#define WEB_EXPORT(name) extern "C" __attribute__((export_name(#name)))

WEB_EXPORT(input) uint8_t* input() { return input_buffer; }
WEB_EXPORT(output) uint8_t* output() { return output_buffer; }
WEB_EXPORT(state) uint8_t* state() { return state_bytes; }
WEB_EXPORT(capacity) size_t input_capacity() { return capacity; }

// Nothing after a ^Z is taken under crlf, in this call or a later one.
WEB_EXPORT(encode) size_t encode(size_t n, int crlf) {
    bool ended = state_bytes[3] != 0;
    if (ended) return 0;
    scheme::encoder s = load_encoder();
    const size_t written = scheme::encode_text(s, input_buffer, n < capacity ? n : capacity,
                                               output_buffer, {crlf != 0}, ended);
    store(s);
    state_bytes[3] = ended;
    return written;
}

WEB_EXPORT(encode_end) size_t encode_end() {
    scheme::encoder s = load_encoder();
    const size_t written = scheme::encode_end(s, output_buffer);
    store(s);
    state_bytes[3] = 0;
    return written;
}

WEB_EXPORT(decode) size_t decode(size_t n, int crlf) {
    scheme::decoder s = load_decoder();
    const size_t written = scheme::decode_text(s, input_buffer, n < capacity ? n : capacity,
                                               output_buffer, {crlf != 0});
    store(s);
    return written;
}

WEB_EXPORT(decode_end) void decode_end() {
    scheme::decoder s = load_decoder();
    scheme::decode_end(s);
    store(s);
}
