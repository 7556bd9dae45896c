#include "std_streams.h"
#include "platform/version.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

namespace platform {
namespace {

const option_syntax syntax = {'-', "--help", "--version", "--", "-", "/?"};

void put_stderr(const char* s) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD n = static_cast<DWORD>(strlen(s)), put = 0;
    while (n > 0 && WriteFile(err, s, n, &put, nullptr) && put > 0) {
        s += put;
        n -= put;
    }
}

// One line on standard error: the pieces, then CR LF.
void report(const char* a, const char* b = "", const char* c = "", const char* d = "",
            const char* e = "") {
    char line[1024];
    line[0] = '\0';
    const char* const pieces[] = {a, b, c, d, e};
    for (const char* piece : pieces) strncat(line, piece, sizeof line - strlen(line) - 3);
    strcat(line, "\r\n");
    put_stderr(line);
}

// The system's words for an error, without the CR LF it ends them with.
const char* message(DWORD error) {
    static char text[512];
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, text, sizeof text, nullptr);
    if (n == 0) {
        snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(error));
        return text;
    }
    size_t len = n;
    while (len > 0 && (text[len - 1] == '\r' || text[len - 1] == '\n' || text[len - 1] == ' '))
        --len;
    text[len] = '\0';
    return text;
}

bool reader_gone(DWORD error) {
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
           error == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace

bool std_streams::start(int argc, char** argv, const char* summary) {
    const command_line c = parse(argc, argv, syntax);
    char text[1024];
    switch (c.what) {
        case request::run:
            break;
        case request::help:
            snprintf(text, sizeof text,
                     "Usage: %s [FILE]...\r\n"
                     "%s\r\n"
                     "With no FILE, or when FILE is -, read standard input.\r\n"
                     "\r\n"
                     "  /?, --help   display this help and exit\r\n"
                     "      --version  output version information and exit\r\n"
                     "\r\n"
                     "Exit status is 0 on success, 1 after a read or write error, and 2\r\n"
                     "after a bad option.\r\n",
                     prog_, summary);
            write(reinterpret_cast<const uint8_t*>(text), strlen(text));
            return false;
        case request::version:
            version_text(text, sizeof text, prog_, "\r\n");
            write(reinterpret_cast<const uint8_t*>(text), strlen(text));
            return false;
        case request::bad_option:
            report(prog_, ": unrecognized option '", c.bad, "'");
            report("Try '", prog_, " --help' for more information.");
            status_ = 2;
            return false;
    }
    files_ = file_list(c);
    return true;
}

void std_streams::fail_input(unsigned long error) {
    if (from_stdin_)
        report(prog_, ": read error: ", message(error));
    else
        report(prog_, ": ", name_, ": ", message(error));
    status_ = 1;
}

// Makes the next file current; false when there is none.
bool std_streams::open_next() {
    for (;;) {
        if (!files_.next(name_)) return false;
        if (name_ == nullptr) name_ = "-";
        from_stdin_ = strcmp(name_, "-") == 0;
        if (from_stdin_) {
            handle_ = GetStdHandle(STD_INPUT_HANDLE);
            DWORD mode = 0;
            console_ = GetFileType(handle_) == FILE_TYPE_CHAR && GetConsoleMode(handle_, &mode);
            typed_ = console::state{};
            return open_ = true;
        }
        console_ = false;
        handle_ = CreateFileA(name_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) return open_ = true;
        fail_input(GetLastError());
    }
}

size_t std_streams::read(uint8_t* buf, size_t cap) {
    if (cap > 0x7FFFFFFF) cap = 0x7FFFFFFF;
    while (write_error_ == 0 && !reader_gone_) {
        if (!open_ && !open_next()) return 0;
        DWORD got = 0;
        if (console_ && typed_.ended) {
            open_ = false;
            continue;
        }
        // From a console, read one byte on, so that a CR held back from the
        // last read can go first.
        uint8_t* const into = console_ ? buf + 1 : buf;
        const DWORD want = static_cast<DWORD>(console_ ? cap - 1 : cap);
        const bool ok = ReadFile(handle_, into, want, &got, nullptr) != 0;
        const DWORD error = ok ? 0 : GetLastError();
        if (ok && got > 0 && console_) {
            const size_t n = console::from_console(typed_, into, got, buf);
            if (typed_.ended) got = 0;  // a line of only Ctrl+Z
            if (n > 0) return n;
            if (got > 0) continue;
        } else if (ok && got > 0) {
            return got;
        }
        // Nothing read, or a broken pipe, is the end of this input.
        if (!ok && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) fail_input(error);
        if (console_) {
            if (const size_t n = console::finish_console(typed_, buf)) {
                typed_.ended = true;
                return n;
            }
        }
        if (!from_stdin_) CloseHandle(handle_);
        open_ = false;
    }
    return 0;
}

bool std_streams::write(const uint8_t* buf, size_t n) {
    if (write_error_ != 0 || reader_gone_) return false;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (n > 0) {
        const DWORD chunk = static_cast<DWORD>(n < 0x40000000 ? n : 0x40000000);
        DWORD put = 0;
        if (!WriteFile(out, buf, chunk, &put, nullptr)) {
            const DWORD error = GetLastError();
            if (reader_gone(error))
                reader_gone_ = true;
            else
                write_error_ = error;
            return false;
        }
        if (put == 0) {  // no progress and no reason: do not spin
            write_error_ = ERROR_WRITE_FAULT;
            return false;
        }
        buf += put;
        n -= put;
    }
    return true;
}

int std_streams::finish() {
    if (write_error_ != 0) report(prog_, ": write error: ", message(write_error_));
    if ((write_error_ != 0 || reader_gone_) && status_ == 0) status_ = 1;
    return status_;
}

}  // namespace platform
