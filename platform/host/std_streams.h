// The program's streams on a POSIX host: the files named on the command
// line, or standard input, read in order as one stream, and standard
// output; read(2) and write(2) in whole blocks, bytes passed unchanged.
#ifndef PLATFORM_HOST_STD_STREAMS_H
#define PLATFORM_HOST_STD_STREAMS_H

#include <stddef.h>
#include <stdint.h>

#include "platform/command_line.h"
#include "platform/content.h"

namespace platform {

class std_streams {
public:
    // Size of one read; a program's output buffer holds twice this.
    static constexpr size_t block = 256 * 1024;

    // POSIX has no text mode: text and bytes alike pass unchanged.  prog
    // names the program in messages.
    std_streams(const char* prog, content in, content out);

    // Takes the command line.  Prints the usage (summary says what the
    // program does) or the version, or reports a bad option, and then
    // returns false: there is nothing to read.  Else returns true, and
    // read() goes through the named files, or standard input.
    bool start(int argc, char** argv, const char* summary);

    // Reads what the current file has, up to cap bytes, waiting for at
    // least one.  A file that cannot be opened or read is reported at once
    // and the next one is read.  0 means the input is no longer good: the
    // last file is done, or a write has failed.
    size_t read(uint8_t* buf, size_t cap);

    // Writes all n bytes.  false after a write error that finish() reports;
    // nothing more may be written then.
    bool write(const uint8_t* buf, size_t n);

    // POSIX stores text as it is: no CR LF, no ^Z, so a text never ends
    // before its file does.
    bool stores_crlf(content) const { return false; }
    void end_text() {}

    // Closes standard output, reports a write error, or one from the close,
    // as "prog: write error: ...", and returns the exit status: 2 after a
    // bad option, 1 after any other failure, else 0.
    int finish();

private:
    bool open_next();
    void fail_input(int err);

    const char* prog_;
    file_list files_;          // the files still to open
    int fd_ = -1;              // the file being read
    bool from_stdin_ = false;  // it is standard input
    const char* name_ = nullptr;
    int status_ = 0;
    int write_errno_ = 0;
};

}  // namespace platform

#endif
