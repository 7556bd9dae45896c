// The program's streams on a POSIX host: the files named on the command
// line, or standard input, and standard output; read(2) and write(2) in
// whole blocks, bytes passed unchanged.
#ifndef PLATFORM_HOST_STD_STREAMS_H
#define PLATFORM_HOST_STD_STREAMS_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "platform/command_line.h"
#include "platform/content.h"
#include "platform/front.h"
#include "platform/quote.h"

namespace platform {

// The POSIX calls behind the front; see platform/system.h.
class posix_system {
public:
    using file = int;
    using error = int;  // an errno value

    static constexpr size_t block = 256 * 1024;
    static constexpr option_syntax syntax = {true, false};
    static constexpr bool gnu_messages = true;
    static constexpr bool knows_output_file = true;
    static constexpr const char* line_end = "\n";
    static constexpr size_t message_room = 1024;
    static constexpr bool man_page = true;
#ifdef SCRAMBLE_WEB_INSTALLED
    static constexpr const char* web_page = SCRAMBLE_WEB_INSTALLED;
#else
    static constexpr const char* web_page = nullptr;
#endif
    size_t version(char* buf, size_t cap, const char* prog);

    // POSIX stores text as it is: no CR LF, no ^Z.
    bool stores_crlf(content) const { return false; }

    // Quoted for a POSIX shell; a character beyond ASCII shown as it is
    // only where the locale's character set is UTF-8.
    template <class Message>
    void show_name(const char* s, Message& m) {
        quote::shell(s, quote::utf8_locale(getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG")),
                     [&m](const char* p, size_t n) { m.add(p, n); });
    }
    void arguments(int&, char**&) {}
    static constexpr bool wildcards = false;  // the shell has expanded them
    void begin();
    file std_input();
    bool open(const char* name, file& f, error& e);
    void close(file f);
    long read(file f, uint8_t* buf, size_t cap, error& e);
    const uint8_t* read_bytes(file f, uint8_t* own);
    // Where a block's output of at most output_room bytes is to be made:
    // own, or the next slot of a file's output.
    static constexpr size_t output_room = 2 * block + 64;
    uint8_t* room(uint8_t* own);
    bool write(const uint8_t* buf, size_t n, error& e);
    bool close_output(error& e);
    bool is_output(file f);
    const char* text(error e);
    void put_error(const char* s, size_t n);

private:
    void consider(file f);
    void stop_reading();

    bool stdin_widened_ = false;
    bool read_ahead_ = false;            // the process may use three processors
    class file_output* file_ = nullptr;  // where the output is a regular file; see begin()
    file ahead_ = -1;                    // an input to read ahead from its first read
    class file_input* input_ = nullptr;  // an input being read ahead
};

using std_streams = front<posix_system>;

}  // namespace platform

#endif
