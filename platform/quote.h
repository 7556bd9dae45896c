// File names in messages, shown as GNU tools show them: as they are where
// they are plain, and otherwise quoted in the shell's own syntax, so that a
// message is always one line, no control character reaches the terminal,
// and the name can be pasted back into a shell.  Freestanding.
#ifndef PLATFORM_QUOTE_H
#define PLATFORM_QUOTE_H

#include <stddef.h>
#include <stdint.h>

namespace platform::quote {

// The length of the UTF-8 sequence of a printable character at p, or 0
// where p holds a control character, a C1 control, or bytes that are not
// UTF-8.
inline size_t printable(const char* s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    const uint8_t c = p[0];
    if (c >= 0x20 && c < 0x7F) return 1;
    size_t n;
    uint32_t v;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        v = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        v = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        v = c & 0x07u;
    } else {
        return 0;
    }
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        v = v << 6 | (p[i] & 0x3Fu);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    if (v < 0xA0 || v == 0x2028 || v == 0x2029) return 0;  // C1 controls, line breaks
    return n;
}

// Needs no quotes: letters, digits, a few marks, and printable non-ASCII.
inline bool plain_byte(char c, bool first) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    for (const char* m = "%+,-./:=@_^"; *m; ++m)
        if (c == *m) return true;
    return !first && (c == '~' || c == '#');
}

// Calls put(text, length) with the pieces of name as a message shows it:
//   plain.txt   'my file'   "it's"   'new'$'\n''line'   ''
template <class Put>
void name(const char* s, Put put) {
    bool plain = *s != '\0', controls = false, single = false, special = false;
    for (const char* p = s; *p;) {
        const size_t n = printable(p);
        if (n == 0) {
            controls = true;
            plain = false;
            ++p;
            continue;
        }
        if (n == 1) {
            if (!plain_byte(*p, p == s)) plain = false;
            single |= *p == '\'';
            special |= *p == '"' || *p == '$' || *p == '`' || *p == '\\' || *p == '!';
        }
        p += n;
    }
    size_t len = 0;
    while (s[len]) ++len;
    if (plain) return put(s, len);
    if (!controls && single && !special) {
        put("\"", 1);
        put(s, len);
        return put("\"", 1);
    }
    if (!controls && !single) {
        put("'", 1);
        put(s, len);
        return put("'", 1);
    }
    // Runs of printable characters in single quotes, each ' as '\'', and
    // runs of the rest as $'...' with the shell's escapes.
    if (len == 0) return put("''", 2);
    for (const char* p = s; *p;) {
        if (printable(p)) {
            put("'", 1);
            while (*p) {
                const size_t n = printable(p);
                if (n == 0) break;
                if (*p == '\'')
                    put("'\\''", 4);
                else
                    put(p, n);
                p += n;
            }
            put("'", 1);
        } else {
            put("$'", 2);
            for (; *p && !printable(p); ++p) {
                const auto c = static_cast<uint8_t>(*p);
                const char* const letters = "abtnvfr";  // \a is 7, \r is 13
                char e[4] = {'\\', 0, 0, 0};
                if (c >= 7 && c <= 13) {
                    e[1] = letters[c - 7];
                    put(e, 2);
                } else {
                    e[1] = static_cast<char>('0' + (c >> 6));
                    e[2] = static_cast<char>('0' + ((c >> 3) & 7));
                    e[3] = static_cast<char>('0' + (c & 7));
                    put(e, 4);
                }
            }
            put("'", 1);
        }
    }
}

}  // namespace platform::quote

#endif
