#include "std_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/version.h"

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

// All n bytes to standard output; 0, or the errno of the failure.
int write_all(const uint8_t* buf, size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, buf, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (would_block(errno) && wait_ready(STDOUT_FILENO, POLLOUT)) continue;
            return errno;  // EPIPE too: SIGPIPE is ignored, so the user hears of it
        }
        if (put == 0) return EIO;  // no progress and no reason: do not spin
        buf += put;
        n -= static_cast<size_t>(put);
    }
    return 0;
}

bool two_processors() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) >= 2;
}

}  // namespace

// Writes to a file on a thread of its own, so that a block is coded while
// the one before is written: a copy into a file costs about as much as the
// coding.  A pipe gains nothing from it, nor does a process that may use
// one processor only.  Blocks go through a ring of a few slots, each copied
// in whole; a write error is kept, and handed back by the next write.
class file_writer {
public:
    static constexpr size_t slots = 3, room = 2 * posix_system::block + 64;

    file_writer() : thread_([this] { run(); }) {}

    // Copies n bytes into slots, waiting for free ones; false with the
    // errno of a write that failed before.
    bool put(const uint8_t* buf, size_t n, int& e) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (n > 0) {
            changed_.wait(lock, [this] { return error_ != 0 || filled_ < slots; });
            if (error_ != 0) break;
            slot& s = ring_[(first_ + filled_) % slots];
            s.n = n < room ? n : room;
            lock.unlock();
            memcpy(s.bytes, buf, s.n);
            lock.lock();
            ++filled_;
            changed_.notify_all();
            buf += s.n;
            n -= s.n;
        }
        e = error_;
        return error_ == 0;
    }

    // Waits until every slot is written and the thread has ended; the
    // errno of a failure, or 0.
    int finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
        return error_;
    }

private:
    struct slot {
        size_t n = 0;
        uint8_t bytes[room];
    };

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return filled_ > 0 || done_; });
            if (filled_ == 0) return;
            const slot& s = ring_[first_];
            lock.unlock();
            const int e = error_ == 0 ? write_all(s.bytes, s.n) : 0;  // after a failure, dropped
            lock.lock();
            if (e != 0) error_ = e;
            first_ = (first_ + 1) % slots;
            --filled_;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    slot ring_[slots];
    size_t first_ = 0, filled_ = 0;
    int error_ = 0;
    bool done_ = false;
    std::thread thread_;  // last: it starts once the rest is ready
};

size_t posix_system::version(char* buf, size_t cap, const char* prog) {
    return version_text(buf, cap, prog, "\n");
}

void posix_system::begin() {
    widen(STDOUT_FILENO, output_pipe);
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && two_processors())
        writer_ = new file_writer;
}

int posix_system::std_input() {
    if (!stdin_widened_) widen(STDIN_FILENO, input_pipe);
    stdin_widened_ = true;
    return STDIN_FILENO;
}

// Above 2 always: a file given the descriptor of a closed standard stream
// would be taken for it, read as standard input or refused as the output.
bool posix_system::open(const char* name, int& f, int& e) {
    f = ::open(name, O_RDONLY | O_CLOEXEC);
    if (f >= 0 && f <= STDERR_FILENO) {
        const int above = fcntl(f, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int why = errno;
        ::close(f);
        f = above;
        errno = why;
    }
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
    if (writer_) return writer_->put(buf, n, e);
    e = write_all(buf, n);
    return e == 0;
}

bool posix_system::close_output(int& e) {
    if (writer_) {
        e = writer_->finish();
        delete writer_;
        writer_ = nullptr;
        if (e != 0) return false;
    }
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
