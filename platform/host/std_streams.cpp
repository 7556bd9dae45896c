#include "std_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

void widen_pipe(int fd) {
#ifdef F_SETPIPE_SZ
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    const int have = fcntl(fd, F_GETPIPE_SZ);
    static const int sizes[] = {1 << 20, 256 << 10};
    for (int want : sizes) {
        if (have >= want) return;
        if (fcntl(fd, F_SETPIPE_SZ, want) >= 0) return;  // else over a limit: try less
    }
#else
    (void)fd;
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

}  // namespace

std_streams::std_streams(content, content) {
    widen_pipe(STDIN_FILENO);
    widen_pipe(STDOUT_FILENO);
}

size_t std_streams::read(uint8_t* buf, size_t cap) {
    if (read_errno_ != 0 || write_errno_ != 0) return 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buf, cap);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno == EINTR) continue;
        if (would_block(errno) && wait_ready(STDIN_FILENO, POLLIN)) continue;
        read_errno_ = errno;
        return 0;
    }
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

namespace {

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

}  // namespace

int std_streams::finish(const char* prog) {
    const char* what = nullptr;
    int err = 0;
    if (write_errno_ != 0) {
        what = ": write error: ";
        err = write_errno_;
    } else if (read_errno_ != 0) {
        what = ": read error: ";
        err = read_errno_;
    } else {
        return 0;
    }
    char line[256];
    line[0] = '\0';
    strncat(line, prog, 64);
    strcat(line, what);
    strncat(line, strerror(err), sizeof line - strlen(line) - 2);
    strcat(line, "\n");
    put_stderr(line);
    return 1;
}

}  // namespace platform
