// The DOS services the programs use, int 21h on file handles.  Declared
// here so that tests on the host can stand in for DOS.
#ifndef PLATFORM_DOS_DOS_CALLS_H
#define PLATFORM_DOS_DOS_CALLS_H

#include <stdint.h>

namespace platform::dos {

inline constexpr uint16_t stdin_handle = 0;
inline constexpr uint16_t stdout_handle = 1;
inline constexpr uint16_t stderr_handle = 2;

// AH=3Fh: reads up to n bytes from handle into buf and sets got.  false when
// DOS reports an error (carry set).
bool read_handle(uint16_t handle, uint8_t* buf, uint16_t n, uint16_t& got);

// AH=40h: writes n bytes of buf to handle and sets put, which is less than n
// when the disk is full.  false when DOS reports an error (carry set).
bool write_handle(uint16_t handle, const uint8_t* buf, uint16_t n, uint16_t& put);

// AH=3Dh: opens the file name (ASCIIZ) with an access mode (AL) and sets
// handle.  false with the DOS error code in error.
inline constexpr uint8_t read_only = 0;  // opens a file that is marked read-only too
bool open_file(const char* name, uint8_t mode, uint16_t& handle, uint16_t& error);

// AH=3Eh: closes handle.
void close_handle(uint16_t handle);

// The disk transfer area that a search fills: the name found is at name.
struct search_area {
    uint8_t dos[30];  // DOS's own for the next search, then the file's attributes, time, size
    char name[13];
};
static_assert(sizeof(search_area) == 43, "DOS's layout");

// AH=1Ah: makes area the disk transfer area.
void set_search_area(search_area* area);

// AH=4Eh, CX=0 (normal files only): the first file that pattern (ASCIIZ,
// with its path) matches, into the search area.  false with the DOS error
// code in error.
bool find_first(const char* pattern, uint16_t& error);

// AH=4Fh: the next one; false when there is none.
bool find_next();

}  // namespace platform::dos

#endif
