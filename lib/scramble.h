/* libscramble: the scrambled text format of scramble(1) and unscramble(1).
 *
 * A scrambled text is the plain text transformed byte by byte, with no
 * header and no end marker.  The first eight bytes are offset by a fixed
 * key; every later byte becomes one code, or an escape byte followed by an
 * operand, so that a body never holds CR or ^Z and a text comes back whole
 * through a text-mode copy of the file.  This is an obfuscation, not
 * encryption: the key is in every copy of the library.
 *
 * The calls keep their state in a struct that the caller owns, and the
 * library has no global state and allocates nothing: any number of threads
 * may each code their own texts at once.  The output of a stream is the
 * same however its input is split into calls, and it is what the programs
 * write.  Each call takes the fastest code path that the machine has.
 *
 * C99 and C++; the header includes only <stddef.h> and <stdint.h>.
 */
#ifndef SCRAMBLE_H
#define SCRAMBLE_H

#include <stddef.h>
#include <stdint.h>

#define SCRAMBLE_VERSION_MAJOR 1
#define SCRAMBLE_VERSION_MINOR 0
#define SCRAMBLE_VERSION_PATCH 0
#define SCRAMBLE_VERSION_STRING "1.0.0"

#if defined(SCRAMBLE_BUILDING) && defined(_WIN32)
#define SCRAMBLE_API __declspec(dllexport)
#elif defined(SCRAMBLE_BUILDING)
#define SCRAMBLE_API __attribute__((visibility("default")))
#else
#define SCRAMBLE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The plain side is stored as the DOS and Windows programs store it (DOS
 * text mode).  On encode, CRs are not part of the text, and the first ^Z
 * (0x1A) ends it: the rest of the input, up to scramble_encode_end, is not
 * taken.  On decode, a CR is written before each LF.  The scrambled side is
 * the same bytes with or without it. */
#define SCRAMBLE_CRLF 1u

/* The output room that a call needs, for any flags: scramble_encode and
 * scramble_encode_buffer for n bytes in, scramble_decode and
 * scramble_decode_buffer for n bytes in, and each _end call.  The room
 * covers a byte that the call before held back.  Constant expressions where
 * n is one, so that they can size an array; for n above SIZE_MAX / 2 - 1
 * they overflow, and such an input must be given in smaller pieces. */
#define scramble_encode_room(n) (2 * (size_t)(n) + 1)
#define scramble_decode_room(n) (2 * (size_t)(n) + 1)
#define SCRAMBLE_END_ROOM 2

/* The streaming states: a caller keeps one for each text it codes, on the
 * stack or anywhere, and hands it to every call for that text.  Its
 * contents are the library's; their size leaves room to grow without a
 * change of ABI. */
typedef struct scramble_encoder {
    uint64_t scramble_private[4];
} scramble_encoder;

typedef struct scramble_decoder {
    uint64_t scramble_private[4];
} scramble_decoder;

/* Readies state for a new text with flags, 0 or SCRAMBLE_CRLF.  Returns 0,
 * or -1 for a flag that this library does not know, and the state is then
 * not to be used. */
SCRAMBLE_API int scramble_encoder_init(scramble_encoder* state, unsigned flags);
SCRAMBLE_API int scramble_decoder_init(scramble_decoder* state, unsigned flags);

/* Scrambles in[0..n) into out, which must have room for
 * scramble_encode_room(n) bytes, and returns the number of bytes written.
 * A tab that ends in may be held in state until the next call or
 * scramble_encode_end says how it is written; nothing else is held.  With
 * SCRAMBLE_CRLF, once a ^Z has come nothing more is taken: the call
 * returns 0 until scramble_encode_end. */
SCRAMBLE_API size_t scramble_encode(scramble_encoder* state, const void* in, size_t n, void* out);

/* Ends the text: writes what state holds into out, which must have room
 * for SCRAMBLE_END_ROOM bytes, and returns the number written.  state is
 * then that of a new text, with the same flags. */
SCRAMBLE_API size_t scramble_encode_end(scramble_encoder* state, void* out);

/* Unscrambles in[0..n) into out, which must have room for
 * scramble_decode_room(n) bytes, and returns the number of bytes written.
 * Any bytes are accepted.  An escape byte at the end of in, and a 0x0A
 * that only bytes that give nothing follow, are held in state until the
 * next call or scramble_decode_end. */
SCRAMBLE_API size_t scramble_decode(scramble_decoder* state, const void* in, size_t n, void* out);

/* Ends the scrambled text: a held 0x0A, or an escape byte whose operand
 * never came, gives nothing.  Returns the number of bytes written into out,
 * which must have room for SCRAMBLE_END_ROOM bytes (today always 0).
 * state is then that of a new text, with the same flags. */
SCRAMBLE_API size_t scramble_decode_end(scramble_decoder* state, void* out);

/* A whole text in one call: init, one call and its _end.  out must have
 * room for scramble_encode_room(n), or scramble_decode_room(n), bytes.
 * Returns the number of bytes written, or (size_t)-1 for a flag that this
 * library does not know, and then writes nothing. */
SCRAMBLE_API size_t scramble_encode_buffer(const void* in, size_t n, void* out, unsigned flags);
SCRAMBLE_API size_t scramble_decode_buffer(const void* in, size_t n, void* out, unsigned flags);

/* The library's version, "MAJOR.MINOR.PATCH": that of the library loaded,
 * which may be newer than SCRAMBLE_VERSION_STRING of the header that a
 * program was built with. */
SCRAMBLE_API const char* scramble_version(void);

#ifdef __cplusplus
}
#endif

#endif
