// The program's streams on Windows: the files named on the command line, or
// standard input, and standard output, through ReadFile and WriteFile in
// whole blocks, bytes passed unchanged.  Typed lines at a console are taken
// as the console's text mode takes them.
#ifndef PLATFORM_WINDOWS_STD_STREAMS_H
#define PLATFORM_WINDOWS_STD_STREAMS_H

#include <stddef.h>
#include <stdint.h>

#include "platform/command_line.h"
#include "platform/content.h"
#include "platform/front.h"
#include "platform/quote.h"
#include "platform/windows/console.h"
#include "platform/windows/names.h"

namespace platform {

// The Win32 calls behind the front; see platform/system.h.  Options as on
// Linux, and switches as on DOS: /? asks for the usage.
class win32_system {
public:
    using file = void*;           // a HANDLE
    using error = unsigned long;  // a GetLastError() code; 0: the reader has gone

    static constexpr size_t block = 256 * 1024;
    static constexpr option_syntax syntax = {true, true};
    static constexpr bool gnu_messages = true;
    static constexpr bool knows_output_file = true;
    static constexpr const char* line_end = "\r\n";
    static constexpr size_t message_room = 1024;
    static constexpr bool man_page = false;
    static constexpr const char* web_page = nullptr;
    size_t version(char* buf, size_t cap, const char* prog);

    // Files and pipes pass bytes unchanged, text and bytes alike, so that a
    // scrambled file is the same here as on Linux and DOS.
    bool stores_crlf(content) const { return false; }

    // The command line as Windows has it, in UTF-16, split as the C runtime
    // splits it and turned into UTF-8, with a mark on each argument whose
    // wildcards were typed in quotes.
    void arguments(int& argc, char**& argv);
    // Quoted for cmd.
    template <class Message>
    void show_name(const char* s, Message& m) {
        quote::cmd(s, [&m](const char* p, size_t n) { m.add(p, n); });
    }
    // No shell expands patterns on Windows: a console program does it
    // itself, but not a wildcard typed in quotes, as cmd users expect.
    static constexpr bool wildcards = true;
    static constexpr error not_found = 2;  // ERROR_FILE_NOT_FOUND
    static constexpr char separators[] = "\\/:";
    // A folder named as a file, which Windows refuses as access denied: an
    // application's own code (bit 29), in the words of the Linux programs.
    static constexpr error is_folder = 0x20000000 | 21;
    bool expands(const char* operand);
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
    bool close_output(error& e);
    bool is_output(file f);
    const char* text(error e);
    void put_error(const char* s, size_t n);

private:
    bool take(const void* find_data, const char*& name);

    file console_ = nullptr;  // standard input, where it is a console
    console::state typed_;
    std::vector<windows::argument> args_;
    std::vector<char*> argv_;
    void* search_ = nullptr;  // a FindFirstFileW handle
    bool dots_ = false;       // the pattern's last part starts with a dot
    std::string dir_;         // the pattern's path
    std::string found_;       // dir_ and the name found
    std::string carry_;       // the start of a UTF-8 sequence for the console
};

using std_streams = front<win32_system>;

}  // namespace platform

#endif
