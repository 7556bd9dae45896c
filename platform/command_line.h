// The command line of both programs on every platform: options, then the
// files to read in order.  How options are written (-- on Unix, / on DOS)
// is data each platform hands in.  Freestanding, so that DOS has it too.
#ifndef PLATFORM_COMMAND_LINE_H
#define PLATFORM_COMMAND_LINE_H

#include <stddef.h>

namespace platform {

struct option_syntax {
    char switch_char;        // an argument that starts with it is an option
    const char* help;        // asks for the usage
    const char* version;     // asks for the version; nullptr: none
    const char* end;         // ends the options; nullptr: none
    const char* stdin_name;  // the operand that stands for standard input
    const char* other_help;  // another way to ask for the usage; nullptr: none
};

enum class request { run, help, version, bad_option };

struct command_line {
    request what = request::run;
    const char* bad = nullptr;  // with bad_option: the argument
    char** operands = nullptr;  // the files, in order
    int count = 0;
};

namespace detail {
inline bool same(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return false;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
}  // namespace detail

// Reads argv[1..argc).  The first request for help or the version, or the
// first unknown option, decides; otherwise the operands are gathered in
// order at the front of argv.  After the end marker every argument is an
// operand; the stdin name always is one.
inline command_line parse(int argc, char** argv, const option_syntax& s) {
    command_line c;
    c.operands = argv + 1;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        char* a = argv[i];
        if (options && detail::same(a, s.end)) {
            options = false;
            continue;
        }
        if (options && detail::same(a, s.other_help)) {
            c.what = request::help;
            return c;
        }
        if (options && a[0] == s.switch_char && !detail::same(a, s.stdin_name)) {
            if (detail::same(a, s.help)) {
                c.what = request::help;
            } else if (detail::same(a, s.version)) {
                c.what = request::version;
            } else {
                c.what = request::bad_option;
                c.bad = a;
            }
            return c;
        }
        c.operands[c.count++] = a;
    }
    return c;
}

// The files to read, one after another.  With no operand at all, standard
// input, once, under the name nullptr.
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
    bool stdin_ = true;
};

}  // namespace platform

#endif
