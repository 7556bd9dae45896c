// The programs' streams on every platform: the command line, the operands
// read one after another, standard output, and every message and exit
// status.  The rules are here, once; each platform supplies only its
// system's data and calls, as a class that meets platform::system
// (platform/system.h).
#ifndef PLATFORM_FRONT_H
#define PLATFORM_FRONT_H

#include <stddef.h>
#include <stdint.h>

#include "platform/command_line.h"
#include "platform/content.h"
#include "platform/quote.h"
#include "platform/system.h"
#include "platform/usage.h"

namespace platform {

template <system System>
class front {
public:
    static constexpr size_t block = System::block;

    // All zero, so that a front at namespace scope costs a program no code
    // and no bytes of its image.
    front() = default;

    // Takes the command line of the program prog, the name its messages
    // give.  Prints the usage (summary says what the program does) or the
    // version, or reports a bad option, and then returns false: there is
    // nothing to read.  Else returns true.
    bool start(const char* prog, int argc, char** argv, const char* summary);

    // Opens the next input: the next operand, or standard input where there
    // is none.  One that cannot be opened, or that is the output's own file,
    // is reported, and the one after it is tried.  false when none is left,
    // or once a write has failed.
    bool next();

    // Reads what the current input has, up to cap bytes, waiting for at
    // least one.  0 at its end, after a read error that is reported at
    // once, and once a write has failed.
    size_t read(uint8_t* buf, size_t cap);

    // Where the bytes of the last read are: own, which it was given, or a
    // buffer of the system's that a reader filled ahead, which they were
    // not copied out of.  They stay there until the next read.
    const uint8_t* bytes_read(uint8_t* own) { return sys_.read_bytes(file_, own); }

    // Writes all n bytes.  false after a write error that finish() reports,
    // or when the reader has gone; nothing more is written then.
    bool write(const uint8_t* buf, size_t n);

    // Where to make the output that the next write takes: own, which has
    // room for a block's output, or a buffer of the system's with as much
    // room, which the write then takes without a copy.
    uint8_t* room(uint8_t* own) { return sys_.room(own); }

    // Whether c is stored as DOS stores text: so on the system, or asked
    // for with --crlf, where a text is to match the DOS programs' own.
    bool stores_crlf(content c) const {
        return sys_.stores_crlf(c) || (crlf_ && c == content::text);
    }

    // The current input's text has ended (at a ^Z): the rest is not read.
    void end_text() { close_input(); }

    // Closes standard output, reports a write error, or one from the close,
    // and returns the exit status: 2 after a bad option, 1 after any other
    // failure, else 0.
    int finish();

private:
    using file = typename System::file;
    using error = typename System::error;

    // One message on standard error, in pieces, never cut: a long one goes
    // out in several writes.  With no room for a buffer, each piece goes
    // out as it comes.
    class message {
    public:
        explicit message(front& f, bool named = true) : f_(f) {
            if (named) add(f.prog_);
        }
        ~message() {
            add(System::line_end);
            flush();
        }
        message& add(const char* s) {
            size_t n = 0;
            while (s[n]) ++n;
            return add(s, n);
        }
        message& add(const char* s, size_t n) {
            if constexpr (System::message_room == 0) {
                f_.sys_.put_error(s, n);
            } else {
                for (; n > 0; --n) {
                    if (k_ == sizeof buf_) flush();
                    buf_[k_++] = *s++;
                }
            }
            return *this;
        }
        message& name(const char* s) {
            f_.sys_.show_name(s, *this);
            return *this;
        }
        // An option as GNU tools show it, always in quotes: '--foo'.
        message& quoted(const char* s) {
            bool plain = *s != '\0';
            for (const char* p = s; *p; ++p) plain &= quote::plain_byte(*p, p == s);
            if (plain) return add("'").add(s).add("'");
            return name(s);
        }

    private:
        static constexpr size_t room = System::message_room ? System::message_room : 1;
        void flush() {
            if constexpr (System::message_room != 0) f_.sys_.put_error(buf_, k_);
            k_ = 0;
        }
        front& f_;
        char buf_[room];
        size_t k_ = 0;
    };

    // One line: the program's name, a, name shown as names are, b and c.
    [[gnu::noinline]] void report(const char* a, const char* name = nullptr, const char* b = "",
                                  const char* c = "") {
        message m(*this);
        m.add(a);
        if (name) m.name(name);
        m.add(b).add(c);
    }

    // Whether the last part of a name holds a wildcard.
    static bool is_pattern(const char* s) {
        for (s = last_part(s, System::separators); *s; ++s)
            if (*s == '*' || *s == '?') return true;
        return false;
    }

    // The next name to open: the next operand, or the next file that a
    // pattern among them matches.
    bool next_name();

    void put_text(const char* s, const char* summary);
    void close_input();
    void fail_input(error e, bool reading);
    void bad_option(const command_line& c);

    const char* prog_ = nullptr;
    System sys_;
    file_list files_;          // the operands still to open
    file file_{};              // the input being read
    bool open_ = false;        // there is one
    bool from_stdin_ = false;  // it is standard input
    bool crlf_ = false;        // --crlf: the plain side is DOS text
    const char* name_ = nullptr;
    int status_ = 0;
    bool matching_ = false;      // name_ came from a pattern, which may match more
    bool write_failed_ = false;  // the output is done with
    bool reader_gone_ = false;
    error write_error_{};
};

// The usage and the version go to standard output: s with % for the
// program's name and $ for the summary.
template <system System>
void front<System>::put_text(const char* s, const char* summary) {
    while (*s && !write_failed_) {
        const char* p = s;
        while (*p && *p != '%' && *p != '$') ++p;
        write(reinterpret_cast<const uint8_t*>(s), static_cast<size_t>(p - s));
        if (*p == '\0') break;
        const char* value = *p == '%' ? prog_ : summary;
        size_t n = 0;
        while (value[n]) ++n;
        write(reinterpret_cast<const uint8_t*>(value), n);
        s = p + 1;
    }
}

template <system System>
void front<System>::bad_option(const command_line& c) {
    status_ = 2;
    if (!System::gnu_messages || c.why == fault::bad_switch)
        return report(": invalid switch ", c.bad);
    switch (c.why) {
        case fault::unknown_long:
            message(*this).add(": unrecognized option ").quoted(c.bad);
            break;
        case fault::unknown_short: {
            const char letter[] = {c.letter, '\0'};
            message(*this).add(": invalid option -- ").quoted(letter);
            break;
        }
        case fault::takes_no_argument:
            message(*this).add(": option '").add(c.option).add("' doesn't allow an argument");
            break;
        case fault::none:
        case fault::bad_switch:
            break;
    }
    message(*this, false).add("Try '").add(prog_).add(" --help' for more information.");
}

template <system System>
bool front<System>::start(const char* prog, int argc, char** argv, const char* summary) {
    prog_ = prog;
    sys_.arguments(argc, argv);
    const command_line c = parse<System::syntax>(argc, argv);
    switch (c.what) {
        case request::run:
            break;
        case request::help:
            put_text(usage<System>.s, summary);
            return false;
        case request::version:
            if constexpr (System::syntax.dashes) {
                char text[512];
                write(reinterpret_cast<const uint8_t*>(text),
                      sys_.version(text, sizeof text, prog_));
            }
            return false;
        case request::bad_option:
            bad_option(c);
            return false;
    }
    files_ = file_list(c);
    crlf_ = c.crlf;
    sys_.begin();
    return true;
}

template <system System>
void front<System>::close_input() {
    if (open_ && !from_stdin_) sys_.close(file_);
    open_ = false;
}

// "prog: NAME: why", or for standard input "prog: read error: why", where
// the system gives a why.
template <system System>
void front<System>::fail_input(error e, bool reading) {
    status_ = 1;
    const char* why = sys_.text(e);
    if (from_stdin_ && reading)
        report(": read error", nullptr, why ? ": " : "", why ? why : "");
    else
        report(": ", name_, ": ", why ? why : "read error");
}

template <system System>
bool front<System>::next_name() {
    if constexpr (System::wildcards) {
        if (matching_ && sys_.find_next(name_)) return true;
        matching_ = false;
        for (;;) {
            if (!files_.next(name_)) return false;
            const char* pattern = name_;
            if (pattern == nullptr || !is_pattern(pattern) || !sys_.expands(pattern)) return true;
            if (sys_.find_first(pattern, name_)) return matching_ = true;
            // Nothing matches: said as a missing file is.
            name_ = pattern;
            from_stdin_ = false;
            fail_input(System::not_found, false);
        }
    } else {
        return files_.next(name_);
    }
}

template <system System>
bool front<System>::next() {
    close_input();
    while (!write_failed_ && !reader_gone_) {
        if (!next_name()) return false;
        from_stdin_ = name_ == nullptr || (System::syntax.dashes && name_[0] == '-' && !name_[1]);
        if (name_ == nullptr) name_ = "-";
        error e{};
        if (from_stdin_) {
            file_ = sys_.std_input();
        } else if (!sys_.open(name_, file_, e)) {
            fail_input(e, false);
            continue;
        }
        open_ = true;
        if constexpr (System::knows_output_file) {
            if (sys_.is_output(file_)) {
                status_ = 1;
                report(": ", name_, ": input file is output file");
                close_input();
                continue;
            }
        }
        return true;
    }
    return false;
}

template <system System>
size_t front<System>::read(uint8_t* buf, size_t cap) {
    if (cap > block) cap = block;
    if (!open_ || write_failed_ || reader_gone_) return 0;
    error e{};
    const long got = sys_.read(file_, buf, cap, e);
    if (got > 0) return static_cast<size_t>(got);
    if (got < 0) fail_input(e, true);
    close_input();
    return 0;
}

template <system System>
bool front<System>::write(const uint8_t* buf, size_t n) {
    if (write_failed_ || reader_gone_) return false;
    if (n == 0) return true;
    error e{};
    if (sys_.write(buf, n, e)) return true;
    if (e == error{})
        reader_gone_ = true;
    else
        write_failed_ = true;
    write_error_ = e;
    return false;
}

template <system System>
int front<System>::finish() {
    close_input();
    // After a bad option nothing was written, and nothing is said of the
    // output.  Otherwise a file system may report a write error only when
    // the file is closed.
    if (status_ == 2) return status_;
    error e{};
    if (!write_failed_ && !reader_gone_ && !sys_.close_output(e)) {
        write_failed_ = true;
        write_error_ = e;
    }
    if (write_failed_) {
        const char* why = sys_.text(write_error_);
        report(": write error", nullptr, why ? ": " : "", why ? why : "");
    }
    if ((write_failed_ || reader_gone_) && status_ == 0) status_ = 1;
    return status_;
}

}  // namespace platform

#endif
