#include "std_streams.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

namespace platform {

const char win32_system::version[] = "% (" SCRAMBLE_PACKAGE ") " SCRAMBLE_VERSION "\r\n";

void* win32_system::std_input() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool typed = GetFileType(in) == FILE_TYPE_CHAR && GetConsoleMode(in, &mode);
    console_ = typed ? in : nullptr;
    typed_ = console::state{};
    return in;
}

bool win32_system::open(const char* name, void*& f, unsigned long& e) {
    f = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    e = GetLastError();
    return f != INVALID_HANDLE_VALUE;
}

void win32_system::close(void* f) { CloseHandle(f); }

long win32_system::read(void* f, uint8_t* buf, size_t cap, unsigned long& e) {
    if (cap > 0x7FFFFFFF) cap = 0x7FFFFFFF;
    const bool typed = f == console_ && console_ != nullptr;
    for (;;) {
        if (typed && typed_.ended) return 0;
        // From a console, read one byte on, so that a CR held back from the
        // last read can go first.
        uint8_t* const into = typed ? buf + 1 : buf;
        const DWORD want = static_cast<DWORD>(typed ? cap - 1 : cap);
        DWORD got = 0;
        const bool ok = ReadFile(f, into, want, &got, nullptr) != 0;
        const DWORD why = ok ? 0 : GetLastError();
        if (ok && got > 0 && typed) {
            const size_t n = console::from_console(typed_, into, got, buf);
            if (typed_.ended) got = 0;  // a line of only Ctrl+Z
            if (n > 0) return static_cast<long>(n);
            if (got > 0) continue;
        } else if (ok && got > 0) {
            return static_cast<long>(got);
        }
        // Nothing read, or a pipe whose writer has gone, is the end.
        if (!ok && why != ERROR_BROKEN_PIPE && why != ERROR_HANDLE_EOF) {
            e = why;
            return -1;
        }
        if (typed) {
            typed_.ended = true;
            return static_cast<long>(console::finish_console(typed_, buf));
        }
        return 0;
    }
}

bool win32_system::write(const uint8_t* buf, size_t n, unsigned long& e) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (n > 0) {
        const DWORD chunk = static_cast<DWORD>(n < 0x40000000 ? n : 0x40000000);
        DWORD put = 0;
        if (!WriteFile(out, buf, chunk, &put, nullptr)) {
            const DWORD why = GetLastError();
            // A reader that has gone ends the program quietly.
            const bool gone =
                why == ERROR_NO_DATA || why == ERROR_BROKEN_PIPE || why == ERROR_PIPE_NOT_CONNECTED;
            e = gone ? 0 : why;
            return false;
        }
        if (put == 0) {  // no progress and no reason: do not spin
            e = ERROR_WRITE_FAULT;
            return false;
        }
        buf += put;
        n -= put;
    }
    return true;
}

// The same file on disk as standard output, where the input has not reached
// the output's end: reading on would read what is written.  (Whether the
// output appends cannot be asked; >> starts at the end, which this finds.)
bool win32_system::is_output(void* f) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetFileType(f) != FILE_TYPE_DISK || GetFileType(out) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    if (!GetFileInformationByHandle(f, &a) || !GetFileInformationByHandle(out, &b)) return false;
    if (a.dwVolumeSerialNumber != b.dwVolumeSerialNumber || a.nFileIndexHigh != b.nFileIndexHigh ||
        a.nFileIndexLow != b.nFileIndexLow)
        return false;
    LARGE_INTEGER at, size, zero;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(f, zero, &at, FILE_CURRENT) || !GetFileSizeEx(out, &size)) return true;
    return at.QuadPart < size.QuadPart;
}

// The system's words for an error, without the CR LF it ends them with.
const char* win32_system::text(unsigned long e) {
    if (e == 0) return nullptr;
    static char words[512];
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, e, 0, words, sizeof words, nullptr);
    if (n == 0) {
        snprintf(words, sizeof words, "error %lu", e);
        return words;
    }
    size_t len = n;
    while (len > 0 && (words[len - 1] == '\r' || words[len - 1] == '\n' || words[len - 1] == ' '))
        --len;
    words[len] = '\0';
    return words;
}

void win32_system::put_error(const char* s, size_t n) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD put = 0;
    while (n > 0 && WriteFile(err, s, static_cast<DWORD>(n), &put, nullptr) && put > 0) {
        s += put;
        n -= put;
    }
}

}  // namespace platform
