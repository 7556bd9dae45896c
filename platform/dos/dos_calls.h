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

// AH=3Dh, AL=0: opens the file name (ASCIIZ) for reading and sets handle.
// false with the DOS error code in error.
bool open_file(const char* name, uint16_t& handle, uint16_t& error);

// AH=3Eh: closes handle.
void close_handle(uint16_t handle);

}  // namespace platform::dos

#endif
