// The int 21h calls themselves, run on an x86-64 host.  There an int
// instruction that has no gate for user code faults, so a SIGSEGV handler
// stands in for DOS: it takes the registers that the call set up, answers
// in AX and the carry flag as DOS does, and steps over the instruction.
// So the registers each service reads, and what the programs make of
// DOS's answer, an error with carry set above all, are checked here and
// not only where DOSBox can be made to fail.
#include <gtest/gtest.h>
#include <signal.h>
#include <ucontext.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/dos/dos_calls.h"

namespace {

// What the last call left in the registers, and DOS's answer to it.
struct registers {
    uint16_t ax, bx, cx;
    uintptr_t dx;
};

registers seen;
int calls = 0;
bool answer_carry = false;
uint16_t answer_ax = 0;

void stand_in_for_dos(int, siginfo_t*, void* context) {
    greg_t* r = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const auto* ip = reinterpret_cast<const uint8_t*>(r[REG_RIP]);
    if (ip[0] != 0xCD || ip[1] != 0x21) {  // a fault of another kind: let it end the test
        signal(SIGSEGV, SIG_DFL);
        return;
    }
    seen = {uint16_t(r[REG_RAX]), uint16_t(r[REG_RBX]), uint16_t(r[REG_RCX]),
            uintptr_t(r[REG_RDX])};
    ++calls;
    r[REG_RAX] = (r[REG_RAX] & ~greg_t(0xFFFF)) | answer_ax;
    r[REG_EFL] = answer_carry ? r[REG_EFL] | 1 : r[REG_EFL] & ~greg_t(1);
    r[REG_RIP] += 2;
}

uint8_t buf[512];
const char name[] = "A.TXT";
platform::dos::search_area area;

// One call, DOS's answer, the registers DOS reads for it (-1, or 0 for DX:
// one it does not read), and what the call must give back: whether it
// succeeded, and the count, handle or error code it sets.
struct call_case {
    const char* name;
    std::function<std::pair<bool, uint16_t>()> call;
    bool carry;
    uint16_t ax;
    int ah, al, bx, cx;
    uintptr_t dx;
    bool ok;
    uint16_t value;
};

std::pair<bool, uint16_t> read_it(uint16_t handle, uint16_t n) {
    uint16_t got = 0xBEEF;
    const bool ok = platform::dos::read_handle(handle, buf, n, got);
    return {ok, got};
}

std::pair<bool, uint16_t> write_it(uint16_t handle, uint16_t n) {
    uint16_t put = 0xBEEF;
    const bool ok = platform::dos::write_handle(handle, buf, n, put);
    return {ok, put};
}

std::pair<bool, uint16_t> open_it(const char* file) {
    uint16_t handle = 0xBEEF, error = 0xBEEF;
    const bool ok = platform::dos::open_file(file, platform::dos::read_only, handle, error);
    return {ok, ok ? handle : error};
}

std::pair<bool, uint16_t> find_it(const char* pattern) {
    uint16_t error = 0xBEEF;
    const bool ok = platform::dos::find_first(pattern, error);
    return {ok, ok ? uint16_t(0) : error};
}

std::pair<bool, uint16_t> next_one() { return {platform::dos::find_next(), 0}; }

template <class Arg>
std::pair<bool, uint16_t> nothing(void (*fn)(Arg), Arg a) {
    fn(a);
    return {true, 0};
}

const auto at = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };

TEST(DosCalls, RegistersAndAnswers) {
    struct sigaction sa = {};
    sa.sa_sigaction = stand_in_for_dos;
    sa.sa_flags = SA_SIGINFO;
    struct sigaction old;
    ASSERT_EQ(sigaction(SIGSEGV, &sa, &old), 0);

    const call_case cases[] = {
        {"read", [] { return read_it(0, 300); }, false, 120, 0x3F, -1, 0, 300, at(buf), true, 120},
        {"read at the end", [] { return read_it(5, 300); }, false, 0, 0x3F, -1, 5, 300, at(buf),
         true, 0},
        {"read error", [] { return read_it(5, 300); }, true, 6, 0x3F, -1, 5, 300, at(buf), false, 0},
        {"write", [] { return write_it(1, 511); }, false, 511, 0x40, -1, 1, 511, at(buf), true, 511},
        {"write cut short by a full disk", [] { return write_it(1, 511); }, false, 17, 0x40, -1, 1,
         511, at(buf), true, 17},
        {"write error", [] { return write_it(2, 9); }, true, 5, 0x40, -1, 2, 9, at(buf), false, 0},
        {"open", [] { return open_it(name); }, false, 7, 0x3D, platform::dos::read_only, -1, -1,
         at(name), true, 7},
        {"open fails", [] { return open_it(name); }, true, 3, 0x3D, platform::dos::read_only, -1, -1,
         at(name), false, 3},
        {"close", [] { return nothing(platform::dos::close_handle, uint16_t(7)); }, false, 0, 0x3E,
         -1, 7, -1, 0, true, 0},
        {"set the transfer area", [] { return nothing(platform::dos::set_search_area, &area); },
         false, 0, 0x1A, -1, -1, -1, at(&area), true, 0},
        {"find first", [] { return find_it(name); }, false, 0, 0x4E, -1, -1, 0, at(name), true, 0},
        {"find first finds nothing", [] { return find_it(name); }, true, 0x12, 0x4E, -1, -1, 0,
         at(name), false, 0x12},
        {"find next", [] { return next_one(); }, false, 0, 0x4F, -1, -1, -1, 0, true, 0},
        {"find next finds no more", [] { return next_one(); }, true, 0x12, 0x4F, -1, -1, -1, 0, false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer_carry = c.carry;
        answer_ax = c.ax;
        calls = 0;
        const auto [ok, value] = c.call();
        ASSERT_EQ(calls, 1);
        EXPECT_EQ(seen.ax >> 8, c.ah);
        if (c.al >= 0) {
            EXPECT_EQ(seen.ax & 0xFF, c.al);
        }
        if (c.bx >= 0) {
            EXPECT_EQ(seen.bx, c.bx);
        }
        if (c.cx >= 0) {
            EXPECT_EQ(seen.cx, c.cx);
        }
        if (c.dx) {
            EXPECT_EQ(seen.dx, c.dx);
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(value, c.value);
    }
    sigaction(SIGSEGV, &old, nullptr);
}

}  // namespace
