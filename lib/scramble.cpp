// The C interface over the format's streaming coder.  Built with hidden
// visibility: only the functions that scramble.h marks SCRAMBLE_API are
// exported, and the version script tags them.
#include "scramble.h"

#include <new>

#include "scheme/scheme.h"

namespace {

// Lives inside the caller's scramble_encoder. crlf is set once by init and lasts across texts,
// while ended belongs to the current text.
struct encoder_state {
    scheme::encoder codec;
    bool crlf;
    bool ended;  // a ^Z has ended the text
};

struct decoder_state {
    scheme::decoder codec;
    bool crlf;
};

// Init builds the state in the caller's storage of four 64-bit words, so a codec that outgrows 32
// bytes, or needs stricter alignment, must stop the build here.
static_assert(sizeof(encoder_state) <= sizeof(scramble_encoder) &&
              alignof(encoder_state) <= alignof(scramble_encoder));
static_assert(sizeof(decoder_state) <= sizeof(scramble_decoder) &&
              alignof(decoder_state) <= alignof(scramble_decoder));
// Checks the public room macros against the codec's own needs at one sample size, where the macros
// give 2001. Decoding is checked with and without text rules, as one macro serves both.
static_assert(scramble_encode_room(1000) >= scheme::encode_room(1000) &&
              scramble_decode_room(1000) >= scheme::decode_text_room(1000) &&
              scramble_decode_room(1000) >= scheme::decode_room(1000) &&
              SCRAMBLE_END_ROOM >= scheme::encode_end_room);

constexpr unsigned known_flags = SCRAMBLE_CRLF;

// The caller's struct holds ours: its storage is bytes we own, and it is
// made into one by init.
encoder_state* of(scramble_encoder* s) { return reinterpret_cast<encoder_state*>(s); }
decoder_state* of(scramble_decoder* s) { return reinterpret_cast<decoder_state*>(s); }
const uint8_t* bytes(const void* p) { return static_cast<const uint8_t*>(p); }
uint8_t* bytes(void* p) { return static_cast<uint8_t*>(p); }

}  // namespace

extern "C" {

// Flags are checked before the state is touched, so a refused call leaves it as it was. With flags
// 3, the unknown bit 2 remains after masking and the result is -1.
int scramble_encoder_init(scramble_encoder* state, unsigned flags) {
    if (flags & ~known_flags) return -1;
    *state = scramble_encoder{};
    new (state) encoder_state{{}, (flags & SCRAMBLE_CRLF) != 0, false};
    return 0;
}

int scramble_decoder_init(scramble_decoder* state, unsigned flags) {
    if (flags & ~known_flags) return -1;
    *state = scramble_decoder{};
    new (state) decoder_state{{}, (flags & SCRAMBLE_CRLF) != 0};
    return 0;
}

size_t scramble_encode(scramble_encoder* state, const void* in, size_t n, void* out) {
    encoder_state& s = *of(state);
    if (!s.crlf) return scheme::encode(s.codec, bytes(in), n, bytes(out));
    // The ^Z may have come in an earlier call, so the flag has to outlive it; without this test,
    // later input would be coded as more text.
    if (s.ended) return 0;
    return scheme::encode_text(s.codec, bytes(in), n, bytes(out), scheme::text_rules{true},
                               s.ended);
}

size_t scramble_encode_end(scramble_encoder* state, void* out) {
    encoder_state& s = *of(state);
    // Lets the state take a new text after a ^Z. crlf is left alone, so the next text follows the
    // same rules.
    s.ended = false;
    return scheme::encode_end(s.codec, bytes(out));
}

size_t scramble_decode(scramble_decoder* state, const void* in, size_t n, void* out) {
    decoder_state& s = *of(state);
    if (!s.crlf) return scheme::decode(s.codec, bytes(in), n, bytes(out));
    return scheme::decode_text(s.codec, bytes(in), n, bytes(out), scheme::text_rules{true});
}

size_t scramble_decode_end(scramble_decoder* state, void*) {
    scheme::decode_end(of(state)->codec);
    return 0;
}

// The end call writes straight after the first call's output, so a tab held at the end of in still
// lands in its place. The flag test comes first, and on failure out is untouched.
size_t scramble_encode_buffer(const void* in, size_t n, void* out, unsigned flags) {
    scramble_encoder state;
    if (scramble_encoder_init(&state, flags) != 0) return size_t(-1);
    const size_t done = scramble_encode(&state, in, n, out);
    return done + scramble_encode_end(&state, bytes(out) + done);
}

// The state lasts only for this call, so nothing held at the end of in can reach another text.
size_t scramble_decode_buffer(const void* in, size_t n, void* out, unsigned flags) {
    scramble_decoder state;
    if (scramble_decoder_init(&state, flags) != 0) return size_t(-1);
    const size_t done = scramble_decode(&state, in, n, out);
    return done + scramble_decode_end(&state, bytes(out) + done);
}

const char* scramble_version(void) { return SCRAMBLE_VERSION_STRING; }

}  // extern "C"
