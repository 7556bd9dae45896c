// The program's streams on DOS: the files named on the command line, or
// standard input, and standard output, through int 21h in blocks.  A stream
// that carries text is in DOS text mode; one that carries bytes passes them
// unchanged.
#ifndef PLATFORM_DOS_STD_STREAMS_H
#define PLATFORM_DOS_STD_STREAMS_H

#include <stddef.h>
#include <stdint.h>

#include "platform/command_line.h"
#include "platform/content.h"
#include "platform/dos/dos_calls.h"
#include "platform/front.h"

namespace platform {

// The int 21h calls behind the front; see platform/system.h.  Messages keep
// DOS's short form: names as they were typed (an 8.3 command tail holds no
// control characters), and no reason for a read or write error.
class dos_system {
public:
    using file = uint16_t;   // a DOS handle
    using error = uint16_t;  // a DOS error code; 0 where DOS gives none

    // The image, its buffers and the stack share one 64 KiB segment: a
    // read and room for its output, twice as much, are 54 KiB.  A DOS call
    // costs far more than a byte, so each moves as many as fit.
    static constexpr size_t block = 18 * 1024;
    static constexpr option_syntax syntax = {false, true};
    static constexpr bool gnu_messages = false;
    static constexpr bool knows_output_file = false;  // DOS has no way to tell
    static constexpr const char* line_end = "\r\n";
    static constexpr size_t message_room = 0;
    static constexpr bool man_page = false;
    static constexpr const char* web_page = nullptr;

    // DOS text mode: a text's files hold CR LF line ends and end at their
    // first ^Z.  The programs apply it themselves; the calls pass bytes.
    bool stores_crlf(content c) const { return c == content::text; }

    template <class Message>
    void show_name(const char* s, Message& m) {
        m.add(s);
    }
    void arguments(int&, char**&) {}
    // No shell expands patterns on DOS: SCRAMBLE *.TXT does it itself.
    static constexpr bool wildcards = true;
    static constexpr error not_found = 2;
    static constexpr char separators[] = "\\/:";
    bool expands(const char*) { return true; }
    bool find_first(const char* pattern, const char*& name);
    bool find_next(const char*& name);
    void begin() {}
    file std_input();
    bool open(const char* name, file& f, error& e);
    void close(file f);
    long read(file f, uint8_t* buf, size_t cap, error& e);
    const uint8_t* read_bytes(file, uint8_t* own) { return own; }
    uint8_t* room(uint8_t* own) { return own; }
    bool write(const uint8_t* buf, size_t n, error& e);
    bool close_output(error&) { return true; }
    const char* text(error e);
    static constexpr error write_failed = 0xFFFF;
    void put_error(const char* s, size_t n);

private:
    const char* name_found();

    dos::search_area found_;
    char path_[128];  // the pattern's path, then the name found
    size_t dir_ = 0;  // how long the path is
};

using std_streams = front<dos_system>;

}  // namespace platform

#endif
