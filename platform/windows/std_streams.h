// The program's streams on Windows: the files named on the command line, or
// standard input, read in order as one stream, and standard output, through
// ReadFile and WriteFile in whole blocks, bytes passed unchanged.  Typed
// lines at a console are taken as the console's text mode takes them.
#ifndef PLATFORM_WINDOWS_STD_STREAMS_H
#define PLATFORM_WINDOWS_STD_STREAMS_H

#include <stddef.h>
#include <stdint.h>

#include "platform/command_line.h"
#include "platform/content.h"
#include "platform/windows/console.h"

namespace platform {

class std_streams {
public:
    // Size of one read; a program's output buffer holds twice this.
    static constexpr size_t block = 256 * 1024;

    // Files and pipes pass bytes unchanged, text and bytes alike, so that a
    // scrambled file is the same here as on Linux and DOS.  prog names the
    // program in messages.
    std_streams(const char* prog, content, content) : prog_(prog) {}

    // Takes the command line, as on Linux, with /? for --help.  Prints the
    // usage or the version, or reports a bad option, and then returns false;
    // else returns true.
    bool start(int argc, char** argv, const char* summary);

    // Reads what the current file has, up to cap bytes.  A file that cannot
    // be opened or read is reported at once and the next one is read.  0
    // means the input is no longer good.
    size_t read(uint8_t* buf, size_t cap);

    // Writes all n bytes.  false after a write error, or when the reader has
    // gone; nothing more may be written then.
    bool write(const uint8_t* buf, size_t n);

    bool stores_crlf(content) const { return false; }
    void end_text() {}

    // Reports a write error as "prog: write error: ..." (a reader that has
    // gone ends the program quietly) and returns the exit status: 2 after a
    // bad option, 1 after any other failure, else 0.
    int finish();

private:
    bool open_next();
    void fail_input(unsigned long error);

    const char* prog_;
    file_list files_;         // the files still to open
    void* handle_ = nullptr;  // the file being read
    bool open_ = false;
    bool from_stdin_ = false;
    bool console_ = false;
    console::state typed_;
    const char* name_ = nullptr;
    int status_ = 0;
    unsigned long write_error_ = 0;
    bool reader_gone_ = false;
};

}  // namespace platform

#endif
