// What each platform hands the front (platform/front.h): its system's data
// and calls, as a class that meets platform::system.  A platform that lacks
// one, or has it in another form, fails to compile with the requirement
// named.  Freestanding, so that DOS has it too.
#ifndef PLATFORM_SYSTEM_H
#define PLATFORM_SYSTEM_H

#include <stddef.h>
#include <stdint.h>

#include "platform/command_line.h"
#include "platform/content.h"

namespace platform {

namespace detail {

template <class T, class U>
inline constexpr bool same = false;
template <class T>
inline constexpr bool same<T, T> = true;
template <class T, class U>
concept is = same<T, U>;

// What show_name is handed: the front's message, which takes text.
struct message_sink {
    message_sink& add(const char*);
    message_sink& add(const char*, size_t);
};

}  // namespace detail

// The data, which differs from system to system and is never branched on
// by name.
template <class S>
concept system_data = requires {
    typename S::file;   // an open input
    typename S::error;  // an error code; error{} where a write finds the reader gone
    // Bytes of one read.
    requires detail::same<decltype(S::block), const size_t>;
    // How options are written.
    requires detail::same<decltype(S::syntax), const option_syntax>;
    // Messages as GNU tools write them: a refused option by its kind, and a
    // line that points to --help.  Else DOS's short ones.
    requires detail::same<decltype(S::gnu_messages), const bool>;
    // Whether the system can tell that an input is the output's own file,
    // which is then refused, as cat refuses it: by is_output.
    requires detail::same<decltype(S::knows_output_file), const bool>;
    // "\n" or "\r\n", in messages and the usage.
    requires detail::same<decltype(S::line_end), const char* const>;
    // The usage points to a man page, prog(1), and to where the web page
    // is installed, or nullptr.
    requires detail::same<decltype(S::man_page), const bool>;
    requires detail::same<decltype(S::web_page), const char* const>;
    // Bytes of a message's buffer, or 0 to write each piece at once.
    requires detail::same<decltype(S::message_room), const size_t>;
    // Operands with * or ? in their last part are patterns, which no shell
    // has expanded: see system_patterns.
    requires detail::same<decltype(S::wildcards), const bool>;
};

// The calls.
template <class S>
concept system_calls = requires(S s, const S& cs, typename S::file f, typename S::file& fr,
                                typename S::error e, typename S::error& er, const char* name,
                                uint8_t* buf, size_t n, int& argc, char**& argv,
                                detail::message_sink& m) {
    { cs.stores_crlf(content::text) } -> detail::is<bool>;  // in DOS text mode
    // A name in a message, as the system's shell takes it back, by m.add().
    s.show_name(name, m);
    s.arguments(argc, argv);  // the command line as the system has it, if not argv
    s.begin();                // after the command line
    { s.std_input() } -> detail::is<typename S::file>;
    { s.open(name, fr, er) } -> detail::is<bool>;
    s.close(f);  // a file that open gave
    // > 0 bytes, 0 at the end, < 0 an error.
    { s.read(f, buf, n, er) } -> detail::is<long>;
    // Where the bytes of f's last read are: buf, or a buffer of the
    // system's, which keeps them until f is read again or closed.
    { s.read_bytes(f, buf) } -> detail::is<const uint8_t*>;
    // Where to make a block's output: buf, or a buffer of the system's with
    // as much room.
    { s.room(buf) } -> detail::is<uint8_t*>;
    // All n bytes; false with error{}: the reader has gone.
    { s.write(static_cast<const uint8_t*>(buf), n, er) } -> detail::is<bool>;
    { s.close_output(er) } -> detail::is<bool>;      // at the end
    { s.text(e) } -> detail::is<const char*>;        // the error in words, or nullptr
    s.put_error(static_cast<const char*>(name), n);  // to standard error
};

// What --version prints, where it can be asked for.
template <class S>
concept system_version = !S::syntax.dashes || requires(S s, char* buf, size_t cap) {
    { s.version(buf, cap, static_cast<const char*>(buf)) } -> detail::is<size_t>;
};

// The same-file check, where the system can make it.
template <class S>
concept system_output_file = !S::knows_output_file || requires(S s, typename S::file f) {
    { s.is_output(f) } -> detail::is<bool>;
};

// Patterns, where the programs expand them: the files one matches, each
// with the pattern's path.
template <class S>
concept system_patterns = !S::wildcards || requires(S s, const char* pattern, const char*& name) {
    // The characters that end a path's parts: only a last part is a pattern.
    requires detail::same<decltype(S::separators), const char[sizeof S::separators]>;
    { s.expands(pattern) } -> detail::is<bool>;  // whether it may be one
    { s.find_first(pattern, name) } -> detail::is<bool>;
    { s.find_next(name) } -> detail::is<bool>;
    // For a pattern that matches nothing.
    requires detail::same<decltype(S::not_found), const typename S::error>;
};

template <class S>
concept system = system_data<S> && system_calls<S> && system_version<S> && system_output_file<S> &&
    system_patterns<S>;

// Where the last part of a name begins: after its last separator.
template <size_t n>
const char* last_part(const char* s, const char (&separators)[n]) {
    const char* last = s;
    for (; *s; ++s)
        for (size_t i = 0; i + 1 < n; ++i)
            if (*s == separators[i]) last = s + 1;
    return last;
}

}  // namespace platform

#endif
