// What a standard stream carries, as each program declares it.  A platform
// with a text mode (DOS) puts text through it; bytes pass unchanged
// everywhere.
#ifndef PLATFORM_CONTENT_H
#define PLATFORM_CONTENT_H

#include <stdint.h>

namespace platform {

enum class content : uint8_t { text, bytes };

}  // namespace platform

#endif
