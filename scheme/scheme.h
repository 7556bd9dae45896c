// The scrambled text format, shared by scramble and unscramble on every
// platform.
//
// A scrambled text is the plain text transformed byte by byte, with no header
// and no end marker.  The first eight bytes (the prologue) are offset by
// scramble_key; every later byte (the body) becomes one code, or escape_byte
// followed by an operand:
//
//   plain 0x0A (newline)                    -> 0x01
//   plain 0xC0..0xFF, 0x00, 0x0C, 0x19      -> 0xC4, plain - 0x3F
//   any other plain byte p                  -> p + 1
//
// NUL, form feed and 0x19 are escaped so that NUL does not come back as a
// newline and a body never holds 0x0D or 0x1A.  The unscrambler undoes this
// and accepts any byte stream: body 0x01 gives a newline, 0xC4 d gives
// d + 0x3F, 0xFF, 0x0D and 0x1A give nothing, any other s gives s - 1.
// The only 0x0D and 0x1A a body can then hold are those a text-mode copy of
// the file added (a CR before each LF, ^Z padding at the end), so such a
// copy of a text of eight bytes or more still unscrambles to the same text.
//
// This is an obfuscation, not encryption: the key is in every copy of the
// programs.
//
// Freestanding: no allocation, no exceptions, no library calls, so that the
// same files build for the host and for 16-bit DOS.
#ifndef SCHEME_SCHEME_H
#define SCHEME_SCHEME_H

#include <stddef.h>
#include <stdint.h>

namespace scheme {

inline constexpr size_t prologue_length = 8;

// Each byte lies in 0x12..0x8B, so that no tab, CR, LF or printable ASCII character in the prologue
// scrambles to 0x0A, 0x0D or 0x1A, the bytes that a text-mode copy of a file changes.
inline constexpr uint8_t scramble_key[prologue_length] = {
    0x4B, 0x1F, 0x6D, 0x33, 0x8A, 0x27, 0x59, 0x7C,
};

inline constexpr uint8_t newline = 0x0A;
inline constexpr uint8_t newline_code = 0x01;
inline constexpr uint8_t escape_low = 0xC0;  // 0xC0..0xFF are escaped
inline constexpr uint8_t escape_byte = 0xC4;
inline constexpr uint8_t escape_lower = 0x40;  // lowered by this before the +1
// So an operand is its plain byte less this, 0x3F, and the plain byte is the
// operand plus it.
inline constexpr uint8_t escape_offset = escape_lower - 1;

// Body bytes that unscramble drops: 0xFF, and the two that only a text-mode
// copy puts in a body.
inline constexpr uint8_t drop_byte = 0xFF;
inline constexpr uint8_t added_cr = 0x0D;
inline constexpr uint8_t added_eof = 0x1A;

constexpr bool is_dropped(uint8_t s) { return s == drop_byte || s == added_cr || s == added_eof; }

// Low bytes that are escaped as well: a plain code for them would be lost
// (NUL, as 0x01, would come back as a newline) or taken for what a text-mode
// copy adds (0x0C as 0x0D, 0x19 as 0x1A).
inline constexpr uint8_t escaped_nul = 0x00;
inline constexpr uint8_t escaped_form_feed = 0x0C;
inline constexpr uint8_t escaped_eof = 0x19;

constexpr bool is_escaped(uint8_t p) {
    return p >= escape_low || p == escaped_nul || p == escaped_form_feed || p == escaped_eof;
}

// The operand written after escape_byte for an escaped plain byte p.
constexpr uint8_t escape_operand(uint8_t p) { return static_cast<uint8_t>(p - escape_offset); }

// What the unscrambler writes for the operand d of an escape.
constexpr uint8_t unescape(uint8_t d) { return static_cast<uint8_t>(d + escape_offset); }

inline constexpr uint8_t tab = 0x09;
inline constexpr uint8_t tab_code = 0x0A;  // tab + 1, and also a line feed

// A tool that ends the last line of a file (a mail program, an editor, an
// FTP client in ASCII mode) adds a 0x0A, a CR LF, or a CR LF and ^Z padding.
// So a body 0x0A with nothing after it but bytes that give nothing gives
// nothing itself, and a tab that is the last byte of a text is written as
// its escape, escape_byte 0xCA, which every unscrambler reads as a tab.  No
// scrambled text then ends in 0x0A, and one that a tool has given a final
// line end unscrambles to the same text.

// Streaming state of the scrambler: how much of the prologue is done, and
// whether the text so far ends in a body tab, which is written only when the
// next byte of the text, or the end of it, says how.
struct encoder {
    uint8_t position = 0;
    bool tab = false;
};

// Streaming state of the unscrambler: prologue position, whether the last
// byte seen was an escape_byte whose operand has not arrived yet, and
// whether a body 0x0A waits for a byte that gives something.  escape and
// tab are never both set.
struct decoder {
    uint8_t position = 0;
    bool escape = false;
    bool tab = false;
};

// Room each call needs for its output: the codes of n bytes, and a byte
// held back from the call before.
constexpr size_t encode_room(size_t n) { return 2 * n + 1; }
constexpr size_t decode_room(size_t n) { return n + 1; }
constexpr size_t decode_text_room(size_t n) { return 2 * n + 1; }
inline constexpr size_t encode_end_room = 2;

// Scrambles in[0..n) into out and returns the number of bytes written.  out
// must have room for encode_room(n) bytes.  The output is the same however a
// stream is split into calls.  A body tab that ends in is held in state
// until the next call or encode_end; nothing else is pending between calls,
// and a stream shorter than the prologue gives one byte per byte.
size_t encode(encoder& state, const uint8_t* in, size_t n, uint8_t* out);

// Ends the text: writes a held tab as its escape into out, which must have
// room for encode_end_room bytes, and returns the number written.  state is
// then that of a new text.
size_t encode_end(encoder& state, uint8_t* out);

// Unscrambles in[0..n) into out and returns the number of bytes written,
// which is at most n, and one more where a 0x0A held from the call before
// turns out to be a tab: out must have room for decode_room(n) bytes.  An
// escape_byte at the end of a buffer is remembered in state, and so is a
// 0x0A that only bytes that give nothing follow.
size_t decode(decoder& state, const uint8_t* in, size_t n, uint8_t* out);

// Ends the scrambled text: a held 0x0A, or an escape_byte whose operand never
// came, gives nothing.  state is then that of a new text.
void decode_end(decoder& state);

// How a platform stores plain text, handed in where plain text is read or
// written.  With crlf, a text ends at its first ^Z and its CRs are not part
// of it, and a CR goes before every LF when one is written: DOS text mode.
struct text_rules {
    bool crlf = false;
};

inline constexpr uint8_t text_cr = 0x0D;
inline constexpr uint8_t text_lf = 0x0A;
inline constexpr uint8_t text_eof = 0x1A;

// encode for a plain text stored by rules: with crlf, CRs are dropped, and
// a ^Z ends the text: ended is set, and nothing after it is taken.  out must
// have room for encode_room(n) bytes.
size_t encode_text(encoder& state, const uint8_t* in, size_t n, uint8_t* out, text_rules rules,
                   bool& ended);

// decode into a plain text stored by rules: with crlf, a CR before every
// LF.  out must have room for decode_text_room(n) bytes.
size_t decode_text(decoder& state, const uint8_t* in, size_t n, uint8_t* out, text_rules rules);

// The ways encode and decode can work, slowest first: one byte at a time
// through a table of codes (the reference), one table look-up a byte with
// the text rules fused in (all there is on DOS), 16-byte blocks of the body
// transformed at once where no byte in them needs a code of its own, and
// blocks with escapes expanded or compacted by byte shuffles, and the same
// in blocks of 32 under AVX2, and in blocks of 64 under AVX-512, expanded
// and compressed under masks.  All give the same output; encode and decode
// take the fastest that this build and machine have.
enum class path : uint8_t { bytewise, fused, blocks, shuffles, avx2, avx512 };

bool have_path(path p);
path fastest_path();

// encode and decode along a given path, which must be one that have_path
// accepts.  For tests and benchmarks.
size_t encode_with(path p, encoder& state, const uint8_t* in, size_t n, uint8_t* out);
size_t decode_with(path p, decoder& state, const uint8_t* in, size_t n, uint8_t* out);

}  // namespace scheme

#endif
