// What --version prints, on every platform that has the option: the
// program and its version, then the copyright and the licence, as GNU
// tools print them.  The package is named in parentheses only where the
// program's name is not the package's own.
#ifndef PLATFORM_VERSION_H
#define PLATFORM_VERSION_H

#include <stddef.h>
#include <stdio.h>
#include <string.h>

namespace platform {

// Writes the text into buf (cap bytes, cut to fit), each line ended with
// eol; returns its length.
inline size_t version_text(char* buf, size_t cap, const char* prog, const char* eol) {
    const bool own = strcmp(prog, SCRAMBLE_PACKAGE) == 0;
    const int n = snprintf(buf, cap,
                           "%s%s%s%s %s%s"
                           "Copyright (C) 2026 The scramble developers.%s"
                           "License: MIT.%s"
                           "This is free software: you are free to change and redistribute it.%s"
                           "There is NO WARRANTY, to the extent permitted by law.%s",
                           prog, own ? "" : " (", own ? "" : SCRAMBLE_PACKAGE, own ? "" : ")",
                           SCRAMBLE_VERSION, eol, eol, eol, eol, eol);
    if (n < 0 || cap == 0) return 0;
    return size_t(n) < cap ? size_t(n) : cap - 1;
}

}  // namespace platform

#endif
