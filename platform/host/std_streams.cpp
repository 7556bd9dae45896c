#include "std_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/version.h"
#include "scheme/scheme.h"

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

// How many processors the process may use, or 1 where it cannot tell.
int processors() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

}  // namespace

// Output to a regular file.  Each block is coded straight into a slot of
// page-aligned memory, and the file is written in whole pages at page
// offsets, as a disk likes: the part of a page that ends a block is carried
// to the start of the next slot, and the rest is written at the end.  Where
// the process may use two processors, the slots are written by a thread of
// its own, so that a block is coded while the one before is written; else
// one slot is written from the coding thread.  A write error is kept, and
// handed back by the next write.
class file_output {
public:
    // One slot is coded into while the other is written: where the coding
    // is faster, the writer finds the next slot full, and a third would
    // only cost memory.
    static constexpr size_t most_slots = 2;

    // Takes the slots, and starts the thread where threaded; false, and
    // nothing taken, where the system gives no memory for them.  Where it
    // gives no thread (a process limit), one slot is written from here.
    bool start(bool threaded, size_t room) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        page_ = page > 0 && (page & (page - 1)) == 0 ? page : 4096;
        // Room for a block's output after the carry, in whole pages.
        room_ = (room + page_ + page_ - 1) & ~(page_ - 1);
        slots_ = threaded ? most_slots : 1;
        void* const ring = mmap(nullptr, slots_ * room_, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (ring == MAP_FAILED) return false;
        ring_ = static_cast<uint8_t*>(ring);
        threaded_ = threaded && pthread_create(&thread_, nullptr, run, this) == 0;
        if (!threaded_) slots_ = 1;
        // Pages are counted from where the output starts in its file.
        const off_t at = lseek(STDOUT_FILENO, 0, SEEK_CUR);
        offset_ = at > 0 ? size_t(at) & (page_ - 1) : 0;
        return true;
    }

    // Where the next block is to be coded, with room for room bytes.
    uint8_t* room() { return slot(current_) + carry_; }

    // Takes n bytes, which are at room() or are copied there in pieces.
    // false with the errno of a write that failed before.
    bool put(const uint8_t* buf, size_t n, int& e) {
        while (n > 0) {
            uint8_t* const to = room();
            const size_t k = buf == to                    ? n
                             : n < room_ - carry_ - page_ ? n
                                                          : room_ - carry_ - page_;
            if (buf != to) memcpy(to, buf, k);
            if (!take(k, e)) return false;
            buf += k;
            n -= k;
        }
        e = 0;
        return true;
    }

    // Writes what is carried, waits for every slot to be written and the
    // thread to end; the errno of a failure, or 0.
    int finish() {
        int e = error();
        if (carry_ > 0 && e == 0) hand_over(carry_, e);
        carry_ = 0;
        if (threaded_) {
            pthread_mutex_lock(&mutex_);
            done_ = true;
            pthread_cond_broadcast(&changed_);
            pthread_mutex_unlock(&mutex_);
            pthread_join(thread_, nullptr);
            threaded_ = false;
        }
        munmap(ring_, slots_ * room_);
        ring_ = nullptr;
        return error_;
    }

private:
    uint8_t* slot(size_t i) const { return ring_ + i * room_; }

    int error() {
        if (!threaded_) return error_;
        pthread_mutex_lock(&mutex_);
        const int e = error_;
        pthread_mutex_unlock(&mutex_);
        return e;
    }

    // n more bytes of output are in the current slot, after the carry.  The
    // whole pages among them go to be written.
    bool take(size_t n, int& e) {
        const size_t total = carry_ + n;
        const size_t whole = (offset_ + total) & ~(page_ - 1);
        if (whole <= offset_) {  // not a page yet
            carry_ = total;
            return true;
        }
        const size_t pages = whole - offset_, rest = total - pages;
        const uint8_t* const tail = slot(current_) + pages;
        uint8_t* const next = hand_over(pages, e);
        if (next == nullptr) return false;
        memmove(next, tail, rest);  // the same slot where there is one
        carry_ = rest;
        offset_ = 0;
        return true;
    }

    // Writes the current slot's first n bytes, or gives them to the thread;
    // the slot to code into next, or null with the errno of a failure.
    uint8_t* hand_over(size_t n, int& e) {
        if (!threaded_) {
            if (error_ == 0) error_ = write_all(slot(current_), n);
            e = error_;
            return e == 0 ? slot(current_) : nullptr;
        }
        pthread_mutex_lock(&mutex_);
        size_[current_] = n;
        ++filled_;
        pthread_cond_broadcast(&changed_);
        // The next slot is free once fewer than all but one are queued.
        while (error_ == 0 && filled_ >= slots_) pthread_cond_wait(&changed_, &mutex_);
        e = error_;
        current_ = (current_ + 1) % slots_;
        pthread_mutex_unlock(&mutex_);
        return e == 0 ? slot(current_) : nullptr;
    }

    static void* run(void* self) {
        static_cast<file_output*>(self)->drain();
        return nullptr;
    }

    void drain() {
        pthread_mutex_lock(&mutex_);
        for (;;) {
            while (filled_ == 0 && !done_) pthread_cond_wait(&changed_, &mutex_);
            if (filled_ == 0) break;
            const uint8_t* const bytes = slot(first_);
            const size_t n = size_[first_];
            const bool failed = error_ != 0;
            pthread_mutex_unlock(&mutex_);
            const int e = failed ? 0 : write_all(bytes, n);  // after a failure, dropped
            pthread_mutex_lock(&mutex_);
            if (e != 0) error_ = e;
            first_ = (first_ + 1) % slots_;
            --filled_;
            pthread_cond_broadcast(&changed_);
        }
        pthread_mutex_unlock(&mutex_);
    }

    uint8_t* ring_ = nullptr;
    size_t page_ = 4096, room_ = 0, slots_ = 1;
    size_t current_ = 0;  // the slot being coded into
    size_t carry_ = 0;    // bytes at its start, of a page not yet whole
    size_t offset_ = 0;   // where in its page the output starts, until a page is written
    bool threaded_ = false;
    pthread_t thread_{};
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
    // Shared with the thread, under mutex_:
    size_t size_[most_slots] = {};
    size_t first_ = 0;   // the next slot to write
    size_t filled_ = 0;  // slots queued, from first_ on
    int error_ = 0;
    bool done_ = false;
};

// Input from a regular file, read ahead by a thread of its own into two
// buffers of a block: one is read while the loop codes the other, where it
// lies, without a copy.  A read's end or error is handed over in its turn,
// after the bytes before it.  When it stops, the file is left where the
// bytes handed over end, as if it had been read only that far, so that a
// standard input named again, or shared with the shell, goes on from there.
class file_input {
public:
    static constexpr size_t buffers = 2;

    // Reads fd ahead from where it is; false, with nothing taken, where the
    // system gives no memory or no thread for it: fd is then read as it is.
    bool start(int fd, size_t block) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at < 0) return false;
        void* const ring = mmap(nullptr, buffers * block, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (ring == MAP_FAILED) return false;
        ring_ = static_cast<uint8_t*>(ring);
        block_ = block;
        fd_ = fd;
        from_ = at;
        handed_ = 0;
        first_ = filled_ = offset_ = 0;
        stop_ = false;
        if (pthread_create(&thread_, nullptr, run, this) != 0) {
            munmap(ring_, buffers * block_);
            ring_ = nullptr;
            fd_ = -1;
            return false;
        }
        return true;
    }

    bool reading(int fd) const { return ring_ != nullptr && fd == fd_; }

    // As read(2) gives them: up to cap bytes, at bytes(); 0 at the end; < 0
    // with the errno of a read that failed.
    long read(size_t cap, int& e) {
        pthread_mutex_lock(&mutex_);
        // A buffer that has all been handed over is the thread's again.
        if (offset_ > 0 && offset_ == size_t(got_[first_])) {
            first_ = (first_ + 1) % buffers;
            --filled_;
            offset_ = 0;
            pthread_cond_broadcast(&changed_);
        }
        while (filled_ == 0) pthread_cond_wait(&changed_, &mutex_);
        const long got = got_[first_];
        long k = got;
        if (got > 0) {
            const size_t left = size_t(got) - offset_;
            k = long(cap < left ? cap : left);
            at_ = slot(first_) + offset_;
            offset_ += size_t(k);
            handed_ += k;
        } else if (got < 0) {
            e = error_[first_];
        }
        pthread_mutex_unlock(&mutex_);
        return k;
    }

    const uint8_t* bytes() const { return at_; }

    void stop() {
        pthread_mutex_lock(&mutex_);
        stop_ = true;
        pthread_cond_broadcast(&changed_);
        pthread_mutex_unlock(&mutex_);
        pthread_join(thread_, nullptr);
        lseek(fd_, from_ + handed_, SEEK_SET);
        munmap(ring_, buffers * block_);
        ring_ = nullptr;
        fd_ = -1;
    }

private:
    uint8_t* slot(size_t i) const { return ring_ + i * block_; }

    static void* run(void* self) {
        static_cast<file_input*>(self)->fill();
        return nullptr;
    }

    // Up to the end, the first error, or a stop.
    void fill() {
        pthread_mutex_lock(&mutex_);
        for (;;) {
            while (!stop_ && filled_ == buffers) pthread_cond_wait(&changed_, &mutex_);
            if (stop_) break;
            const size_t i = (first_ + filled_) % buffers;
            pthread_mutex_unlock(&mutex_);
            ssize_t n;
            while ((n = ::read(fd_, slot(i), block_)) < 0 && errno == EINTR) {
            }
            const int e = n < 0 ? errno : 0;
            pthread_mutex_lock(&mutex_);
            got_[i] = n;
            error_[i] = e;
            ++filled_;
            pthread_cond_broadcast(&changed_);
            if (n <= 0) break;
        }
        pthread_mutex_unlock(&mutex_);
    }

    uint8_t* ring_ = nullptr;
    size_t block_ = 0;
    int fd_ = -1;
    off_t from_ = 0;    // where fd was when the thread started
    off_t handed_ = 0;  // bytes handed over since
    const uint8_t* at_ = nullptr;
    pthread_t thread_{};
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
    // Shared with the thread, under mutex_:
    ssize_t got_[buffers] = {};
    int error_[buffers] = {};
    size_t first_ = 0;   // the buffer handed over next, or being handed over
    size_t filled_ = 0;  // buffers read, from first_ on
    size_t offset_ = 0;  // bytes of first_ handed over: some while it is being handed over
    bool stop_ = false;
};

namespace {
file_output the_file;
file_input the_input;
static_assert(posix_system::output_room >= scheme::encode_room(posix_system::block) &&
                  posix_system::output_room >= scheme::decode_text_room(posix_system::block),
              "a slot holds the output of any block");
}  // namespace

size_t posix_system::version(char* buf, size_t cap, const char* prog) {
    return version_text(buf, cap, prog, "\n");
}

void posix_system::begin() {
    widen(STDOUT_FILENO, output_pipe);
    // A writing thread where there are two processors, and a reading one
    // as well where there are three: on two, three threads that each want
    // one take longer than two.
    const int n = processors();
    read_ahead_ = n >= 3;
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) &&
        the_file.start(n >= 2, output_room))
        file_ = &the_file;
}

// Whether f is worth reading ahead from its first read, which comes only
// once it has been found to be no output: a regular file with two blocks
// or more left in it.
void posix_system::consider(int f) {
    ahead_ = -1;
    struct stat st;
    if (!read_ahead_ || fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) return;
    const off_t at = lseek(f, 0, SEEK_CUR);
    if (at >= 0 && st.st_size - at >= off_t(2 * block)) ahead_ = f;
}

void posix_system::stop_reading() {
    if (input_) input_->stop();
    input_ = nullptr;
}

int posix_system::std_input() {
    stop_reading();  // standard input named again goes on where it was left
    if (!stdin_widened_) widen(STDIN_FILENO, input_pipe);
    stdin_widened_ = true;
    consider(STDIN_FILENO);
    return STDIN_FILENO;
}

// Above 2 always: a file given the descriptor of a closed standard stream
// would be taken for it, read as standard input or refused as the output.
bool posix_system::open(const char* name, int& f, int& e) {
    stop_reading();
    f = ::open(name, O_RDONLY | O_CLOEXEC);
    if (f >= 0 && f <= STDERR_FILENO) {
        const int above = fcntl(f, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int why = errno;
        ::close(f);
        f = above;
        errno = why;
    }
    e = errno;
    if (f >= 0) consider(f);
    return f >= 0;
}

void posix_system::close(int f) {
    if (input_ && input_->reading(f)) stop_reading();
    if (ahead_ == f) ahead_ = -1;
    ::close(f);
}

long posix_system::read(int f, uint8_t* buf, size_t cap, int& e) {
    // The first read of an input worth it starts the thread; where the
    // system gives none, the input is read here.
    if (ahead_ == f && cap == block) {
        ahead_ = -1;
        if (the_input.start(f, block)) input_ = &the_input;
    }
    if (input_ && input_->reading(f)) {
        const long got = input_->read(cap, e);
        if (got <= 0) stop_reading();
        return got;
    }
    for (;;) {
        const ssize_t got = ::read(f, buf, cap);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (would_block(errno) && wait_ready(f, POLLIN)) continue;
        e = errno;
        return -1;
    }
}

const uint8_t* posix_system::read_bytes(int f, uint8_t* own) {
    return input_ && input_->reading(f) ? input_->bytes() : own;
}

uint8_t* posix_system::room(uint8_t* own) { return file_ ? file_->room() : own; }

bool posix_system::write(const uint8_t* buf, size_t n, int& e) {
    const bool put = file_ ? file_->put(buf, n, e) : (e = write_all(buf, n)) == 0;
    // Nothing more is read: standard input is left where what was coded
    // ends, as it is at close_output.
    if (!put) stop_reading();
    return put;
}

bool posix_system::close_output(int& e) {
    stop_reading();  // standard input, left part read, is left where its reading ended
    if (file_) {
        e = file_->finish();
        file_ = nullptr;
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
