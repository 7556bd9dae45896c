#include "std_streams.h"

#include "dos_calls.h"

namespace platform {

// What DOS says when a file cannot be opened, by error code.
const char* dos_system::text(uint16_t code) {
    switch (code) {
        case 0:
        case write_failed:
            return nullptr;
        case 2:
            return "file not found";
        case 3:
            return "path not found";
        case 4:
            return "too many open files";
        case 5:
            return "access denied";
        case 12:
            return "invalid access";
    }
    return "cannot open";
}

uint16_t dos_system::std_input() { return dos::stdin_handle; }

bool dos_system::open(const char* name, uint16_t& f, uint16_t& e) {
    return dos::open_file(name, dos::read_only, f, e);
}

void dos_system::close(uint16_t f) { dos::close_handle(f); }

long dos_system::read(uint16_t f, uint8_t* buf, size_t cap, uint16_t&) {
    uint16_t got = 0;
    if (!dos::read_handle(f, buf, static_cast<uint16_t>(cap), got)) return -1;
    return got;
}

bool dos_system::write(const uint8_t* buf, size_t n, uint16_t& e) {
    // As few DOS calls as a 16-bit count allows: each costs far more than a
    // byte does.  A short count is a full disk.
    constexpr size_t most = 0xFFF0;
    for (size_t k; n > 0; buf += k, n -= k) {
        k = n < most ? n : most;
        uint16_t put = 0;
        if (!dos::write_handle(dos::stdout_handle, buf, static_cast<uint16_t>(k), put) ||
            put != k) {
            e = write_failed;
            return false;
        }
    }
    return true;
}

// The pattern's path, up to its last part, and the name found.
const char* dos_system::name_found() {
    size_t k = dir_;
    for (const char* n = found_.name; *n && k + 1 < sizeof path_;) path_[k++] = *n++;
    path_[k] = '\0';
    return path_;
}

bool dos_system::find_first(const char* pattern, const char*& name) {
    // The default transfer area is the command tail's place: one of ours.
    dos::set_search_area(&found_);
    uint16_t code = 0;
    if (!dos::find_first(pattern, code)) return false;
    const char* const last = last_part(pattern, separators);
    for (dir_ = 0; pattern + dir_ != last && dir_ + 1 < sizeof path_; ++dir_)
        path_[dir_] = pattern[dir_];
    name = name_found();
    return true;
}

bool dos_system::find_next(const char*& name) {
    if (!dos::find_next()) return false;
    name = name_found();
    return true;
}

void dos_system::put_error(const char* s, size_t n) {
    uint16_t put = 0;
    dos::write_handle(dos::stderr_handle, reinterpret_cast<const uint8_t*>(s),
                      static_cast<uint16_t>(n), put);
}

}  // namespace platform
