// Preloaded into the programs by the process tests: every other read(2)
// from standard input and write(2) to standard output fails with EINTR
// before it is let through, as when a signal with a handler arrives.  The
// first time it does, it creates the file that EINTR_SHIM_MARK names, so
// that the test can tell the shim was there.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

template <class Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void mark() {
    static bool done = false;
    if (done) return;
    done = true;
    if (const char* path = getenv("EINTR_SHIM_MARK")) {
        const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
}

bool interrupt(unsigned& calls) {
    if (calls++ % 2 != 0) return false;
    mark();
    errno = EINTR;
    return true;
}

unsigned reads, writes;

}  // namespace

extern "C" {

ssize_t read(int fd, void* buf, size_t n) {
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    if (fd == 0 && interrupt(reads)) return -1;
    return real(fd, buf, n);
}

ssize_t __read_chk(int fd, void* buf, size_t n, size_t) { return read(fd, buf, n); }

ssize_t write(int fd, const void* buf, size_t n) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (fd == 1 && interrupt(writes)) return -1;
    return real(fd, buf, n);
}
}
