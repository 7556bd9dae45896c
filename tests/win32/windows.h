// A stand-in for <windows.h> on the host: the types, constants and calls
// that platform/windows/std_streams.cpp uses, with Windows' names, values
// and sizes (a DWORD is 32 bits, a WCHAR 16), so that the Windows stream
// layer compiles here unchanged.  tests/win32_streams_test.cpp answers the
// calls; being first on the include path, this header is the one found.
#ifndef TESTS_WIN32_WINDOWS_H
#define TESTS_WIN32_WINDOWS_H

#include <stdint.h>

using BOOL = int;
using DWORD = uint32_t;
using LONGLONG = int64_t;
using WCHAR = char16_t;
using HANDLE = void*;

// Windows declares a union with split 32-bit halves; here there is only the 64-bit member, so code
// that uses the halves will not compile against this header.
struct LARGE_INTEGER {
    LONGLONG QuadPart;
};

struct FILETIME {
    DWORD dwLowDateTime, dwHighDateTime;
};

// The count includes the terminating null, so the longest ordinary path has 259 characters; one of
// 260 needs the long form.
inline constexpr DWORD MAX_PATH = 260;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    DWORD nFileSizeHigh, nFileSizeLow;
    DWORD dwReserved0, dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh, nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh, nFileIndexLow;
};

enum FINDEX_INFO_LEVELS { FindExInfoStandard, FindExInfoBasic };
enum FINDEX_SEARCH_OPS { FindExSearchNameMatch, FindExSearchLimitToDirectories };

// A macro and not a constexpr like its neighbours, because a reinterpret_cast to a pointer is not
// allowed in a constant expression.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// The casts wrap modulo 2^32: -10 becomes 4294967286, the unsigned value a DWORD parameter
// receives.
inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

inline constexpr DWORD FILE_TYPE_UNKNOWN = 0, FILE_TYPE_DISK = 1, FILE_TYPE_CHAR = 2,
                       FILE_TYPE_PIPE = 3;

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2, FILE_SHARE_DELETE = 4;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10, FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200, FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;

// The stream test defines further codes in its unnamed namespace. Declaring one of those names
// here as well would make its use in the test's global functions ambiguous.
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_NO_DATA = 232;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_PIPE_NOT_CONNECTED = 233;
// With every bit set, this value also has the FILE_ATTRIBUTE_DIRECTORY bit, so compare against it
// before testing that bit, or a failed query looks like a folder.
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = static_cast<DWORD>(-1);

// These declarations have C++ linkage. A definition whose parameter types differ is another
// overload, and the call stays unresolved at link time.
DWORD GetLastError();
HANDLE GetStdHandle(DWORD which);
DWORD GetFileType(HANDLE h);
BOOL GetConsoleMode(HANDLE h, DWORD* mode);
WCHAR* GetCommandLineW();
DWORD GetFullPathNameW(const WCHAR* name, DWORD room, WCHAR* buf, WCHAR** file_part);
HANDLE CreateFileW(const WCHAR* name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD attributes, HANDLE template_file);
DWORD GetFileAttributesW(const WCHAR* name);
BOOL CloseHandle(HANDLE h);
BOOL ReadFile(HANDLE h, void* buf, DWORD n, DWORD* got, void* overlapped);
BOOL WriteFile(HANDLE h, const void* buf, DWORD n, DWORD* put, void* overlapped);
BOOL WriteConsoleW(HANDLE h, const void* buf, DWORD n, DWORD* put, void* reserved);
BOOL GetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION* info);
BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER move, LARGE_INTEGER* at, DWORD method);
BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size);
HANDLE FindFirstFileExW(const WCHAR* pattern, FINDEX_INFO_LEVELS level, void* data,
                        FINDEX_SEARCH_OPS op, void* filter, DWORD flags);
BOOL FindNextFileW(HANDLE h, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE h);
DWORD FormatMessageW(DWORD flags, const void* source, DWORD id, DWORD language, WCHAR* buf,
                     DWORD room, void* arguments);

#endif
