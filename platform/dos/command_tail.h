// The command line on DOS: the tail that DOS leaves at offset 80h of the
// program segment, a length byte and then the text, split into words as
// the C libraries of DOS do it: spaces and tabs part words, double quotes
// keep them together and are dropped.  No DOS calls here, so that the
// rules are tested on any host.
#ifndef PLATFORM_DOS_COMMAND_TAIL_H
#define PLATFORM_DOS_COMMAND_TAIL_H

#include <stddef.h>
#include <stdint.h>

namespace platform::dos {

inline constexpr size_t tail_room = 128;  // the tail's bytes, length byte included
inline constexpr size_t max_args = tail_room / 2 + 2;

// Splits tail into text (tail_room bytes) and argv (max_args entries):
// argv[0] is prog, argv[argc] is null.  Returns argc.
inline int split_command_tail(const uint8_t* tail, const char* prog, char* text, char** argv) {
    const uint8_t* p = tail + 1;
    const uint8_t* const end = p + (tail[0] < tail_room - 2 ? tail[0] : tail_room - 2);
    char** a = argv;
    *a++ = const_cast<char*>(prog);
    char* t = text;
    bool in_word = false, quoted = false;
    for (; p < end && *p != '\r'; ++p) {
        const char c = static_cast<char>(*p);
        const bool quote = c == '"';
        quoted ^= quote;
        if (!quoted && !quote && (c == ' ' || c == '\t')) {
            if (in_word) *t++ = '\0';
            in_word = false;
            continue;
        }
        if (!in_word) *a++ = t;
        in_word = true;
        if (!quote) *t++ = c;
    }
    if (in_word) *t = '\0';
    *a = nullptr;
    return static_cast<int>(a - argv);
}

}  // namespace platform::dos

#endif
