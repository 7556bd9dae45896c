// The program's streams on DOS: the files named on the command line, or
// standard input, read in order as one stream, and standard output, through
// int 21h in blocks.  A stream that carries text is in DOS text mode; one
// that carries bytes passes them unchanged.
#ifndef PLATFORM_DOS_STD_STREAMS_H
#define PLATFORM_DOS_STD_STREAMS_H

#include <stddef.h>
#include <stdint.h>

#include "platform/command_line.h"
#include "platform/content.h"

namespace platform {

class std_streams {
public:
    // Size of one read; a program's output buffer holds twice this.  The
    // image, its buffers and the stack share one 64 KiB segment.
    static constexpr size_t block = 16 * 1024;

    // Bytes pass unchanged both ways; text is in DOS text mode, which the
    // programs apply themselves (stores_crlf).  prog names the program in
    // messages.
    std_streams(const char* prog, content, content) : prog_(prog) {}

    // Takes the command line.  Prints the usage (summary says what the
    // program does) or reports a bad switch, and then returns false: there
    // is nothing to read.  Else returns true, and read() goes through the
    // named files, or standard input.
    bool start(int argc, char** argv, const char* summary);

    // Reads the next block of the current file.  A file that cannot be
    // opened or read is reported at once and the next one is read.  0 means
    // the input is no longer good: the last file is done, or a write has
    // failed.
    size_t read(uint8_t* buf, size_t cap);

    // Writes all n bytes.  false after a write error or a full disk; nothing
    // more is written then.
    bool write(const uint8_t* buf, size_t n);

    // DOS text mode: a text's files hold CR LF line ends and end at their
    // first ^Z.
    bool stores_crlf(content c) const { return c == content::text; }

    // The current file's text has ended (at a ^Z): the rest of it is not
    // read.
    void end_text() {
        if (open_) end_file();
    }

    // Reports a write failure on standard error as "prog: write error" and
    // returns the exit status: 2 after a bad switch, 1 after any other
    // failure, else 0.
    int finish();

private:
    bool put(const uint8_t* buf, size_t n);
    bool open_next();
    void end_file();
    void say(const char* a, const char* b = "", const char* c = "");

    const char* prog_;
    const char* name_ = nullptr;
    int status_ = 0;
    file_list files_;    // the files still to open
    bool open_ = false;  // a file is being read
    bool write_failed_ = false;
    uint16_t handle_ = 0;
};

}  // namespace platform

#endif
