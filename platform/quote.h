// File names in messages, shown as each platform's shell would take them
// back: as they are where they are plain, and otherwise quoted in the
// shell's own syntax (a POSIX shell's, or cmd's), so that a message is
// always one line and no control character reaches the terminal.
// Freestanding.
#ifndef PLATFORM_QUOTE_H
#define PLATFORM_QUOTE_H

#include <stddef.h>
#include <stdint.h>

namespace platform::quote {

// The length of the UTF-8 sequence of a printable character at p, or 0
// where p holds a control character, a C1 control, or bytes that are not
// UTF-8.  Where the terminal's character set is not UTF-8, only printable
// ASCII is printable.
inline size_t printable(const char* s, bool utf8 = true) {
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    const uint8_t c = p[0];
    if (c >= 0x20 && c < 0x7F) return 1;
    if (!utf8) return 0;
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

// Calls put(text, length) with the pieces of a name as a POSIX shell takes
// it back, as GNU tools show it; utf8: the terminal's character set is
// UTF-8, so that a character beyond ASCII is shown as it is.
//   plain.txt   'my file'   "it's"   'new'$'\n''line'   ''$'\303\251''.txt'
template <class Put>
void shell(const char* s, bool utf8, Put put) {
    bool plain = *s != '\0', controls = false, single = false, special = false;
    for (const char* p = s; *p;) {
        const size_t n = printable(p, utf8);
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
    // runs of the rest as $'...' with the shell's escapes.  Like GNU's, the
    // form starts with a quote, an empty one where the name starts with a
    // character that is not printable.
    if (!printable(s, utf8)) put("''", 2);
    for (const char* p = s; *p;) {
        if (printable(p, utf8)) {
            put("'", 1);
            while (*p) {
                const size_t n = printable(p, utf8);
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
            for (; *p && !printable(p, utf8); ++p) {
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

// Calls put(text, length) with the pieces of a name as cmd takes it back:
// as it is where it is plain, and in double quotes where cmd needs them, for
// a space or one of the characters that cmd's own file name completion
// quotes, and for those that cmd itself acts on.  Inside the quotes a " is
// \" and backslashes before a " are doubled, as the C runtime reads them
// back.  cmd has no way to write a control character: each, and each run
// of bytes that is not UTF-8, is shown as ?.
//   plain.txt   "my file"   "a&b"   "C:\my dir\\"   "tab?here"
template <class Put>
void cmd(const char* s, Put put) {
    bool quotes = *s == '\0';
    for (const char* p = s; *p && !quotes; ++p)
        for (const char* m = " &|<>^%()=;,[]{}!'+`~\""; *m; ++m)
            if (*p == *m) quotes = true;
    if (quotes) put("\"", 1);
    size_t slashes = 0;  // backslashes just put
    for (const char* p = s; *p;) {
        const size_t n = printable(p);
        if (n == 0) {
            put("?", 1);
            for (++p; static_cast<uint8_t>(*p) >= 0x80 && static_cast<uint8_t>(*p) < 0xC0; ++p) {
            }
            slashes = 0;
            continue;
        }
        if (*p == '"') {
            for (size_t i = 0; i < slashes; ++i) put("\\", 1);
            put("\\\"", 2);
            slashes = 0;
        } else {
            put(p, n);
            slashes = *p == '\\' ? slashes + 1 : 0;
        }
        p += n;
    }
    if (quotes) {
        for (size_t i = 0; i < slashes; ++i) put("\\", 1);
        put("\"", 1);
    }
}

// Whether the locale's character set is UTF-8, from the variables that name
// the locale, without loading it: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty, as POSIX orders them, and the character set
// after its dot (en_US.UTF-8, C.utf8, de_DE.UTF-8@euro).  None, or one that
// names no character set (C, POSIX, en_US), is not UTF-8.
inline bool utf8_locale(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* name = lc_all && *lc_all ? lc_all : lc_ctype && *lc_ctype ? lc_ctype : lang;
    if (name == nullptr) return false;
    const char* set = nullptr;
    for (const char* p = name; *p && *p != '@'; ++p)
        if (*p == '.') set = p + 1;
    if (set == nullptr) return false;
    // utf8, UTF-8, utf_8 alike
    const char* want = "utf8";
    for (const char* p = set; *p && *p != '@'; ++p) {
        if (*p == '-' || *p == '_') continue;
        const char c = *p >= 'A' && *p <= 'Z' ? static_cast<char>(*p - 'A' + 'a') : *p;
        if (*want == '\0' || c != *want) return false;
        ++want;
    }
    return *want == '\0';
}

}  // namespace platform::quote

#endif
