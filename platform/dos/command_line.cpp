// The start-up's half of the command line: split the tail of the program
// segment into the argv that main gets.
#include <stdint.h>

#include "command_tail.h"

namespace {
char text[platform::dos::tail_room];
}  // namespace

extern "C" {

char* dos_argv[platform::dos::max_args];

// Called by the start-up before main; returns argc.
int dos_command_line() {
    // The tail lies at offset 80h of our segment.  Through the asm the
    // compiler sees an address it cannot take for a null pointer's.
    const uint8_t* tail;
    asm("" : "=r"(tail) : "0"(0x80));
    return platform::dos::split_command_tail(tail, "", text, dos_argv);
}
}
