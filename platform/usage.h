// The usage that --help and /? print, made once for every platform from the
// option table and the system's traits, at compile time, so that an image
// holds the text alone: % stands for the program's name, $ for what it
// does.  As GNU tools write it where the system's messages are GNU's, and
// in DOS's short form elsewhere.  Freestanding.
#ifndef PLATFORM_USAGE_H
#define PLATFORM_USAGE_H

#include <stddef.h>

#include "platform/command_line.h"

namespace platform {

namespace detail {

constexpr size_t length(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Counts what a writer would write, or writes it.
struct counter {
    size_t n = 0;
    constexpr void put(char) { ++n; }
};
struct filler {
    char* p;
    constexpr void put(char c) { *p++ = c; }
};

template <class S, class Out>
class usage_writer {
public:
    explicit constexpr usage_writer(Out& out) : out_(out) {}

    constexpr void write() {
        constexpr option_syntax syntax = S::syntax;
        put("Usage: %");
        for (const auto& o : option_table)
            if (o.what == request::run && shown(o)) {
                put(" [");
                if (syntax.dashes && o.name) {
                    put(o.name);
                } else {
                    put("/");
                    put(o.switch_name);
                }
                put("]");
            }
        line(" [FILE]...");
        line("$");
        put("With no FILE");
        put(syntax.dashes ? ", or when FILE is -," : ",");
        line(" read standard input.");
        if constexpr (S::gnu_messages) {
            line("");
            const size_t column = widest() + 2;
            for (const auto& o : option_table) {
                if (!shown(o)) continue;
                const size_t left = option_column(o, true);
                spaces(column - left);
                for (const char* p = o.about; *p; ++p) {
                    if (*p == '\n') {
                        line("");
                        spaces(column);
                    } else {
                        out_.put(*p);
                    }
                }
                line("");
            }
            line("");
            line("Exit status is 0 on success, 1 after a read or write error, and 2");
            put("after a bad ");
            put(kind());
            put(".");
            if (S::man_page) put("  See %(1).");
            line("");
            if (S::web_page != nullptr) {
                line("The same in a web browser, offline, from one file:");
                put("  ");
                line(S::web_page);
            }
        } else {
            for (const auto& o : option_table) {
                if (o.what != request::run || !o.brief || !shown(o)) continue;
                if (syntax.switches) {
                    put("/");
                    put(o.switch_name);
                } else {
                    put(o.name);
                }
                put(": ");
                line(o.brief);
            }
            put("ERRORLEVEL 0: done, 1: an error, 2: a bad ");
            put(kind());
            line(".");
        }
    }

private:
    // Whether the option can be given here at all.
    static constexpr bool shown(const option& o) {
        return (S::syntax.dashes && o.name) || (S::syntax.switches && o.switch_name);
    }
    static constexpr const char* kind() {
        return S::syntax.dashes && S::syntax.switches ? "option or switch"
               : S::syntax.dashes                     ? "option"
                                                      : "switch";
    }
    // The forms of an option, as GNU's -x, --long: "  /x, --long", the
    // switch in lower case, as the long names are, and a long name in the
    // column after "  -x, " where the switch is that short.  Written where
    // write is set; the width either way.
    constexpr size_t option_column(const option& o, bool write) {
        size_t n = 2;
        const bool sw = S::syntax.switches && o.switch_name;
        const bool dashed = S::syntax.dashes && o.name;
        if (write) spaces(2);
        if (sw) {
            if (write) out_.put('/');
            for (const char* p = o.switch_name; *p; ++p)
                if (write)
                    out_.put(*p >= 'A' && *p <= 'Z' ? static_cast<char>(*p - 'A' + 'a') : *p);
            n += 1 + length(o.switch_name);
            if (dashed) {
                if (write) put(", ");
                n += 2;
            }
        }
        if (dashed) {
            if (n < 6) {
                if (write) spaces(6 - n);
                n = 6;
            }
            if (write) put(o.name);
            n += length(o.name);
        }
        return n;
    }
    constexpr size_t widest() {
        size_t most = 0;
        for (const auto& o : option_table)
            if (shown(o) && option_column(o, false) > most) most = option_column(o, false);
        return most;
    }
    constexpr void put(const char* s) {
        while (*s) out_.put(*s++);
    }
    constexpr void line(const char* s) {
        put(s);
        put(S::line_end);
    }
    constexpr void spaces(size_t n) {
        while (n--) out_.put(' ');
    }

    Out& out_;
};

template <size_t n>
struct text {
    char s[n];
};

template <class S>
constexpr size_t usage_size() {
    counter c;
    usage_writer<S, counter>(c).write();
    return c.n + 1;
}

template <class S>
constexpr text<usage_size<S>()> make_usage() {
    text<usage_size<S>()> t{};
    filler f{t.s};
    usage_writer<S, filler>(f).write();
    return t;
}

}  // namespace detail

// The usage of a system S, as one string.
template <class S>
inline constexpr auto usage = detail::make_usage<S>();

}  // namespace platform

#endif
