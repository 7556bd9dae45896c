#include "std_streams.h"

#include "platform/version.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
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

constexpr size_t input_pipe = 512 << 10, output_pipe = 512 << 10;

}  // namespace

size_t posix_system::version(char* buf, size_t cap, const char* prog) {
    return version_text(buf, cap, prog, "\n");
}

void posix_system::begin() { widen(STDOUT_FILENO, output_pipe); }

int posix_system::std_input() {
    if (!stdin_widened_) widen(STDIN_FILENO, input_pipe);
    stdin_widened_ = true;
    return STDIN_FILENO;
}

bool posix_system::open(const char* name, int& f, int& e) {
    f = ::open(name, O_RDONLY | O_CLOEXEC);
    e = errno;
    return f >= 0;
}

void posix_system::close(int f) { ::close(f); }

long posix_system::read(int f, uint8_t* buf, size_t cap, int& e) {
    for (;;) {
        const ssize_t got = ::read(f, buf, cap);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (would_block(errno) && wait_ready(f, POLLIN)) continue;
        e = errno;
        return -1;
    }
}

bool posix_system::write(const uint8_t* buf, size_t n, int& e) {
    while (n > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, buf, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (would_block(errno) && wait_ready(STDOUT_FILENO, POLLOUT)) continue;
            e = errno;  // EPIPE too: SIGPIPE is ignored, so the user hears of it
            return false;
        }
        if (put == 0) {  // no progress and no reason: do not spin
            e = EIO;
            return false;
        }
        buf += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool posix_system::close_output(int& e) {
    // A file system may report a write error only when the file is closed.
    if (::close(STDOUT_FILENO) == 0 || errno == EINTR) return true;
    e = errno;
    return false;
}

// The same regular file, where reading it would read what is written: the
// output appends, or the input has not reached the output file's end.
bool posix_system::is_output(int f) {
    struct stat in, out;
    if (fstat(f, &in) != 0 || fstat(STDOUT_FILENO, &out) != 0) return false;
    if (!S_ISREG(in.st_mode) || in.st_dev != out.st_dev || in.st_ino != out.st_ino) return false;
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND)) return true;
    const off_t at = lseek(f, 0, SEEK_CUR);
    return at < 0 || at < out.st_size;
}

const char* posix_system::text(int e) { return e != 0 ? strerror(e) : nullptr; }

void posix_system::put_error(const char* s, size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(STDERR_FILENO, s, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        s += put;
        n -= static_cast<size_t>(put);
    }
}

}  // namespace platform
