/* A C99 program against the installed library, built with pkg-config and
 * warnings as errors: the header's constants and rooms as constant
 * expressions, a known answer one-shot and in pieces both ways, and flags
 * the library does not know refused.  Prints what failed; exit status 1. */
#include <stdio.h>
#include <string.h>

#include <scramble.h>

static const unsigned char plain[] = "0123456789\n\tABC\xC0";
static const unsigned char scrambled[] = {
    0x7B, 0x50, 0x9F, 0x66, 0xBE, 0x5C, 0x8F, 0xB3, 0x39, 0x3A,
    0x01, 0x0A, 0x42, 0x43, 0x44, 0xC4, 0x81,
};
#define PLAIN_LENGTH (sizeof plain - 1)

static int failed;

static void check(int ok, const char *what)
{
    if (!ok) {
        printf("failed: %s\n", what);
        failed = 1;
    }
}

int main(void)
{
    static unsigned char out[scramble_encode_room(PLAIN_LENGTH) + SCRAMBLE_END_ROOM];
    unsigned char back[scramble_decode_room(sizeof scrambled) + SCRAMBLE_END_ROOM];
    scramble_encoder enc;
    scramble_decoder dec;
    size_t n = 0, i;

    check(strcmp(scramble_version(), SCRAMBLE_VERSION_STRING) == 0, "scramble_version()");
    check(SCRAMBLE_VERSION_MAJOR == 1, "SCRAMBLE_VERSION_MAJOR");

    n = scramble_encode_buffer(plain, PLAIN_LENGTH, out, 0);
    check(n == sizeof scrambled && memcmp(out, scrambled, n) == 0, "scramble_encode_buffer");
    n = scramble_decode_buffer(scrambled, sizeof scrambled, back, 0);
    check(n == PLAIN_LENGTH && memcmp(back, plain, n) == 0, "scramble_decode_buffer");

    /* A byte a call. */
    check(scramble_encoder_init(&enc, 0) == 0, "scramble_encoder_init");
    n = 0;
    for (i = 0; i < PLAIN_LENGTH; i++)
        n += scramble_encode(&enc, plain + i, 1, out + n);
    n += scramble_encode_end(&enc, out + n);
    check(n == sizeof scrambled && memcmp(out, scrambled, n) == 0, "scramble_encode");
    check(scramble_decoder_init(&dec, SCRAMBLE_CRLF) == 0, "scramble_decoder_init");
    n = 0;
    for (i = 0; i < sizeof scrambled; i++)
        n += scramble_decode(&dec, scrambled + i, 1, back + n);
    n += scramble_decode_end(&dec, back + n);
    check(n == PLAIN_LENGTH + 1 && memcmp(back, "0123456789\r\n\tABC\xC0", n) == 0,
          "scramble_decode with SCRAMBLE_CRLF");

    check(scramble_encoder_init(&enc, 2) == -1, "scramble_encoder_init(2)");
    check(scramble_decoder_init(&dec, ~0u) == -1, "scramble_decoder_init(~0u)");
    check(scramble_encode_buffer(plain, PLAIN_LENGTH, out, 4) == (size_t)-1,
          "scramble_encode_buffer(4)");
    if (!failed)
        printf("libscramble %s: ok\n", scramble_version());
    return failed;
}
