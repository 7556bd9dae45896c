// Preloaded into the programs by the process tests.  The calls that
// REFUSE_SHIM names (a comma-separated list) are refused as a system short
// of resources refuses them: pthread_create gives EAGAIN, as under a process
// limit; mmap of a large anonymous mapping gives ENOMEM.  The first refusal
// creates the file that REFUSE_SHIM_MARK names, so that the test can tell
// the shim was there and was asked.  And where WRITES_LOG names a file, each
// write(2) to standard output adds a line to it: the file offset it starts
// at, and its size.  Where READ_FAILS_AT gives an offset, a read(2) of a
// regular file that would read the byte there fails with EIO, as a disk's
// bad sector does.  And where READS_LOG names a file, each read(2) of a
// regular file adds a line to it: "main" or "thread", for the thread that
// made it.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template <class Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

bool refused(const char* call) {
    const char* list = getenv("REFUSE_SHIM");
    if (list == nullptr) return false;
    const size_t n = strlen(call);
    for (const char* p = list; (p = strstr(p, call)) != nullptr; p += n) {
        const bool starts = p == list || p[-1] == ',';
        const bool ends = p[n] == '\0' || p[n] == ',';
        if (!starts || !ends) continue;
        if (const char* path = getenv("REFUSE_SHIM_MARK")) {
            const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) close(fd);
        }
        return true;
    }
    return false;
}

// Smaller anonymous mappings are the C library's and the loader's own
// business, and are let through.
constexpr size_t large = 256 << 10;

}  // namespace

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                   void* arg) {
    static const auto real =
        next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
    if (refused("pthread_create")) return EAGAIN;
    return real(thread, attr, start, arg);
}

ssize_t write(int fd, const void* buf, size_t n) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    static const char* const log = getenv("WRITES_LOG");
    if (fd != 1 || log == nullptr) return real(fd, buf, n);
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const ssize_t put = real(fd, buf, n);
    char line[64];
    const int k = snprintf(line, sizeof line, "%lld %lld\n", (long long)at, (long long)put);
    const int f = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (f >= 0) {
        real(f, line, size_t(k));
        close(f);
    }
    return put;
}

ssize_t read(int fd, void* buf, size_t n) {
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    static const char* const at = getenv("READ_FAILS_AT");
    if (at != nullptr && n > 0) {
        struct stat st;
        const off_t from = lseek(fd, 0, SEEK_CUR);
        const long long bad = atoll(at);
        if (from >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && from <= bad &&
            bad < from + (long long)n && bad < st.st_size) {
            errno = EIO;
            return -1;
        }
    }
    const ssize_t got = real(fd, buf, n);
    static const char* const log = getenv("READS_LOG");
    struct stat st;
    if (log != nullptr && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const char* const who = gettid() == getpid() ? "main\n" : "thread\n";
        const int f = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (f >= 0) {
            static const auto put = next<ssize_t (*)(int, const void*, size_t)>("write");
            put(f, who, strlen(who));
            close(f);
        }
    }
    return got;
}

void* mmap(void* addr, size_t n, int prot, int flags, int fd, off_t offset) {
    static const auto real = next<void* (*)(void*, size_t, int, int, int, off_t)>("mmap");
    if ((flags & MAP_ANONYMOUS) && n >= large && refused("mmap")) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return real(addr, n, prot, flags, fd, offset);
}
}
