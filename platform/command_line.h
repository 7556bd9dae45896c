// The command line of both programs on every platform: options, then the
// files to read in order.  How options are written (GNU's -x and --long,
// DOS's /x, or both on Windows) is data each platform hands in.
// Freestanding, so that DOS has it too.
#ifndef PLATFORM_COMMAND_LINE_H
#define PLATFORM_COMMAND_LINE_H

#include <stddef.h>

namespace platform {

struct option_syntax {
    bool gnu;       // -x and --long options, -- ends them, - is standard input
    bool switches;  // /x switches, which may be joined, as in /X/Y
};

enum class request { run, help, version, bad_option };

// Why an option was refused.
enum class fault {
    none,
    unknown_long,       // --frobnicate
    unknown_short,      // -x, or -xy: letter is 'x'
    takes_no_argument,  // --help=foo: option is "--help"
    bad_switch,         // /x, or the /x of /?/x or /x/?
};

struct command_line {
    request what = request::run;
    fault why = fault::none;
    const char* bad = nullptr;     // with bad_option: the argument
    char letter = 0;               // with unknown_short
    const char* option = nullptr;  // with takes_no_argument: the option's full name
    char** operands = nullptr;     // the files, in order
    int count = 0;
    bool crlf = false;  // --crlf or /CRLF: the plain text is stored as DOS stores it
};

namespace detail {

// The options, long ones with their dashes and switches without their /,
// in capitals.  One whose request is run is a setting: the operands still
// follow.
struct option {
    const char* name;
    request what;
    bool crlf;  // it asks for DOS text on the plain side
};

inline constexpr option long_options[] = {
    {"--help", request::help, false},
    {"--version", request::version, false},
    {"--crlf", request::run, true},
};
inline constexpr option switches[] = {
    {"?", request::help, false},
    {"CRLF", request::run, true},
};

// Whether [p, end) names the switch name, in any case, as DOS takes them.
inline bool is_switch(const char* p, const char* end, const char* name) {
    for (; p != end; ++p, ++name) {
        const char c = *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
        if (c != *name) return false;
    }
    return *name == '\0';
}

// One argument of switches: /X, or several joined, /X/Y, taken in order.
// An unknown one is refused by its own name: a NUL cuts it from those after
// it, in the argument itself, which C and DOS leave writable.
inline void read_switches(char* a, command_line& c) {
    while (*a == '/') {
        char* end = a + 1;
        while (*end && *end != '/') ++end;
        const option* found = nullptr;
        for (const auto& o : switches)
            if (is_switch(a + 1, end, o.name)) found = &o;
        if (!found) {
            *end = '\0';
            c.what = request::bad_option;
            c.why = fault::bad_switch;
            c.bad = a;
            return;
        }
        c.what = found->what;
        if (c.what != request::run) return;
        c.crlf |= found->crlf;
        a = end;
    }
}

// --NAME or --NAME=VALUE, where NAME is the whole of a long option or a
// part of it that no other option starts with, as GNU tools take them.
inline void read_long(char* a, command_line& c) {
    const char* end = a;
    while (*end && *end != '=') ++end;
    const option* found = nullptr;
    int matches = 0;
    for (const auto& o : long_options) {
        const char* p = a;
        const char* q = o.name;
        while (p != end && *p == *q) ++p, ++q;
        if (p != end) continue;
        if (*q == '\0') {  // the whole name: no other match counts
            found = &o;
            matches = 1;
            break;
        }
        found = &o;
        ++matches;
    }
    c.what = request::bad_option;
    c.bad = a;
    if (matches != 1) {
        c.why = fault::unknown_long;
    } else if (*end == '=') {
        c.why = fault::takes_no_argument;
        c.option = found->name;
    } else {
        c.what = found->what;
        c.bad = nullptr;
        c.crlf |= found->crlf;
    }
}

}  // namespace detail

// Reads argv[1..argc).  The first request for help or the version, or the
// first refused option, decides; otherwise the settings are taken and the
// operands are gathered in order at the front of argv.  After -- every
// argument is an operand, and - always is one.
template <const option_syntax& s>
command_line parse(int argc, char** argv) {
    command_line c;
    c.operands = argv + 1;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        char* a = argv[i];
        if (options && s.gnu && a[0] == '-' && a[1] != '\0') {
            if (a[1] == '-' && a[2] == '\0') {
                options = false;
                continue;
            }
            if (a[1] == '-') {
                detail::read_long(a, c);
                if (c.what == request::run) continue;
            } else {
                c.what = request::bad_option;
                c.why = fault::unknown_short;
                c.bad = a;
                c.letter = a[1];
            }
            return c;
        }
        if (options && s.switches && a[0] == '/') {
            detail::read_switches(a, c);
            if (c.what == request::run) continue;
            return c;
        }
        c.operands[c.count++] = a;
    }
    return c;
}

// The files to read, one after another.  With no operand at all, standard
// input, once, under the name nullptr.  One made by default hands out
// nothing.
class file_list {
public:
    file_list() = default;
    explicit file_list(const command_line& c)
        : next_(c.operands), left_(c.count), stdin_(c.count == 0) {}

    // Hands out the next name; false when none is left.
    bool next(const char*& name) {
        if (stdin_) {
            stdin_ = false;
            name = nullptr;
            return true;
        }
        if (left_ == 0) return false;
        --left_;
        name = *next_++;
        return true;
    }

private:
    char** next_ = nullptr;
    int left_ = 0;
    bool stdin_ = false;
};

}  // namespace platform

#endif
