#include "std_streams.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "platform/version.h"

namespace platform {
namespace {

// WCHAR is 16 bits, as UTF-16 is; wchar_t is that on Windows but not
// everywhere the code is tested.
static_assert(sizeof(WCHAR) == sizeof(char16_t), "WCHAR holds UTF-16");
const char16_t* u16(const WCHAR* s) { return reinterpret_cast<const char16_t*>(s); }
const WCHAR* wide(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }
size_t length(const WCHAR* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// The name as CreateFileW and FindFirstFileW take it: as it was typed where
// its full path is short, and in the \\?\ form of its full path where that
// is longer than MAX_PATH.
std::u16string system_name(const char* name) {
    const std::u16string typed = windows::to_utf16(name, strlen(name));
    const DWORD need = GetFullPathNameW(wide(typed), 0, nullptr, nullptr);
    if (need < windows::max_path) return typed;
    std::u16string full(need, u'\0');
    const DWORD got =
        GetFullPathNameW(wide(typed), need, reinterpret_cast<WCHAR*>(&full[0]), nullptr);
    if (got == 0 || got >= need) return typed;
    full.resize(got);
    return windows::long_form(full);
}

}  // namespace

size_t win32_system::version(char* buf, size_t cap, const char* prog) {
    return version_text(buf, cap, prog, "\r\n");
}

void* win32_system::std_input() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool typed = GetFileType(in) == FILE_TYPE_CHAR && GetConsoleMode(in, &mode);
    console_ = typed ? in : nullptr;
    typed_ = console::state{};
    return in;
}

void win32_system::arguments(int& argc, char**& argv) {
    args_ = windows::split_command_line(u16(GetCommandLineW()));
    argv_.assign(1, argv[0]);
    for (auto& a : args_) argv_.push_back(&a.text[0]);
    argv_.push_back(nullptr);
    argc = static_cast<int>(args_.size() + 1);
    argv = argv_.data();
}

bool win32_system::expands(const char* operand) {
    for (const auto& a : args_)
        if (a.text.c_str() == operand) return !a.literal;
    return true;
}

// A file the search found, with the pattern's path: files only, and a name
// that starts with a dot only where the pattern does.
bool win32_system::take(const void* find_data, const char*& name) {
    const auto& d = *static_cast<const WIN32_FIND_DATAW*>(find_data);
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    if (d.cFileName[0] == '.' && !dots_) return false;
    found_ = dir_ + windows::to_utf8(u16(d.cFileName), length(d.cFileName));
    name = found_.c_str();
    return true;
}

bool win32_system::find_first(const char* pattern, const char*& name) {
    if (search_ != nullptr) FindClose(search_);
    search_ = nullptr;
    const char* const last = last_part(pattern);
    dir_.assign(pattern, last);
    dots_ = *last == '.';
    WIN32_FIND_DATAW d;
    const HANDLE h = FindFirstFileExW(wide(system_name(pattern)), FindExInfoBasic, &d,
                                      FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    search_ = h;
    return take(&d, name) || find_next(name);
}

bool win32_system::find_next(const char*& name) {
    WIN32_FIND_DATAW d;
    while (search_ != nullptr && FindNextFileW(search_, &d))
        if (take(&d, name)) return true;
    if (search_ != nullptr) FindClose(search_);
    search_ = nullptr;
    return false;
}

bool win32_system::open(const char* name, void*& f, unsigned long& e) {
    const std::u16string path = system_name(name);
    f = CreateFileW(wide(path), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) return true;
    e = GetLastError();
    if (e == ERROR_ACCESS_DENIED) {
        const DWORD a = GetFileAttributesW(wide(path));
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) e = is_folder;
    }
    // A wildcard typed in quotes names a file, which no Windows name can
    // be: that file is missing, as a pattern that matches nothing is.
    if (e == ERROR_INVALID_NAME) {
        for (const char* p = last_part(name); *p; ++p)
            if (*p == '*' || *p == '?') e = not_found;
    }
    return false;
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

// A file system may report a write error only when the file is closed: a
// network drive's deferred writes, say.  So output to a file is closed here
// and checked, unless standard error is the same handle, which the message
// of a failure would need.  A pipe or a console has nothing to report.
bool win32_system::close_output(unsigned long& e) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_DISK ||
        out == GetStdHandle(STD_ERROR_HANDLE))
        return true;
    if (CloseHandle(out)) return true;
    e = GetLastError();
    return false;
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

// The system's words for an error, in UTF-8, without the CR LF it ends them
// with.
const char* win32_system::text(unsigned long e) {
    if (e == 0) return nullptr;
    if (e == is_folder) return "Is a directory.";
    static std::string words;
    WCHAR w[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(e), 0, w, sizeof w / sizeof w[0], nullptr);
    while (n > 0 && (w[n - 1] == '\r' || w[n - 1] == '\n' || w[n - 1] == ' ')) --n;
    if (n == 0) {
        char number[32];
        snprintf(number, sizeof number, "error %lu", e);
        return (words = number).c_str();
    }
    return (words = windows::to_utf8(u16(w), n)).c_str();
}

// UTF-8 to a file or a pipe; to a console as UTF-16, which it shows
// whatever its code page, a sequence that a piece cuts held for the next.
void win32_system::put_error(const char* s, size_t n) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetFileType(err) == FILE_TYPE_CHAR && GetConsoleMode(err, &mode)) {
        carry_.append(s, n);
        size_t whole = 0;
        while (whole < carry_.size()) {
            const size_t k = windows::sequence(carry_.data() + whole, carry_.size() - whole);
            if (k == 0) break;
            whole += k;
        }
        const std::u16string w = windows::to_utf16(carry_.data(), whole);
        carry_.erase(0, whole);
        DWORD put = 0;
        for (size_t i = 0; i < w.size(); i += put) {
            const DWORD chunk = static_cast<DWORD>(w.size() - i < 8192 ? w.size() - i : 8192);
            if (!WriteConsoleW(err, reinterpret_cast<const WCHAR*>(w.data() + i), chunk, &put,
                               nullptr) ||
                put == 0)
                return;
        }
        return;
    }
    DWORD put = 0;
    while (n > 0 && WriteFile(err, s, static_cast<DWORD>(n), &put, nullptr) && put > 0) {
        s += put;
        n -= put;
    }
}

}  // namespace platform
