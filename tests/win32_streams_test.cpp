// The Windows side of the standard streams, on the host: the real
// platform/windows/std_streams.cpp, compiled against tests/win32/windows.h,
// over a stand-in for the Win32 calls it makes, with the programs' own loops
// on top.  The stand-in answers as Windows documents it, where wine does
// not: a pipe's writer gone is ERROR_BROKEN_PIPE, a reader gone is
// ERROR_NO_DATA or ERROR_BROKEN_PIPE, a full path of MAX_PATH or more opens
// only in its \\?\ form, and every error has Windows' own words.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/windows/names.h"
#include "platform/windows/std_streams.h"
#include "scramble/scramble.h"
#include "tests/support.h"
#include "unscramble/unscramble.h"

namespace {

using bytes = std::string;
using u16 = std::u16string;

// Codes the calls return, beyond those the stream layer names itself.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2, ERROR_PATH_NOT_FOUND = 3, ERROR_INVALID_HANDLE = 6,
                ERROR_NO_MORE_FILES = 18, ERROR_SHARING_VIOLATION = 32, ERROR_LOCK_VIOLATION = 33,
                ERROR_HANDLE_DISK_FULL = 39, ERROR_NETNAME_DELETED = 64, ERROR_DISK_FULL = 112,
                ERROR_INSUFFICIENT_BUFFER = 122,
                ERROR_FILENAME_EXCED_RANGE = 206, ERROR_MR_MID_NOT_FOUND = 317,
                ERROR_OPERATION_ABORTED = 995, ERROR_IO_DEVICE = 1117;

// What FormatMessageW gives for each, as Windows words it, CR LF and all.
const std::map<DWORD, const char*> system_words = {
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the "
     "file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NETNAME_DELETED, "The specified network name is no longer available."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_NO_DATA, "The pipe is being closed."},
    {ERROR_PIPE_NOT_CONNECTED, "No process is on the other end of the pipe."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application "
     "request."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
};

// Tests keep names and messages in UTF-8 and cross to the UTF-16 of the wide calls through the
// platform's own converters: the two bytes CE A9 become the single unit 03A9.
u16 w(const bytes& s) { return platform::windows::to_utf16(s); }
bytes u8(const u16& s) { return platform::windows::to_utf8(s.data(), s.size()); }

// The three numbers GetFileInformationByHandle reports. Left at their defaults, two disk files
// have equal identities, so a test that puts both standard output and an input on disk must give
// them distinct numbers unless it wants them to be one file.
struct identity {
    DWORD serial = 0, high = 0, low = 0;
};

// A stand-in for Windows: the standard handles, files and directories by
// full path, faults on request, and a record of what the program asked.
struct fake_win32 {
    // The operands under test are put here. run_program passes an argv that holds only the
    // program's name, so a file named in a test can reach the program only through
    // GetCommandLineW.
    u16 command_line = u"x.exe";
    // Must end in a backslash, since full_path appends a relative name directly. It must also
    // start with a drive for names such as \x.txt, which take its first two characters.
    u16 cwd = u"C:\\work\\";
    bool full_path_fails = false;  // GetFullPathNameW
    bool info_fails = false;       // GetFileInformationByHandle
    bool pointer_fails = false;    // SetFilePointerEx

    // Standard input as a script: an element of reads is the most one ReadFile returns, and one
    // longer than the caller's buffer is spread over several calls. Once they are used up, end
    // decides the answer to every further call.
    struct {
        DWORD type = FILE_TYPE_PIPE;
        bool console = false;  // GetConsoleMode succeeds
        bool invalid = false;  // GetStdHandle gives INVALID_HANDLE_VALUE
        std::vector<bytes> reads;
        DWORD end = 0;  // after the reads: TRUE with nothing, or FALSE with this code
        identity id;
    } in;
    struct {
        DWORD type = FILE_TYPE_PIPE;
        bool invalid = false;
        // Compared with stdout_writes, which starts at 0: a value of 1 lets the first write
        // through and fails the second. The default of -1 matches no write.
        int fail_at = -1;  // this WriteFile fails with fail_error
        DWORD fail_error = 0;
        size_t most = SIZE_MAX;  // a WriteFile takes at most this
        bool stalls = false;     // WriteFile succeeds and writes nothing
        DWORD close_error = 0;   // CloseHandle fails with this
        int closes = 0;
        identity id;
        LONGLONG size = 0;
    } out;
    bool err_console = false;

    struct disk_file {
        bytes data;
        DWORD fails = 0;  // once data is read, ReadFile fails with this
        identity id;
    };
    // Keys are compared unit by unit, so case matters here, unlike in an ordinary Windows lookup.
    // Open handles point at the values, which a std::map keeps in place when other entries are
    // added.
    std::map<u16, disk_file> files;    // by full path
    std::map<u16, DWORD> open_errors;  // by full path
    std::vector<u16> folders;          // by full path: CreateFileW refuses them
    struct entry {
        u16 name;
        DWORD attributes;
    };
    std::map<u16, std::vector<entry>> directories;  // what a pattern's full path finds

    // What happened.
    DWORD last_error = 0x5EED;
    bytes written, err;
    u16 console;                  // what WriteConsoleW wrote
    std::vector<u16> created;     // each name CreateFileW was given
    std::vector<u16> searched;    // each pattern FindFirstFileExW was given
    std::vector<u16> read_files;  // the full path of each file ReadFile read from
    std::vector<DWORD> in_wants;  // what each ReadFile of standard input asked for
    // Taken at the start of each read of standard input, before it delivers anything. After a
    // first read of 28 bytes, the second entry is {28, bytes written by then}, which shows whether
    // output was held back until more input came.
    std::vector<std::pair<size_t, size_t>> at_read;  // {input so far, output so far}
    // delivered also serves as standard input's file position in SetFilePointerEx. next_read is
    // the index of the script element being consumed, and moves on only when that element is
    // empty.
    size_t delivered = 0, next_read = 0;
    // writes counts every WriteFile not aimed at standard error, even one with an invalid handle;
    // stdout_writes counts only those that reach standard output.
    int writes = 0, stdout_writes = 0;
    bool write_failed = false;
    int after_write_failure = 0;  // reads of standard input or writes after a failed write
    // A closed file keeps its entry with open set to false. Removing it would shift the indexes
    // that later handles are made from, and would hide a second close.
    struct open_file {
        u16 full;
        disk_file* file;
        size_t at = 0;
        bool open = true;
    };
    std::vector<open_file> handles;
    // Holds its own copy of the directory's entries and uses them up from the front, so the same
    // pattern can be searched again from the start.
    struct search {
        std::vector<entry> left;
        bool open = true;
    };
    std::vector<search> searches;
};

// The Win32 signatures have no room for a context, so the calls find their state here. A test must
// point this at its own fake_win32 before it runs a program or calls full_path, which reads the
// current directory through it.
fake_win32* win = nullptr;

HANDLE const stdin_h = reinterpret_cast<HANDLE>(0x10), stdout_h = reinterpret_cast<HANDLE>(0x11),
             stderr_h = reinterpret_cast<HANDLE>(0x12);
// A handle is a base plus an index into handles or searches: 0x1002 is the third file opened. The
// bases lie 0x1000 apart, so the two ranges stay distinct for up to 4096 files in one run.
constexpr uintptr_t first_file = 0x1000, first_search = 0x2000;

HANDLE file_handle(size_t i) { return reinterpret_cast<HANDLE>(first_file + i); }

// Gives null for a standard handle, a search, INVALID_HANDLE_VALUE or a closed file. The pointer
// is into a vector, so it holds only until the next CreateFileW adds an entry.
fake_win32::open_file* file_of(HANDLE h) {
    const auto v = reinterpret_cast<uintptr_t>(h);
    if (v < first_file || v >= first_file + win->handles.size()) return nullptr;
    auto& f = win->handles[v - first_file];
    return f.open ? &f : nullptr;
}

fake_win32::search* search_of(HANDLE h) {
    const auto v = reinterpret_cast<uintptr_t>(h);
    if (v < first_search || v >= first_search + win->searches.size()) return nullptr;
    auto& s = win->searches[v - first_search];
    return s.open ? &s : nullptr;
}

// compare cuts its range to what s has, so a string shorter than the prefix simply compares
// unequal and nothing is thrown.
bool starts(const u16& s, const u16& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The full path of a name, as GetFullPathNameW makes it: / as \, and a
// name that is not absolute taken from the current directory.
u16 full_path(u16 name) {
    // Slashes are turned first because the tests below look only for backslashes. Parts such as .
    // and .. are left in place, where Windows would fold them, so a test's map keys must hold them
    // as typed.
    for (auto& c : name)
        if (c == u'/') c = u'\\';
    if (starts(name, u"\\\\")) return name;
    // A drive with a backslash is already absolute. C:a.txt is not: it loses its drive and becomes
    // C:\work\a.txt under the default directory.
    if (name.size() >= 2 && name[1] == u':') {
        if (name.size() >= 3 && name[2] == u'\\') return name;
        return win->cwd + name.substr(2);  // the drive's own directory: the current one here
    }
    // Rooted but without a drive: \x.txt takes the current drive and becomes C:\x.txt.
    if (starts(name, u"\\")) return win->cwd.substr(0, 2) + name;
    return win->cwd + name;
}

// The path a name names for CreateFileW and FindFirstFileExW: its \\?\ form
// as it is, any other resolved, and refused where that reaches MAX_PATH.
bool system_path(const WCHAR* name, u16& full) {
    const u16 n = name;
    // This prefix must be tested before the shorter one, which it also starts with. Its 8
    // characters give way to two backslashes, so \\?\UNC\server\share\f becomes \\server\share\f,
    // the spelling the maps use.
    if (starts(n, u"\\\\?\\UNC\\")) {
        full = u"\\\\" + n.substr(8);
    } else if (starts(n, u"\\\\?\\")) {
        // Only the 4-character prefix goes. Slashes are not turned here, just as Windows takes
        // this form literally, so a long name passed with a forward slash would match no key.
        full = n.substr(4);
    } else {
        full = full_path(n);
        // size() leaves out the terminating null, so 259 characters pass and 260 are refused. This
        // refusal is what makes a missing long form show up as a failed run.
        if (full.size() >= MAX_PATH) {
            win->last_error = ERROR_PATH_NOT_FOUND;
            return false;
        }
    }
    return true;
}

}  // namespace

// The last failure's code stays until another call changes it. Most successful calls here leave it
// alone; a successful CreateFileW sets it to 0.
DWORD GetLastError() { return win->last_error; }

HANDLE GetStdHandle(DWORD which) {
    if (which == STD_INPUT_HANDLE) return win->in.invalid ? INVALID_HANDLE_VALUE : stdin_h;
    if (which == STD_OUTPUT_HANDLE) return win->out.invalid ? INVALID_HANDLE_VALUE : stdout_h;
    // EXPECT and not ASSERT in these calls: ASSERT returns without a value, which does not compile
    // in a function that must return one. After a failed check the call therefore still has to
    // give a usable answer.
    EXPECT_EQ(which, STD_ERROR_HANDLE);
    return stderr_h;
}

DWORD GetFileType(HANDLE h) {
    if (h == stdin_h) return win->in.type;
    if (h == stdout_h) return win->out.type;
    if (h == stderr_h) return win->err_console ? FILE_TYPE_CHAR : FILE_TYPE_PIPE;
    // INVALID_HANDLE_VALUE gets past this line too, since as a number it lies far beyond the file
    // range, and ends as an unknown type with ERROR_INVALID_HANDLE.
    if (file_of(h)) return FILE_TYPE_DISK;
    win->last_error = ERROR_INVALID_HANDLE;
    return FILE_TYPE_UNKNOWN;
}

BOOL GetConsoleMode(HANDLE h, DWORD* mode) {
    if ((h == stdin_h && win->in.console) || (h == stderr_h && win->err_console)) {
        *mode = 0x1F7;
        return 1;
    }
    win->last_error = ERROR_INVALID_HANDLE;
    return 0;
}

// The pointer is into the fake's own string, null-terminated, and stays good while that string is
// not changed.
WCHAR* GetCommandLineW() { return win->command_line.data(); }

DWORD GetFullPathNameW(const WCHAR* name, DWORD room, WCHAR* buf, WCHAR** file_part) {
    EXPECT_EQ(file_part, nullptr);
    if (win->full_path_fails) {
        win->last_error = ERROR_INVALID_NAME;
        return 0;
    }
    const u16 full = full_path(name);
    // The two results count differently: too little room gives the size needed with the null,
    // success the length without it. For C:\work\a.txt, a room of 13 returns 14 and writes
    // nothing, while a room of 14 is filled and returns 13.
    if (room < full.size() + 1) return DWORD(full.size() + 1);
    std::copy(full.begin(), full.end(), buf);
    buf[full.size()] = 0;
    return DWORD(full.size());
}

HANDLE CreateFileW(const WCHAR* name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD attributes, HANDLE template_file) {
    // Opened to read, never made, and never kept from others.
    EXPECT_EQ(access, GENERIC_READ);
    EXPECT_EQ(share, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_EQ(disposition, OPEN_EXISTING);
    EXPECT_EQ(security, nullptr);
    EXPECT_EQ(template_file, nullptr);
    EXPECT_EQ(attributes, FILE_ATTRIBUTE_NORMAL);
    // Recorded before anything can refuse the name, so a failed open is listed too and a retry in
    // another form would show as a second entry.
    win->created.push_back(name);
    u16 full;
    if (!system_path(name, full)) return INVALID_HANDLE_VALUE;
    // Windows allows neither character in a file name. Since this answers ERROR_INVALID_NAME, the
    // file-not-found words that Patterns expects for a quoted *.txt cannot be this call's own.
    if (full.find_first_of(u"*?") != u16::npos) {
        win->last_error = ERROR_INVALID_NAME;
        return INVALID_HANDLE_VALUE;
    }
    // Looked up before folders and files, so a planned error wins even over a file of the same
    // path.
    if (const auto e = win->open_errors.find(full); e != win->open_errors.end()) {
        win->last_error = e->second;
        return INVALID_HANDLE_VALUE;
    }
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS.
    if (std::find(win->folders.begin(), win->folders.end(), full) != win->folders.end()) {
        win->last_error = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    const auto f = win->files.find(full);
    if (f == win->files.end()) {
        win->last_error = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    // Opening a file twice makes two entries with separate positions over one disk_file, so a.txt
    // named twice is read whole both times.
    win->handles.push_back({full, &f->second});
    win->last_error = 0;
    return file_handle(win->handles.size() - 1);
}

DWORD GetFileAttributesW(const WCHAR* name) {
    u16 full;
    if (!system_path(name, full)) return INVALID_FILE_ATTRIBUTES;
    if (std::find(win->folders.begin(), win->folders.end(), full) != win->folders.end())
        return FILE_ATTRIBUTE_DIRECTORY;
    if (win->files.count(full)) return FILE_ATTRIBUTE_NORMAL;
    // This replaces the code of an earlier failed open. secret.txt is expected to report access
    // denied although a query here would leave ERROR_FILE_NOT_FOUND, so a caller that asks for
    // attributes after a failure has to save the first error.
    win->last_error = ERROR_FILE_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
}

BOOL CloseHandle(HANDLE h) {
    if (h == stdout_h) {
        // The count goes up even when the close is set to fail, so closes means attempts. The
        // post-increment makes the first attempt compare 0 with 0 and a second one fail the test.
        EXPECT_EQ(win->out.closes++, 0) << "standard output closed twice";
        if (win->out.close_error == 0) return 1;
        win->last_error = win->out.close_error;
        return 0;
    }
    auto* f = file_of(h);
    EXPECT_NE(f, nullptr) << "a handle closed that CreateFileW did not give, or closed twice";
    if (!f) {
        win->last_error = ERROR_INVALID_HANDLE;
        return 0;
    }
    f->open = false;
    return 1;
}

BOOL ReadFile(HANDLE h, void* buf, DWORD n, DWORD* got, void* overlapped) {
    EXPECT_EQ(overlapped, nullptr);
    *got = 0;
    auto* into = static_cast<char*>(buf);
    if (h == stdin_h) {
        auto& in = win->in;
        // The request is logged before it is answered, so in_wants also counts the read that finds
        // the end or fails. An empty in_wants means that standard input was not touched.
        win->in_wants.push_back(n);
        win->at_read.emplace_back(win->delivered, win->written.size());
        // Reading on after a failed write would be pointless work, and StandardStreams requires
        // this count to stay 0.
        if (win->write_failed) ++win->after_write_failure;
        if (win->next_read < in.reads.size()) {
            bytes& r = in.reads[win->next_read];
            // One call takes from one element only. With a buffer of 4, "hello\r\n" comes as
            // "hell" and then "o\r\n", and next_read advances after the second.
            const size_t take = std::min<size_t>(n, r.size());
            std::memcpy(into, r.data(), take);
            r.erase(0, take);
            if (r.empty()) ++win->next_read;
            win->delivered += take;
            *got = DWORD(take);
            return 1;
        }
        // Success with *got still 0 is how Windows reports the end of a file. The state does not
        // change, so standard input named a second time is at its end again.
        if (in.end == 0) return 1;
        win->last_error = in.end;
        return 0;
    }
    auto* f = file_of(h);
    if (!f) {
        win->last_error = ERROR_INVALID_HANDLE;
        return 0;
    }
    // Logged before the data is looked at, so a read that fails or finds the end is listed as
    // well. InputFileIsOutputFile relies on this to prove that a refused file was not even tried.
    win->read_files.push_back(f->full);
    const bytes& d = f->file->data;
    if (f->at < d.size()) {
        const size_t take = std::min<size_t>(n, d.size() - f->at);
        std::memcpy(into, d.data() + f->at, take);
        f->at += take;
        *got = DWORD(take);
        return 1;
    }
    // Reached once the data is used up, which for a file with empty data is the first read. That
    // is how locked.txt opens and then fails, while pipe.txt gives its text before its error.
    if (f->file->fails == 0) return 1;
    win->last_error = f->file->fails;
    return 0;
}

BOOL WriteFile(HANDLE h, const void* buf, DWORD n, DWORD* put, void* overlapped) {
    EXPECT_EQ(overlapped, nullptr);
    *put = 0;
    const auto* from = static_cast<const char*>(buf);
    // Handled ahead of the counters, so the message that reports a failed write is not itself
    // counted as a write after the failure.
    if (h == stderr_h) {
        EXPECT_FALSE(win->err_console) << "bytes written to a console";
        win->err.append(from, n);
        *put = n;
        return 1;
    }
    ++win->writes;
    auto& out = win->out;
    if (h != stdout_h) {
        win->write_failed = true;
        win->last_error = ERROR_INVALID_HANDLE;
        return 0;
    }
    // Tested before this call can set the flag itself, so the write that fails is not counted,
    // only those that follow it.
    if (win->write_failed) ++win->after_write_failure;
    // The count rises on every call and fail_at matches once, so a later write would succeed. A
    // program that carried on is caught by after_write_failure and by the count of stdout_writes.
    if (win->stdout_writes++ == out.fail_at) {
        win->write_failed = true;
        win->last_error = out.fail_error;
        return 0;
    }
    // Reports success and leaves *put at 0. The words expected for this case belong to
    // ERROR_WRITE_FAULT, which no call here sets, so the stream layer must turn a write of nothing
    // into that error itself.
    if (out.stalls) {
        win->write_failed = true;
        return 1;
    }
    // With most at 5, a write of 28 bytes takes 5 and the caller has to send the remaining 23
    // again, from where this one stopped.
    const size_t k = std::min<size_t>(n, out.most);
    win->written.append(from, k);
    *put = DWORD(k);
    return 1;
}

BOOL WriteConsoleW(HANDLE h, const void* buf, DWORD n, DWORD* put, void* reserved) {
    EXPECT_EQ(h, stderr_h);
    EXPECT_TRUE(win->err_console);
    EXPECT_EQ(reserved, nullptr);
    const auto* c = static_cast<const char16_t*>(buf);
    // n counts UTF-16 units here, not bytes as in WriteFile.
    win->console.append(c, n);
    *put = n;
    return 1;
}

BOOL GetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
    // Fields not set below keep the 0x55 fill, so code that relies on one of them, or on info
    // after a failure, reads 0x55555555 and not a convenient zero.
    std::memset(info, 0x55, sizeof *info);
    const identity* id = nullptr;
    // Only a stream on disk has an identity. For a pipe or a character device id stays null and
    // the call fails, so such a stream can be nobody's input or output file.
    if (h == stdin_h && win->in.type == FILE_TYPE_DISK) id = &win->in.id;
    if (h == stdout_h && win->out.type == FILE_TYPE_DISK) id = &win->out.id;
    if (auto* f = file_of(h)) id = &f->file->id;
    if (!id || win->info_fails) {
        win->last_error = ERROR_INVALID_HANDLE;
        return 0;
    }
    info->dwVolumeSerialNumber = id->serial;
    info->nFileIndexHigh = id->high;
    info->nFileIndexLow = id->low;
    return 1;
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER move, LARGE_INTEGER* at, DWORD method) {
    // Only a query for the position is accepted: a move of 0 from the current place. Nothing is
    // moved by this call.
    EXPECT_EQ(move.QuadPart, 0);
    EXPECT_EQ(method, FILE_CURRENT);
    if (win->pointer_fails) {
        win->last_error = ERROR_INVALID_HANDLE;
        return 0;
    }
    if (h == stdin_h) {
        // The bytes read so far, so standard input is taken to have started at offset 0 of its
        // file.
        at->QuadPart = LONGLONG(win->delivered);
        return 1;
    }
    auto* f = file_of(h);
    if (!f) {
        win->last_error = ERROR_INVALID_HANDLE;
        return 0;
    }
    at->QuadPart = LONGLONG(f->at);
    return 1;
}

BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size) {
    EXPECT_EQ(h, stdout_h);
    // A fixed number from the test; it does not grow as written does. A test that needs the size
    // to match the input's position has to set it.
    size->QuadPart = win->out.size;
    return 1;
}

namespace {

bool give_entry(fake_win32::search& s, WIN32_FIND_DATAW* d) {
    if (s.left.empty()) {
        win->last_error = ERROR_NO_MORE_FILES;
        return false;
    }
    // Done only once an entry is known to exist, so at the end of a search the caller's data is
    // left alone. Fields that are not copied, such as the sizes, hold the fill and not zeros.
    std::memset(d, 0x55, sizeof *d);
    const auto& e = s.left.front();
    d->dwFileAttributes = e.attributes;
    std::copy(e.name.begin(), e.name.end(), d->cFileName);
    d->cFileName[e.name.size()] = 0;
    // Comes last because e refers to the front entry, and erasing it any earlier would leave the
    // name being copied dangling.
    s.left.erase(s.left.begin());
    return true;
}

}  // namespace

HANDLE FindFirstFileExW(const WCHAR* pattern, FINDEX_INFO_LEVELS level, void* data,
                        FINDEX_SEARCH_OPS op, void* filter, DWORD flags) {
    EXPECT_EQ(level, FindExInfoBasic);
    EXPECT_EQ(op, FindExSearchNameMatch);
    EXPECT_EQ(filter, nullptr);
    EXPECT_EQ(flags, 0u);
    win->searched.push_back(pattern);
    u16 full;
    if (!system_path(pattern, full)) return INVALID_HANDLE_VALUE;
    const auto dir = win->directories.find(full);
    // An empty list is answered like a missing one, so give_entry below has an entry to give and
    // its result need not be looked at.
    if (dir == win->directories.end() || dir->second.empty()) {
        win->last_error = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    win->searches.push_back({dir->second});
    give_entry(win->searches.back(), static_cast<WIN32_FIND_DATAW*>(data));
    return reinterpret_cast<HANDLE>(first_search + win->searches.size() - 1);
}

BOOL FindNextFileW(HANDLE h, WIN32_FIND_DATAW* data) {
    auto* s = search_of(h);
    EXPECT_NE(s, nullptr);
    // The null check is still needed after the EXPECT, which records a failure and carries on.
    return s && give_entry(*s, data);
}

BOOL FindClose(HANDLE h) {
    auto* s = search_of(h);
    EXPECT_NE(s, nullptr) << "a search closed twice, or never made";
    if (!s) return 0;
    s->open = false;
    return 1;
}

DWORD FormatMessageW(DWORD flags, const void* source, DWORD id, DWORD language, WCHAR* buf,
                     DWORD room, void* arguments) {
    EXPECT_EQ(flags, FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(language, 0u);
    EXPECT_EQ(arguments, nullptr);
    const auto words = system_words.find(id);
    // A code without words makes the call fail, and the program is then expected to print the
    // number: 0x20001234 comes out as "error 536875572".
    if (words == system_words.end()) {
        win->last_error = ERROR_MR_MID_NOT_FOUND;
        return 0;
    }
    const u16 text = w(words->second) + u"\r\n";
    // Room is counted in characters and must also hold the null, while the length returned leaves
    // the null out. The CR LF is part of the text, as Windows ends its messages.
    if (text.size() + 1 > room) {
        win->last_error = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    std::copy(text.begin(), text.end(), buf);
    buf[text.size()] = 0;
    return DWORD(text.size());
}

namespace {

// One pair of buffers serves both programs in turn, so bytes of an earlier run may still be in
// them when the next one starts. The output buffer's size comes from scramble's rule for one full
// input block.
uint8_t in_buf[platform::std_streams::block];
uint8_t out_buf[scramble::out_room(platform::std_streams::block)];

// run and model are plain function pointers, so the lambdas in the table must capture nothing;
// what they need comes from the globals. model works out the expected output from whole inputs,
// without going through the streams.
struct program {
    const char* name;
    int (*run)();
    bytes (*model)(const bytes& input);  // what it writes for one whole input
    bool one_text;                       // the operands make one text
};

template <class Loop>
int run_program(const char* name, const char* summary, Loop loop) {
    platform::std_streams io;
    char arg0[] = "x.exe";
    char* argv[] = {arg0, nullptr};
    // finish is called even when start returns false, and its result is the exit status. That
    // covers --help with 0 and a bad option with 2, where the loop does not run.
    if (io.start(name, 1, argv, summary)) loop(io);
    return io.finish();
}

// The order counts: Messages runs programs[0] and expects scramble's name and usage text.
const program programs[] = {
    {"scramble",
     [] {
         return run_program("scramble", "Scramble.", [](platform::std_streams& io) {
             scramble::run(io, in_buf, sizeof in_buf, out_buf);
         });
     },
     [](const bytes& in) { return support::encode(in); }, true},
    {"unscramble",
     [] {
         return run_program("unscramble", "Unscramble.", [](platform::std_streams& io) {
             unscramble::run(io, in_buf, sizeof in_buf, out_buf);
         });
     },
     [](const bytes& in) { return support::decode(in); }, false},
};

// What a program writes for its inputs, each one whole.
bytes model(const program& p, const std::vector<bytes>& inputs) {
    bytes joined, each;
    for (const auto& i : inputs) {
        joined += i;
        each += p.model(i);
    }
    // For inputs a and b, scramble is expected to give encode(a + b) and unscramble decode(a)
    // followed by decode(b). With no inputs at all, scramble still gets the model of an empty
    // text, while unscramble gives nothing.
    return p.one_text ? p.model(joined) : each;
}

// Checks that hold after every run: every handle and search closed.
void check_closed(const fake_win32& f) {
    // Entries outlive their close, so this sees every file the run opened, including those it gave
    // up on after an error.
    for (const auto& h : f.handles) EXPECT_FALSE(h.open) << "left open: " << u8(h.full);
    for (const auto& s : f.searches) EXPECT_FALSE(s.open) << "a search left open";
}

const bytes part1 = "The parcel left on Tuesday, ", part2 = "and came on Friday. ", part3 = "Ada";

// The defaults describe a run in which nothing goes wrong, so a case names only what it changes.
// Designated initializers must follow the declaration order, which a new field has to fit into.
struct stream_case {
    const char* name;
    DWORD in_end = 0;
    bool in_invalid = false;
    int fail_at = -1;
    DWORD fail_error = 0;
    bool out_invalid = false;
    bool stalls = false;
    size_t most = SIZE_MAX;
    DWORD out_type = FILE_TYPE_PIPE;
    DWORD close_error = 0;
    int status = 0;
    const char* err = "";  // after the program's name
};

// Standard input and output, each documented error of ReadFile and
// WriteFile: the end of input, a reader gone (quiet, status 1), and every
// other error in Windows' words.
TEST(Win32Streams, StandardStreams) {
    const stream_case cases[] = {
        {.name = "a pipe read to its end"},
        {.name = "a pipe whose writer has gone: ERROR_BROKEN_PIPE is the end",
         .in_end = ERROR_BROKEN_PIPE},
        {.name = "ERROR_HANDLE_EOF is the end", .in_end = ERROR_HANDLE_EOF},
        {.name = "a read denied",
         .in_end = ERROR_ACCESS_DENIED,
         .status = 1,
         .err = ": read error: Access is denied.\r\n"},
        {.name = "a device error on a read",
         .in_end = ERROR_IO_DEVICE,
         .status = 1,
         .err = ": read error: The request could not be performed because of an I/O device "
                "error.\r\n"},
        {.name = "a read error Windows has no words for",
         .in_end = 0x20001234,
         .status = 1,
         .err = ": read error: error 536875572\r\n"},
        {.name = "no standard input",
         .in_invalid = true,
         .status = 1,
         .err = ": read error: The handle is invalid.\r\n"},
        {.name = "a reader gone: ERROR_NO_DATA",
         .fail_at = 1,
         .fail_error = ERROR_NO_DATA,
         .status = 1},
        {.name = "a reader gone: ERROR_BROKEN_PIPE",
         .fail_at = 1,
         .fail_error = ERROR_BROKEN_PIPE,
         .status = 1},
        {.name = "a reader gone: ERROR_PIPE_NOT_CONNECTED",
         .fail_at = 1,
         .fail_error = ERROR_PIPE_NOT_CONNECTED,
         .status = 1},
        {.name = "a reader gone at the first write",
         .fail_at = 0,
         .fail_error = ERROR_NO_DATA,
         .status = 1},
        {.name = "disk full: ERROR_DISK_FULL",
         .fail_at = 1,
         .fail_error = ERROR_DISK_FULL,
         .status = 1,
         .err = ": write error: There is not enough space on the disk.\r\n"},
        {.name = "disk full: ERROR_HANDLE_DISK_FULL",
         .fail_at = 1,
         .fail_error = ERROR_HANDLE_DISK_FULL,
         .status = 1,
         .err = ": write error: The disk is full.\r\n"},
        {.name = "a write denied",
         .fail_at = 0,
         .fail_error = ERROR_ACCESS_DENIED,
         .status = 1,
         .err = ": write error: Access is denied.\r\n"},
        {.name = "no standard output",
         .out_invalid = true,
         .status = 1,
         .err = ": write error: The handle is invalid.\r\n"},
        {.name = "a write that writes nothing",
         .stalls = true,
         .status = 1,
         .err = ": write error: The system cannot write to the specified device.\r\n"},
        {.name = "short writes", .most = 5},
        {.name = "a file, closed at the end", .out_type = FILE_TYPE_DISK},
        // A network drive may report a deferred write's failure only here.
        {.name = "a file whose close fails",
         .out_type = FILE_TYPE_DISK,
         .close_error = ERROR_NETNAME_DELETED,
         .status = 1,
         .err = ": write error: The specified network name is no longer available.\r\n"},
        {.name = "a file that fills, not closed after the failure",
         .fail_at = 1,
         .fail_error = ERROR_DISK_FULL,
         .out_type = FILE_TYPE_DISK,
         .status = 1,
         .err = ": write error: There is not enough space on the disk.\r\n"},
    };
    for (const auto& prog : programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(prog.name) + ": " + c.name);
            fake_win32 f;
            // Three separate reads, so a fault can fall between them and a write with fail_at 1
            // comes after some output has already gone out.
            f.in.reads = {part1, part2, part3};
            f.in.end = c.in_end;
            f.in.invalid = c.in_invalid;
            f.out.fail_at = c.fail_at;
            f.out.fail_error = c.fail_error;
            f.out.invalid = c.out_invalid;
            f.out.stalls = c.stalls;
            f.out.most = c.most;
            f.out.type = c.out_type;
            f.out.close_error = c.close_error;
            win = &f;
            EXPECT_EQ(prog.run(), c.status);
            // An empty err in the table means that nothing at all may be said, as when a reader
            // has gone, and not merely that the text is left unchecked.
            EXPECT_EQ(f.err, c.err[0] ? prog.name + bytes(c.err) : "");
            check_closed(f);
            // A file is closed, and checked, once all is written; a pipe is
            // left to the system.
            const bool whole = c.fail_at < 0 && !c.out_invalid && !c.stalls;
            // The case whose close fails also expects 1, because attempts are counted. After a
            // failed write the expected count is 0 even for a file.
            EXPECT_EQ(f.out.closes, c.out_type == FILE_TYPE_DISK && whole ? 1 : 0);
            const bytes all = c.in_invalid ? "" : part1 + part2 + part3;
            // The read-error cases expect this in full as well: the error comes only after the
            // three parts have been delivered, and what was read before it must still be written.
            const bytes want = prog.model(all);
            if (c.fail_at >= 0 || c.out_invalid || c.stalls) {
                // How much went out before the failure depends on how the program groups its
                // writes, so the test asks only for a correct beginning that is short of the
                // whole.
                EXPECT_EQ(f.written, want.substr(0, f.written.size()));
                EXPECT_LT(f.written.size(), want.size());
                // Nothing is read or written once a write has failed.
                EXPECT_EQ(f.after_write_failure, 0);
                if (c.fail_at >= 0) {
                    // For fail_at 1 this is two: the write that went through and the one that
                    // failed.
                    EXPECT_EQ(f.stdout_writes, c.fail_at + 1);
                }
                continue;
            }
            EXPECT_EQ(f.written, want);
            // The output of each read is written before the next read.
            for (const auto& [input, output] : f.at_read)
                EXPECT_EQ(output, prog.model(all.substr(0, input)).size()) << "read at " << input;
        }
    }
}

// Files named on the command line, each open error and read error in
// Windows' words: the file is skipped and the next one read.
TEST(Win32Streams, Operands) {
    const bytes a = "Dear Ada, the parcel ", b = "left on Tuesday.\n", in = "from the pipe ";
    // Both Omega files exist in the directory. A conversion that swapped the Greek letter for its
    // look-alike would open the other one and be caught by its text, not by an error.
    const bytes greek = "Omega in Greek ", latin = "Omega in Latin ";
    const bytes too_long(300, 'n');
    const struct {
        const char* name;
        const char* args;
        std::vector<bytes> inputs;  // the contents read, in order
        int status;
        const char* err;  // after the program's name
    } cases[] = {
        {"one file", "a.txt", {a}, 0, ""},
        {"two files", "a.txt b.txt", {a, b}, 0, ""},
        {"- between two files", "a.txt - b.txt", {a, in, b}, 0, ""},
        {"- twice: the second is at its end", "- -", {in, ""}, 0, ""},
        {"a file by its full path", "C:\\work\\a.txt", {a}, 0, ""},
        {"a missing file between two",
         "a.txt missing.txt b.txt",
         {a, b},
         1,
         ": missing.txt: The system cannot find the file specified.\r\n"},
        {"a path not found",
         "nodir\\x.txt b.txt",
         {b},
         1,
         ": nodir\\x.txt: The system cannot find the path specified.\r\n"},
        {"access denied", "secret.txt", {}, 1, ": secret.txt: Access is denied.\r\n"},
        {"a folder between two files", "a.txt d b.txt", {a, b}, 1, ": d: Is a directory.\r\n"},
        {"a folder with a space, by its full path",
         "\"C:\\work\\my dir\\\\\"",
         {},
         1,
         ": \"C:\\work\\my dir\\\\\": Is a directory.\r\n"},
        {"a missing name with a space",
         "\"no such.txt\"",
         {},
         1,
         ": \"no such.txt\": The system cannot find the file specified.\r\n"},
        {"a file another process holds",
         "busy.txt",
         {},
         1,
         ": busy.txt: The process cannot access the file because it is being used by another "
         "process.\r\n"},
        {"an invalid name",
         "a<b.txt",
         {},
         1,
         ": \"a<b.txt\": The filename, directory name, or volume label syntax is incorrect.\r\n"},
        {"a name too long for its file system",
         "nnn",
         {},
         1,
         ": nnn: The filename or extension is too long.\r\n"},
        {"a locked file between two",
         "a.txt locked.txt b.txt",
         {a, b},
         1,
         ": locked.txt: The process cannot access the file because another process has locked a "
         "portion of the file.\r\n"},
        {"a named pipe whose writer has gone is at its end", "pipe.txt b.txt", {a, b}, 0, ""},
        {"ERROR_HANDLE_EOF ends a file", "eof.txt", {b}, 0, ""},
        {"a Greek capital omega, not its Latin look-alike", "\xce\xa9mega.txt", {greek}, 0, ""},
    };
    for (const auto& prog : programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(prog.name) + ": " + c.name);
            fake_win32 f;
            std::string args = c.args;
            // nnn is a placeholder in the table for the 300-character name, and is replaced again
            // in the expected message below.
            if (args == "nnn") args = too_long;
            // The first word is scramble.exe for unscramble too, while errors are expected under
            // prog.name, so the name in a message has to be the one given to start.
            f.command_line = u"scramble.exe " + w(args);
            f.in.reads = {in};
            f.files = {{u"C:\\work\\a.txt", {a}},
                       {u"C:\\work\\b.txt", {b}},
                       {u"C:\\work\\locked.txt", {"", ERROR_LOCK_VIOLATION}},
                       {u"C:\\work\\pipe.txt", {a, ERROR_BROKEN_PIPE}},
                       {u"C:\\work\\eof.txt", {b, ERROR_HANDLE_EOF}},
                       {u"C:\\work\\\u03a9mega.txt", {greek}},
                       {u"C:\\work\\Omega.txt", {latin}}};
            // Folder paths must match what full_path returns, letter for letter. The second keeps
            // its trailing backslash because the operand is typed with one; d has none.
            f.folders = {u"C:\\work\\d", u"C:\\work\\my dir\\"};
            f.open_errors = {{u"C:\\work\\nodir\\x.txt", ERROR_PATH_NOT_FOUND},
                             {u"C:\\work\\secret.txt", ERROR_ACCESS_DENIED},
                             {u"C:\\work\\busy.txt", ERROR_SHARING_VIOLATION},
                             {u"C:\\work\\a<b.txt", ERROR_INVALID_NAME},
                             {u"C:\\work\\" + w(too_long), ERROR_FILENAME_EXCED_RANGE}};
            win = &f;
            EXPECT_EQ(prog.run(), c.status);
            bytes err = c.err;
            // The expected text starts with ": ", so the placeholder's three characters begin at
            // index 2.
            if (std::string(c.args) == "nnn") err.replace(2, 3, too_long);
            EXPECT_EQ(f.err, err.empty() ? "" : prog.name + err);
            EXPECT_EQ(f.written, model(prog, c.inputs));
            check_closed(f);
            // Any hyphen in the arguments counts as the operand for standard input. This works
            // because no file name in the table contains one, which a new case must respect.
            const bool dash = std::string(c.args).find('-') != std::string::npos;
            EXPECT_EQ(f.in_wants.empty(), !dash) << "standard input read, or not";
        }
    }
}

// A full path of MAX_PATH characters or more is given to Windows in its
// \\?\ form, which Windows needs and wine does not: the stand-in refuses a
// long one in any other.  A shorter one goes as it was typed.
TEST(Win32Streams, LongPathsTakeTheirLongForm) {
    const bytes text = "far down ";
    // A name whose full path, from C:\work\, is n characters long.
    auto name_of_length = [](size_t n) {
        // The directory takes 8 characters and the ending 4: for n = 260, rest is 252 and the name
        // is 248 letters d and .txt.
        const size_t rest = n - std::strlen("C:\\work\\");
        return bytes(rest - 4, 'd') + ".txt";
    };
    const struct {
        const char* name;
        u16 cwd;
        bytes typed;
        bool long_form;  // given as \\?\ and the full path
        bool full_path_fails = false;
    } cases[] = {
        {"a short name", u"C:\\work\\", "a.txt", false},
        {"a full path of 259 characters", u"C:\\work\\", name_of_length(259), false},
        {"a full path of 260", u"C:\\work\\", name_of_length(260), true},
        {"a full path of 400", u"C:\\work\\", name_of_length(400), true},
        {"a long absolute path", u"C:\\work\\", "C:\\work\\" + name_of_length(300), true},
        {"a long path with forward slashes", u"C:\\work\\", "sub/" + bytes(300, 's') + "/f.txt",
         true},
        {"a long path on a share", u"\\\\server\\share\\", bytes(300, 'u') + ".txt", true},
        {"GetFullPathNameW fails: as typed", u"C:\\work\\", "a.txt", false, true},
    };
    for (const auto& prog : programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(prog.name) + ": " + c.name);
            fake_win32 f;
            f.cwd = c.cwd;
            // Has to come before full_path on the next line, which reads the current directory
            // through win.
            win = &f;
            const u16 full = full_path(w(c.typed));
            f.files = {{full, {text}}};
            f.command_line = u"scramble.exe " + w(c.typed);
            f.full_path_fails = c.full_path_fails;
            EXPECT_EQ(prog.run(), 0);
            EXPECT_EQ(f.err, "");
            EXPECT_EQ(f.written, prog.model(text));
            // ASSERT here, because created[0] is read below and would be out of range if no open
            // had been tried. It also rules out a second attempt in another form.
            ASSERT_EQ(f.created.size(), 1u);
            if (c.long_form) {
                const bool unc = starts(full, u"\\\\");
                // A share loses its own two leading backslashes before the UNC prefix goes on:
                // \\server\share\f is expected as \\?\UNC\server\share\f.
                EXPECT_EQ(f.created[0], unc ? u"\\\\?\\UNC\\" + full.substr(2) : u"\\\\?\\" + full);
            } else {
                EXPECT_FALSE(starts(f.created[0], u"\\\\?\\"));
            }
            check_closed(f);
        }
    }
    // A pattern in a long directory: searched in the long form, and each file
    // it finds opened in it.
    for (const auto& prog : programs) {
        SCOPED_TRACE(prog.name);
        fake_win32 f;
        win = &f;
        const bytes dir = bytes(280, 'p') + "\\";
        const u16 full = u"C:\\work\\" + w(dir);
        // The directory's path alone is 289 characters, so both the pattern and the files found in
        // it are over the limit even though the names found are short.
        f.directories = {{full + u"*.txt", {{u"a.txt", 0x20}, {u"b.txt", 0x20}}}};
        f.files = {{full + u"a.txt", {"first "}}, {full + u"b.txt", {"second "}}};
        f.command_line = u"scramble.exe " + w(dir) + u"*.txt";
        EXPECT_EQ(prog.run(), 0);
        EXPECT_EQ(f.err, "");
        EXPECT_EQ(f.searched, std::vector<u16>{u"\\\\?\\" + full + u"*.txt"});
        EXPECT_EQ(f.written, model(prog, {"first ", "second "}));
        check_closed(f);
    }
}

// Typed lines at a console, through the real read path: CR LF becomes LF,
// a line of only Ctrl+Z ends the input, and a Ctrl+Z anywhere else is text.
TEST(Win32Streams, ConsoleInput) {
    const struct {
        const char* name;
        // Where a b follows Ctrl+Z the literals below are split in two, since a hex escape takes
        // every hex digit after it and would swallow the b.
        std::vector<bytes> reads;
        bytes text;         // what the program takes in
        // Includes the read that finds the end: two lines make 3. Where Ctrl+Z ends the input the
        // count stops at that line's read, which shows that the line after it was not asked for.
        size_t reads_made;  // ReadFile calls
        bool console = true;
        DWORD end = 0;
        int status = 0;
        const char* err = "";
    } cases[] = {
        {"lines end in CR LF", {"hello\r\n", "world\r\n"}, "hello\nworld\n", 3},
        {"a line of only Ctrl+Z ends the input",
         {"hello\r\n", "\x1A\r\n", "never\r\n"},
         "hello\n",
         2},
        {"Ctrl+Z at the end of a line after other text is text",
         {"abc\x1A\r\n", "more\r\n"},
         "abc\x1A\nmore\n",
         3},
        {"so it is when the line comes in two reads",
         {"abc", "\x1A\r\n", "more\r\n"},
         "abc\x1A\nmore\n",
         4},
        {"Ctrl+Z then more on the line is text",
         {"\x1A"
          "b\r\n"},
         "\x1A"
         "b\n",
         2},
        {"a CR held back across reads", {"split\r", "\nnext\r\n"}, "split\nnext\n", 3},
        {"a CR at the very end", {"tail\r"}, "tail\r", 2},
        {"Ctrl+Z after a held-back CR LF", {"x\r", "\n\x1A\r\n", "never"}, "x\n", 2},
        {"a character device that is no console passes bytes",
         {"a\r\n\x1A\r\n"},
         "a\r\n\x1A\r\n",
         2,
         false},
        {"a console read that fails",
         {"typed\r\n"},
         "typed\n",
         2,
         true,
         ERROR_OPERATION_ABORTED,
         1,
         ": read error: The I/O operation has been aborted because of either a thread exit or an "
         "application request.\r\n"},
    };
    for (const auto& prog : programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(prog.name) + ": " + c.name);
            fake_win32 f;
            // Every case is a character device, so only GetConsoleMode's answer separates the
            // console, where line ends and Ctrl+Z are handled, from the device whose bytes pass
            // unchanged.
            f.in.type = FILE_TYPE_CHAR;
            f.in.console = c.console;
            f.in.reads = c.reads;
            f.in.end = c.end;
            win = &f;
            EXPECT_EQ(prog.run(), c.status);
            EXPECT_EQ(f.err, c.err[0] ? prog.name + bytes(c.err) : "");
            // Holds for the failed read as well: the line typed before the error is still
            // processed and written.
            EXPECT_EQ(f.written, prog.model(c.text));
            EXPECT_EQ(f.in_wants.size(), c.reads_made);
            // Room is kept for a CR held back from the read before.
            for (DWORD want : f.in_wants)
                EXPECT_LE(want, platform::std_streams::block - (c.console ? 1 : 0));
        }
    }
}

// A file that is also standard output: the same volume serial number and
// file index, with the input short of the output's end.  Refused, and
// nothing of it read; anything else is read.
TEST(Win32Streams, InputFileIsOutputFile) {
    const identity same{7, 1, 42};
    // s is 16 bytes long, the same as the output size in most cases. At position 0 the input is
    // short of the end at 16 and is refused; with the output emptied, 0 is not short of 0 and the
    // file is read.
    const bytes a = "another text ", s = "the text itself ";
    const struct {
        const char* name;
        const char* args;
        identity file;  // same.txt's
        DWORD out_type;
        LONGLONG out_size;
        std::vector<bytes> inputs;
        int status;
        const char* err;
        // The two failures go opposite ways. When the identities match but the position is unknown
        // the file is refused; when the identity itself cannot be had there is no match to act on,
        // and it is read.
        bool pointer_fails = false, info_fails = false;
    } cases[] = {
        {"the same file",
         "same.txt",
         same,
         FILE_TYPE_DISK,
         16,
         {},
         1,
         ": same.txt: input file is output file\r\n"},
        {"the others are done",
         "a.txt same.txt a.txt",
         same,
         FILE_TYPE_DISK,
         16,
         {a, a},
         1,
         ": same.txt: input file is output file\r\n"},
        {"standard input is the output's file",
         "-",
         same,
         FILE_TYPE_DISK,
         16,
         {},
         1,
         ": -: input file is output file\r\n"},
        {"another volume", "same.txt", {8, 1, 42}, FILE_TYPE_DISK, 16, {s}, 0, ""},
        {"another index, high part", "same.txt", {7, 2, 42}, FILE_TYPE_DISK, 16, {s}, 0, ""},
        {"another index, low part", "same.txt", {7, 1, 43}, FILE_TYPE_DISK, 16, {s}, 0, ""},
        {"output to a pipe", "same.txt", same, FILE_TYPE_PIPE, 16, {s}, 0, ""},
        {"the output emptied (f > f): at its end already",
         "same.txt",
         same,
         FILE_TYPE_DISK,
         0,
         {s},
         0,
         ""},
        {"where the position cannot be had: refused",
         "same.txt",
         same,
         FILE_TYPE_DISK,
         16,
         {},
         1,
         ": same.txt: input file is output file\r\n",
         true},
        {"where the file cannot be asked: read",
         "same.txt",
         same,
         FILE_TYPE_DISK,
         16,
         {s},
         0,
         "",
         false,
         true},
    };
    for (const auto& prog : programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(prog.name) + ": " + c.name);
            fake_win32 f;
            f.command_line = u"scramble.exe " + w(c.args);
            // a.txt keeps the default identity of zeros, which differs from the output's {7, 1,
            // 42}, so it is read in every case.
            f.files = {{u"C:\\work\\same.txt", {s, 0, c.file}}, {u"C:\\work\\a.txt", {a}}};
            f.in.type = FILE_TYPE_DISK;
            // Standard input gets the same identity as same.txt, so the case with "-" meets the
            // same check through the other path.
            f.in.id = c.file;
            f.in.reads = {s};
            f.out.type = c.out_type;
            f.out.id = same;
            f.out.size = c.out_size;
            f.pointer_fails = c.pointer_fails;
            f.info_fails = c.info_fails;
            win = &f;
            EXPECT_EQ(prog.run(), c.status);
            EXPECT_EQ(f.err, c.err[0] ? prog.name + bytes(c.err) : "");
            EXPECT_EQ(f.written, model(prog, c.inputs));
            // Status 1 occurs in this table only for a refusal, so it can stand for one here. A
            // case added with another kind of error would need its own condition.
            if (c.status == 1) {
                for (const auto& r : f.read_files) EXPECT_NE(r, u"C:\\work\\same.txt");
                EXPECT_TRUE(f.in_wants.empty());
            }
            check_closed(f);
        }
    }
}

// Patterns, expanded by the program as no shell does it on Windows: files
// only, in the directory's order, a name that starts with a dot only where
// the pattern does, one that matches nothing said as a missing file, and
// none in a quoted argument.
TEST(Win32Streams, Patterns) {
    // The listings use both 0x20 and FILE_ATTRIBUTE_NORMAL for files. Neither has the directory
    // bit 0x10, so that bit, not one exact value, is what tells a file from a folder.
    const DWORD dir = FILE_ATTRIBUTE_DIRECTORY, file = 0x20;
    const struct {
        const char* name;
        u16 args;
        std::vector<bytes> read;  // the files read, in order, as named in C:\work
        // The exact patterns passed to FindFirstFileExW, in order. An empty list says that no
        // search was made, which is how the quoted cases show that they were taken as names.
        std::vector<u16> searched;
        int status;
        const char* err;
    } cases[] = {
        {"files only, no dot file", u"*.txt", {"b.txt", "a.txt"}, {u"*.txt"}, 0, ""},
        {"a pattern that starts with a dot", u".h*", {".hidden.txt"}, {u".h*"}, 0, ""},
        {"with a path", u"sub\\*.txt", {"sub\\c.txt"}, {u"sub\\*.txt"}, 0, ""},
        {"with a forward slash", u"sub/*.txt", {"sub\\c.txt"}, {u"sub/*.txt"}, 0, ""},
        {"twice",
         u"sub\\*.txt sub\\*.txt",
         {"sub\\c.txt", "sub\\c.txt"},
         {u"sub\\*.txt", u"sub\\*.txt"},
         0,
         ""},
        {"among names",
         u"a.txt sub\\* b.txt",
         {"a.txt", "sub\\c.txt", "b.txt"},
         {u"sub\\*"},
         0,
         ""},
        {"a wildcard in the path is no pattern",
         u"s*\\c.txt",
         {},
         {},
         1,
         ": s*\\c.txt: The filename, directory name, or volume label syntax is incorrect.\r\n"},
        {"in quotes: a name, and a missing file",
         u"\"*.txt\" a.txt",
         {"a.txt"},
         {},
         1,
         ": *.txt: The system cannot find the file specified.\r\n"},
        {"after a quoted part: expanded",
         u"\"my dir\"\\*.txt",
         {"my dir\\e.txt"},
         {u"my dir\\*.txt"},
         0,
         ""},
        {"the whole in quotes: a name",
         u"\"my dir\\*.txt\"",
         {},
         {},
         1,
         ": \"my dir\\*.txt\": The system cannot find the file specified.\r\n"},
        {"no quotes: expanded", u"my\\*.txt", {"my\\f.txt"}, {u"my\\*.txt"}, 0, ""},
        {"a wildcard in quotes beside one outside: a name",
         u"\"my dir\\*\"*.txt",
         {},
         {},
         1,
         ": \"my dir\\**.txt\": The system cannot find the file specified.\r\n"},
        {"partly in quotes: not expanded",
         u"x\"*\".txt",
         {},
         {},
         1,
         ": x*.txt: The system cannot find the file specified.\r\n"},
        {"matching nothing: a missing file",
         u"*.none a.txt",
         {"a.txt"},
         {u"*.none"},
         1,
         ": *.none: The system cannot find the file specified.\r\n"},
        {"matching only directories: a missing file",
         u"only\\*",
         {},
         {u"only\\*"},
         1,
         ": only\\*: The system cannot find the file specified.\r\n"},
    };
    for (const auto& prog : programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(prog.name) + ": " + c.name);
            fake_win32 f;
            f.command_line = u"scramble.exe " + c.args;
            // The lists hold entries the program must pass over: . and .., a directory whose name
            // fits the pattern, and a dot file. b.txt stands before a.txt, so sorting the names
            // would show in the output.
            f.directories = {
                {u"C:\\work\\*.txt",
                 {{u".", dir},
                  {u"..", dir},
                  {u"b.txt", file},
                  {u"dir.txt", dir},
                  {u".hidden.txt", file},
                  {u"a.txt", FILE_ATTRIBUTE_NORMAL}}},
                {u"C:\\work\\.h*", {{u".", dir}, {u"..", dir}, {u".hidden.txt", file}}},
                {u"C:\\work\\sub\\*.txt", {{u"c.txt", file}}},
                {u"C:\\work\\sub\\*", {{u".", dir}, {u"..", dir}, {u"c.txt", file}}},
                {u"C:\\work\\only\\*", {{u".", dir}, {u"..", dir}, {u"d", dir}}},
                {u"C:\\work\\my dir\\*.txt", {{u"e.txt", file}}},
                {u"C:\\work\\my\\*.txt", {{u"f.txt", file}}},
            };
            std::map<bytes, bytes> content;
            for (const char* n :
                 {"a.txt", "b.txt", ".hidden.txt", "sub\\c.txt", "my dir\\e.txt", "my\\f.txt"}) {
                // Each text carries its own file's path, as in "file sub\c.txt ", so a wrong file
                // or a wrong order changes the output.
                content[n] = "file " + bytes(n) + " ";
                f.files[u"C:\\work\\" + w(n)] = {content[n]};
            }
            win = &f;
            EXPECT_EQ(prog.run(), c.status);
            EXPECT_EQ(f.err, c.err[0] ? prog.name + bytes(c.err) : "");
            std::vector<bytes> inputs;
            // at throws for a name with no content, so a slip in the table fails the test;
            // operator[] would quietly supply an empty text.
            for (const auto& r : c.read) inputs.push_back(content.at(r));
            EXPECT_EQ(f.written, model(prog, inputs));
            EXPECT_EQ(f.searched, c.searched);
            check_closed(f);
        }
    }
}

// Messages: UTF-16 to a console, whatever its code page, and UTF-8 to a
// file or a pipe, never cut, a long one in pieces that never split a
// character; a bad option refused with nothing said of the output.
TEST(Win32Streams, Messages) {
    const bytes greek_name = "\xce\xa9mega.txt";
    bytes long_greek;
    // 700 letters make 1400 bytes of UTF-8 but 700 UTF-16 units. With two bytes to a letter, a cut
    // at an odd offset within the name would split one and change the text compared below.
    for (int i = 0; i < 700; ++i) long_greek += "\xce\xa9";  // over a message buffer
    const bytes try_help = "Try 'scramble --help' for more information.\r\n";
    const struct {
        const char* name;
        bytes args;
        bool console;
        bool out_invalid;
        int status;
        bytes err;  // UTF-8, whichever way it is written
    } cases[] = {
        {"a Greek name to a console", greek_name, true, false, 1,
         "scramble: " + greek_name + ": The system cannot find the file specified.\r\n"},
        {"a Greek name to a pipe", greek_name, false, false, 1,
         "scramble: " + greek_name + ": The system cannot find the file specified.\r\n"},
        {"a long Greek name to a console", long_greek, true, false, 1,
         "scramble: " + long_greek + ": The system cannot find the file specified.\r\n"},
        {"a long Greek name to a pipe", long_greek, false, false, 1,
         "scramble: " + long_greek + ": The system cannot find the file specified.\r\n"},
        {"a control character to a console", "\"evil\x1b[2J.txt\"", true, false, 1,
         "scramble: \"evil?[2J.txt\": The system cannot find the file specified.\r\n"},
        {"a control character to a pipe", "\"evil\x1b[2J.txt\"", false, false, 1,
         "scramble: \"evil?[2J.txt\": The system cannot find the file specified.\r\n"},
        {"a bad option with no standard output", "-x", false, true, 2,
         "scramble: invalid option -- 'x'\r\n" + try_help},
        {"a bad switch with no standard output", "/x", true, true, 2,
         "scramble: invalid switch /x\r\n"},
        {"an unknown long option", "--frob", false, false, 2,
         "scramble: unrecognized option '--frob'\r\n" + try_help},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_win32 f;
        f.command_line = u"scramble.exe " + w(c.args);
        f.err_console = c.console;
        f.out.invalid = c.out_invalid;
        win = &f;
        EXPECT_EQ(programs[0].run(), c.status);
        if (c.console) {
            // The pieces of a long message are joined in console, so the comparison shows that
            // nothing was lost or split between them, but not how many there were.
            EXPECT_EQ(f.console, w(c.err));
            EXPECT_EQ(f.err, "");
        } else {
            EXPECT_EQ(f.err, c.err);
            EXPECT_EQ(f.console, u"");
        }
        // writes includes attempts on an invalid handle, so in the cases without standard output
        // this also rules out a write that was tried and failed.
        EXPECT_EQ(f.writes, 0) << "something written to standard output";
        EXPECT_TRUE(f.in_wants.empty());
    }
    // The usage and the version, with CR LF line ends.
    for (const auto& [args, start] : std::vector<std::pair<u16, bytes>>{
             {u"/?", "Usage: scramble [--crlf] [FILE]...\r\n"},
             {u"--help", "Usage: scramble [--crlf] [FILE]...\r\n"},
             {u"/?/x", "Usage: scramble [--crlf] [FILE]...\r\n"},
             {u"--version", "scramble " SCRAMBLE_VERSION "\r\nCopyright (C) 2026"}}) {
        fake_win32 f;
        f.command_line = u"scramble.exe " + args;
        win = &f;
        EXPECT_EQ(programs[0].run(), 0);
        // Position 0 means that the output begins with this text; what follows it is not compared.
        EXPECT_EQ(f.written.find(start), 0u) << f.written;
        // Checks the first line only. For the usage the CR is at index 34 and the first LF must be
        // at 35; a bare LF earlier on would make the two differ.
        EXPECT_EQ(f.written.find('\n'), f.written.find("\r\n") + 1);
        EXPECT_EQ(f.err, "");
    }
}

// --crlf, or /crlf in any case: the plain side as the DOS programs store
// it, each file's CRs dropped and its text ended at a ^Z when scrambling, a
// CR written before each LF when unscrambling.  Without it, bytes pass.
TEST(Win32Streams, CrlfOption) {
    // a has text after its ^Z and b a lone CR inside a line, so with the option on, scrambling
    // must drop the former and join "left" and "on" into "lefton".
    const bytes a = "Dear Ada,\r\n\tthe parcel\x1A after the end\r\n", b = "left\ron Tuesday.\r\n";
    const bytes in = "from the pipe\r\n\x1A";
    for (const auto& prog : programs) {
        // --cr is a shortened form that must act as --crlf, and the empty string is the run
        // without the option.
        for (const char* option : {"--crlf", "/crlf", "/CRLF", "--cr", ""}) {
            SCOPED_TRACE(std::string(prog.name) + ": " + option);
            fake_win32 f;
            // The option stands after a.txt and yet is expected to apply to it, so options must be
            // taken in before the first file is read.
            f.command_line = u"scramble.exe a.txt " + w(option) + u" - b.txt";
            f.in.reads = {in};
            f.files = {{u"C:\\work\\a.txt", {a}}, {u"C:\\work\\b.txt", {b}}};
            win = &f;
            EXPECT_EQ(prog.run(), 0);
            EXPECT_EQ(f.err, "");
            bytes want = model(prog, {a, in, b});
            if (*option) {
                const auto text = [](const bytes& s) { return support::from_file(s); };
                // Each input is converted before the three are joined. Converting the joined text
                // would end everything at the first ^Z, in a.txt, and lose the pipe's text and
                // b.txt.
                want = prog.one_text ? support::encode(text(a) + text(in) + text(b))
                                     : support::to_file(model(prog, {a, in, b}));
            }
            EXPECT_EQ(f.written, want);
            check_closed(f);
        }
    }
}

}  // namespace
