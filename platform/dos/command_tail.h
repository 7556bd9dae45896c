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
inline int split_command_tail(const volatile uint8_t* tail, const char* prog, char* text,
                              char** argv) {
    size_t n = tail[0];
    if (n > tail_room - 2) n = tail_room - 2;
    int argc = 0;
    argv[argc++] = const_cast<char*>(prog);
    size_t k = 0;
    bool in_word = false, quoted = false;
    for (size_t i = 1; i <= n; ++i) {
        const char c = static_cast<char>(tail[i]);
        if (c == '\r') break;
        if (c == '"') {
            quoted = !quoted;
            if (!in_word) argv[argc++] = text + k;
            in_word = true;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word) text[k++] = '\0';
            in_word = false;
            continue;
        }
        if (!in_word) argv[argc++] = text + k;
        in_word = true;
        text[k++] = c;
    }
    if (in_word) text[k++] = '\0';
    argv[argc] = nullptr;
    return argc;
}

}  // namespace platform::dos

#endif
