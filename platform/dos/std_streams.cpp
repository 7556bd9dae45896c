#include "std_streams.h"

#include "dos_calls.h"

namespace platform {
namespace {

const option_syntax syntax = {'/', "/?", nullptr, nullptr, nullptr, nullptr};

// What DOS says when a file cannot be opened, by error code.
const char* open_error(uint16_t code) {
    switch (code) {
        case 2:
            return ": file not found";
        case 3:
            return ": path not found";
        case 5:
            return ": access denied";
    }
    return ": cannot open";
}

}  // namespace

// One line on standard error, the pieces joined.
void std_streams::say(const char* a, const char* b, const char* c) {
    uint8_t line[160];
    size_t k = 0;
    const char* const pieces[] = {prog_, a, b, c, "\r\n"};
    for (const char* s : pieces)
        for (; *s && k < sizeof line; ++s) line[k++] = static_cast<uint8_t>(*s);
    uint16_t put = 0;
    dos::write_handle(dos::stderr_handle, line, static_cast<uint16_t>(k), put);
}

bool std_streams::start(int argc, char** argv, const char* summary) {
    const command_line c = parse(argc, argv, syntax);
    if (c.what == request::help) {
        // The usage goes out as it stands, CR LF and all, whatever the mode.
        const char* const pieces[] = {"Usage: ", prog_, " [FILE]...\r\n", summary,
                                      "\r\nWith no FILE, read standard input.\r\n"
                                      "ERRORLEVEL 0: done, 1: an error, 2: a bad switch.\r\n"};
        for (const char* s : pieces) {
            size_t n = 0;
            while (s[n]) ++n;
            if (!put(reinterpret_cast<const uint8_t*>(s), n)) break;
        }
        return false;
    }
    if (c.what != request::run) {
        say(": invalid switch ", c.bad);
        status_ = 2;
        return false;
    }
    files_ = file_list(c);
    return true;
}

// Makes the next file current; false when there is none.
bool std_streams::open_next() {
    for (;;) {
        if (!files_.next(name_)) return false;
        if (name_ == nullptr) {
            handle_ = dos::stdin_handle;
            return open_ = true;
        }
        uint16_t error = 0;
        if (dos::open_file(name_, handle_, error)) return open_ = true;
        say(": ", name_, open_error(error));
        status_ = 1;
    }
}

void std_streams::end_file() {
    if (name_ != nullptr) dos::close_handle(handle_);
    open_ = false;
}

size_t std_streams::read(uint8_t* buf, size_t cap) {
    if (cap > block) cap = block;
    while (!write_failed_) {
        if (!open_ && !open_next()) return 0;
        uint16_t got = 0;
        if (!dos::read_handle(handle_, buf, static_cast<uint16_t>(cap), got)) {
            if (name_ != nullptr)
                say(": ", name_, ": read error");
            else
                say(": read error");
            status_ = 1;
            end_file();
            continue;
        }
        if (got == 0) {
            end_file();
            continue;
        }
        return got;
    }
    return 0;
}

bool std_streams::put(const uint8_t* buf, size_t n) {
    uint16_t put = 0;
    if (!dos::write_handle(dos::stdout_handle, buf, static_cast<uint16_t>(n), put) || put != n)
        write_failed_ = true;
    return !write_failed_;
}

bool std_streams::write(const uint8_t* buf, size_t n) {
    if (write_failed_) return false;
    // As few DOS calls as a 16-bit count allows: each costs far more than a
    // byte does.
    constexpr size_t most = 0xFFF0;
    for (size_t k; n > 0; buf += k, n -= k) {
        k = n < most ? n : most;
        if (!put(buf, k)) return false;
    }
    return true;
}

int std_streams::finish() {
    if (write_failed_) {
        say(": write error");
        if (status_ == 0) status_ = 1;
    }
    return status_;
}

}  // namespace platform
