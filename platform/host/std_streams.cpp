#include "std_streams.h"
#include "platform/version.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Where a standard stream is a pipe, widens it to want bytes, so that a
// block's output goes out, and the next block comes in, without a wait for
// the other end part way.  Pipe buffers count against an allowance per
// user, and a pipe made when that is spent gets a single page.  So only a
// pipe of the usual size is widened, and only if the allowance still has
// room for twice the size: the kernel refuses the first try otherwise, and
// other programs' pipes keep theirs.
void widen(int fd, size_t want) {
#ifdef F_SETPIPE_SZ
    constexpr int usual = 64 << 10;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    const int have = fcntl(fd, F_GETPIPE_SZ);
    if (have < usual || size_t(have) >= want) return;
    if (fcntl(fd, F_SETPIPE_SZ, int(2 * want)) < 0) return;
    fcntl(fd, F_SETPIPE_SZ, int(want));
#else
    (void)fd;
    (void)want;
#endif
}

// A descriptor left non-blocking by whoever set up the pipe: wait until it
// is ready rather than fail.
bool wait_ready(int fd, short events) {
    pollfd p = {fd, events, 0};
    while (poll(&p, 1, -1) < 0)
        if (errno != EINTR) return false;
    return true;
}

bool would_block(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

void put_stderr(const char* s) {
    size_t n = strlen(s);
    while (n > 0) {
        const ssize_t put = ::write(STDERR_FILENO, s, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        s += put;
        n -= static_cast<size_t>(put);
    }
}

// One line on standard error: the pieces, then a newline.
void report(const char* a, const char* b = "", const char* c = "", const char* d = "",
            const char* e = "") {
    char line[1024];
    line[0] = '\0';
    const char* const pieces[] = {a, b, c, d, e};
    for (const char* piece : pieces) strncat(line, piece, sizeof line - strlen(line) - 2);
    strcat(line, "\n");
    put_stderr(line);
}

const option_syntax syntax = {'-', "--help", "--version", "--", "-", nullptr};

constexpr size_t input_pipe = 512 << 10, output_pipe = 512 << 10;

}  // namespace

std_streams::std_streams(const char* prog, content, content) : prog_(prog) {}

bool std_streams::start(int argc, char** argv, const char* summary) {
    const command_line c = parse(argc, argv, syntax);
    char text[1024];
    switch (c.what) {
        case request::run:
            break;
        case request::help:
            snprintf(text, sizeof text,
                     "Usage: %s [FILE]...\n"
                     "%s\n"
                     "With no FILE, or when FILE is -, read standard input.\n"
                     "\n"
                     "      --help     display this help and exit\n"
                     "      --version  output version information and exit\n"
                     "\n"
                     "Exit status is 0 on success, 1 after a read or write error, and 2\n"
                     "after a bad option.  See %s(1).\n",
                     prog_, summary, prog_);
            write(reinterpret_cast<const uint8_t*>(text), strlen(text));
            return false;
        case request::version:
            version_text(text, sizeof text, prog_, "\n");
            write(reinterpret_cast<const uint8_t*>(text), strlen(text));
            return false;
        case request::bad_option:
            report(prog_, ": unrecognized option '", c.bad, "'");
            report("Try '", prog_, " --help' for more information.");
            status_ = 2;
            return false;
    }
    files_ = file_list(c);
    widen(STDOUT_FILENO, output_pipe);
    return true;
}

void std_streams::fail_input(int err) {
    if (from_stdin_)
        report(prog_, ": read error: ", strerror(err));
    else
        report(prog_, ": ", name_, ": ", strerror(err));
    status_ = 1;
}

// Makes the next file current; false when there is none.
bool std_streams::open_next() {
    for (;;) {
        if (!files_.next(name_)) return false;
        if (name_ == nullptr) name_ = "-";
        from_stdin_ = strcmp(name_, "-") == 0;
        if (from_stdin_) {
            fd_ = STDIN_FILENO;
            static bool widened = false;
            if (!widened) widen(STDIN_FILENO, input_pipe);
            widened = true;
            return true;
        }
        fd_ = open(name_, O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0) return true;
        fail_input(errno);
    }
}

size_t std_streams::read(uint8_t* buf, size_t cap) {
    while (write_errno_ == 0) {
        if (fd_ < 0 && !open_next()) return 0;
        const ssize_t got = ::read(fd_, buf, cap);
        if (got > 0) return static_cast<size_t>(got);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (would_block(errno) && wait_ready(fd_, POLLIN)) continue;
            fail_input(errno);
        }
        if (!from_stdin_) close(fd_);
        fd_ = -1;
    }
    return 0;
}

bool std_streams::write(const uint8_t* buf, size_t n) {
    if (write_errno_ != 0) return false;
    while (n > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, buf, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (would_block(errno) && wait_ready(STDOUT_FILENO, POLLOUT)) continue;
            write_errno_ = errno;
            return false;
        }
        if (put == 0) {  // no progress and no reason: do not spin
            write_errno_ = EIO;
            return false;
        }
        buf += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

int std_streams::finish() {
    // A file system may report a write error only when the file is closed.
    if (close(STDOUT_FILENO) != 0 && write_errno_ == 0 && errno != EINTR) write_errno_ = errno;
    if (write_errno_ != 0) {
        report(prog_, ": write error: ", strerror(write_errno_));
        if (status_ == 0) status_ = 1;
    }
    return status_;
}

}  // namespace platform
