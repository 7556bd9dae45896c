// File names on Windows, with no Windows calls, so that the rules are tested
// on any host: the command line split as the C runtime splits it, with a
// mark on each argument whose wildcards were quoted; UTF-16 to and from the
// UTF-8 the programs work in (WTF-8, in fact: a lone surrogate, which an
// NTFS name can hold, keeps its three bytes, so that every name comes back
// as it was); and the \\?\ form that lets a path be longer than MAX_PATH.
#ifndef PLATFORM_WINDOWS_NAMES_H
#define PLATFORM_WINDOWS_NAMES_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace platform::windows {

struct argument {
    std::string text;  // UTF-8
    bool literal;      // a * or ? in quotes in its last part: a name, not a pattern
};

// UTF-16 to UTF-8; a lone surrogate becomes its own three bytes.
inline std::string to_utf8(const char16_t* s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// How many bytes of s, from its start, are one whole UTF-8 sequence, or 0
// where they are cut short at the end.  A byte that starts no sequence
// counts as one.
inline size_t sequence(const char* s, size_t n) {
    const auto c = static_cast<uint8_t>(s[0]);
    const size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
    if (len == 1) return 1;
    for (size_t i = 1; i < len; ++i) {
        if (i == n) return 0;
        if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return 1;
    }
    return len;
}

// UTF-8 to UTF-16, the inverse of to_utf8.  A byte that is no part of a
// sequence, which to_utf8 never writes, becomes U+FFFD.
inline std::u16string to_utf16(const char* s, size_t n) {
    std::u16string out;
    for (size_t i = 0; i < n;) {
        const auto c = static_cast<uint8_t>(s[i]);
        const size_t len = sequence(s + i, n - i);
        if (len <= 1) {
            out += c < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD';
            ++i;
            continue;
        }
        uint32_t v = c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) v = v << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
        i += len;
        if (v >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(v);
        }
    }
    return out;
}

inline std::u16string to_utf16(const std::string& s) { return to_utf16(s.data(), s.size()); }

// The arguments of a command line, without the program's name, split as
// the C runtime does it: spaces and tabs part them; a " starts or ends a
// quoted part; 2n backslashes before a " are n backslashes, and 2n + 1 are
// n and a literal "; in a quoted part "" is a literal "; other backslashes
// are themselves.  A wildcard in quotes is literal, as the C runtime's
// expansion takes it, and one outside them is a wildcard: "my dir"\*.txt
// is a pattern, "my dir\*.txt" a name; the mark is for the last part, after
// the last \, / or :, in quotes or not.  The program's name ends at the
// first space or tab, or, where it starts with ", at the next ", with no
// escapes.
inline std::vector<argument> split_command_line(const char16_t* line) {
    std::vector<argument> args;
    const char16_t* p = line;
    if (*p == u'"') {
        for (++p; *p && *p != u'"'; ++p) {
        }
        if (*p) ++p;
    } else {
        while (*p && *p != u' ' && *p != u'\t') ++p;
    }
    for (;;) {
        while (*p == u' ' || *p == u'\t') ++p;
        if (!*p) return args;
        std::u16string a;
        bool quotes = false, literal = false;
        while (*p) {
            size_t slashes = 0;
            while (p[slashes] == u'\\') ++slashes;
            if (p[slashes] == u'"') {
                a.append(slashes / 2, u'\\');
                if (slashes / 2) literal = false;  // a new last part
                p += slashes;
                if (slashes % 2) {
                    a += u'"';
                    ++p;
                } else if (quotes && p[1] == u'"') {
                    a += u'"';
                    p += 2;
                } else {
                    quotes = !quotes;
                    ++p;
                }
                continue;
            }
            if (slashes) {
                a.append(slashes, u'\\');
                literal = false;
                p += slashes;
                continue;
            }
            if (!quotes && (*p == u' ' || *p == u'\t')) break;
            if (*p == u'/' || *p == u':') literal = false;
            if (quotes && (*p == u'*' || *p == u'?')) literal = true;
            a += *p++;
        }
        args.push_back({to_utf8(a.data(), a.size()), literal});
    }
}

inline constexpr size_t max_path = 260;  // MAX_PATH, the NUL included

// A full path (as GetFullPathNameW gives it) as CreateFileW takes one longer
// than MAX_PATH: \\?\C:\..., or \\?\UNC\server\share\... for a share.  One
// that already has a \\?\ or \\.\ prefix, or is short, is left as it is.
inline std::u16string long_form(const std::u16string& full) {
    if (full.size() < max_path) return full;
    if (full.rfind(u"\\\\?\\", 0) == 0 || full.rfind(u"\\\\.\\", 0) == 0) return full;
    if (full.rfind(u"\\\\", 0) == 0) return u"\\\\?\\UNC\\" + full.substr(2);
    return u"\\\\?\\" + full;
}

}  // namespace platform::windows

#endif
