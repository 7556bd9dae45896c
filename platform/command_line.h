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
    bool switches;  // /x switches: /? asks for the usage, any other is refused
};

enum class request { run, help, version, bad_option };

// Why an option was refused.
enum class fault {
    none,
    unknown_long,       // --frobnicate
    unknown_short,      // -x, or -xy: letter is 'x'
    takes_no_argument,  // --help=foo: option is "--help"
    bad_switch,         // /x
};

struct command_line {
    request what = request::run;
    fault why = fault::none;
    const char* bad = nullptr;     // with bad_option: the argument
    char letter = 0;               // with unknown_short
    const char* option = nullptr;  // with takes_no_argument: the option's full name
    char** operands = nullptr;     // the files, in order
    int count = 0;
};

namespace detail {

struct long_option {
    const char* name;  // with its dashes
    request what;
};

inline constexpr long_option long_options[] = {
    {"--help", request::help},
    {"--version", request::version},
};

inline bool same(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// --NAME or --NAME=VALUE, where NAME is the whole of a long option or a
// part of it that no other option starts with, as GNU tools take them.
inline void read_long(char* a, command_line& c) {
    const char* end = a;
    while (*end && *end != '=') ++end;
    const long_option* found = nullptr;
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
    }
}

}  // namespace detail

// Reads argv[1..argc).  The first request for help or the version, or the
// first refused option, decides; otherwise the operands are gathered in
// order at the front of argv.  After -- every argument is an operand, and
// - always is one.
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
            } else {
                c.what = request::bad_option;
                c.why = fault::unknown_short;
                c.bad = a;
                c.letter = a[1];
            }
            return c;
        }
        if (options && s.switches && a[0] == '/') {
            if (detail::same(a, "/?")) {
                c.what = request::help;
            } else {
                c.what = request::bad_option;
                c.why = fault::bad_switch;
                c.bad = a;
            }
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
