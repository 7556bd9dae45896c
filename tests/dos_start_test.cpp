// The DOS start-up as the processor runs it: each image, loaded as DOS loads
// a .COM, run from 0100h by a small 8086 interpreter up to the DOS call
// that ends it, or up to the start-up's call into the program.  FLAGS
// behave as on an 8086 or 186 (bits 12-15 stuck at 1), a 286 in real mode
// (stuck at 0) or a 386 (bits 12-14 free), and DOS may have given less
// memory than the segment.  Each refusal must write its message to
// standard error and end with ERRORLEVEL 1, in instructions the processor
// has; a 386 with room goes on into the program with .bss cleared.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

enum class cpu { i8086, i286, i386 };

std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The symbols of the linked image, by name.
std::map<std::string, uint32_t> symbols(const std::string& path) {
    const std::string elf = read(path);
    std::map<std::string, uint32_t> out;
    if (elf.size() < sizeof(Elf32_Ehdr)) return out;
    Elf32_Ehdr eh;
    std::memcpy(&eh, elf.data(), sizeof eh);
    std::vector<Elf32_Shdr> sections(eh.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i)
        std::memcpy(&sections[i], elf.data() + eh.e_shoff + i * eh.e_shentsize, sizeof(Elf32_Shdr));
    for (const auto& s : sections) {
        if (s.sh_type != SHT_SYMTAB) continue;
        const char* names = elf.data() + sections.at(s.sh_link).sh_offset;
        for (size_t k = 0; k < s.sh_size / sizeof(Elf32_Sym); ++k) {
            Elf32_Sym sym;
            std::memcpy(&sym, elf.data() + s.sh_offset + k * sizeof sym, sizeof sym);
            out[names + sym.st_name] = sym.st_value;
        }
    }
    return out;
}

// One real-mode machine with CS = DS = ES = SS, as DOS starts a .COM.
struct machine {
    cpu kind;
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x10000, 0xCC);
    uint16_t r[8] = {};  // AX CX DX BX SP BP SI DI
    uint16_t ip = 0x100;
    uint16_t flags = 0x0002;
    // What happened.
    std::string error;  // why the run stopped short, if it did
    bool exited = false;
    uint8_t exit_code = 0;
    bool entered = false;  // reached the start-up's call into the program
    std::vector<std::pair<uint16_t, std::string>> writes;  // AH=40h: handle, bytes

    enum { AX, CX, DX, BX, SP, BP, SI, DI };
    static constexpr uint16_t CF = 1, PF = 4, ZF = 0x40, SF = 0x80, DF = 0x400, OF = 0x800;

    // FLAGS as POPF leaves them on each processor.
    uint16_t stuck(uint16_t f) const {
        f = uint16_t((f | 0x0002) & ~0x0028);
        if (kind == cpu::i8086) return uint16_t(f | 0xF000);
        if (kind == cpu::i286) return uint16_t(f & 0x0FFF);
        return uint16_t(f & 0x7FFF);
    }

    uint8_t fetch() { return mem[ip++]; }
    uint16_t fetch16() {
        const uint16_t v = uint16_t(mem[ip] | mem[uint16_t(ip + 1)] << 8);
        ip = uint16_t(ip + 2);
        return v;
    }
    void push(uint16_t v) {
        r[SP] = uint16_t(r[SP] - 2);
        mem[r[SP]] = uint8_t(v);
        mem[uint16_t(r[SP] + 1)] = uint8_t(v >> 8);
    }
    uint16_t pop() {
        const uint16_t v = uint16_t(mem[r[SP]] | mem[uint16_t(r[SP] + 1)] << 8);
        r[SP] = uint16_t(r[SP] + 2);
        return v;
    }
    uint8_t reg8(int i) const { return i < 4 ? uint8_t(r[i]) : uint8_t(r[i - 4] >> 8); }
    void set8(int i, uint8_t v) {
        if (i < 4)
            r[i] = uint16_t((r[i] & 0xFF00) | v);
        else
            r[i - 4] = uint16_t((r[i - 4] & 0x00FF) | v << 8);
    }
    void set_flag(uint16_t f, bool on) { flags = uint16_t(on ? flags | f : flags & ~f); }
    bool flag(uint16_t f) const { return flags & f; }
    void stosb() {
        mem[r[DI]] = reg8(0);
        r[DI] = uint16_t(flag(DF) ? r[DI] - 1 : r[DI] + 1);
    }

    void result_flags(uint32_t v, int bits) {
        const uint32_t mask = bits == 8 ? 0xFF : 0xFFFF;
        set_flag(ZF, (v & mask) == 0);
        set_flag(SF, v & (mask ^ (mask >> 1)));
        bool parity = true;
        for (int b = 0; b < 8; ++b) parity ^= (v >> b) & 1;
        set_flag(PF, parity);
    }
    // The eight ALU operations of 00h-3Dh, 80h-83h; those not here stop
    // the run.
    uint32_t alu(int op, uint32_t a, uint32_t b, int bits) {
        const uint32_t mask = bits == 8 ? 0xFF : 0xFFFF, sign = mask ^ (mask >> 1);
        uint32_t v = 0;
        switch (op) {
            case 0:  // add
                v = a + b;
                set_flag(CF, v > mask);
                set_flag(OF, ~(a ^ b) & (a ^ v) & sign);
                break;
            case 1:  // or
            case 4:  // and
            case 6:  // xor
                v = op == 1 ? a | b : op == 4 ? a & b : a ^ b;
                set_flag(CF, false);
                set_flag(OF, false);
                break;
            case 5:  // sub
            case 7:  // cmp
                v = a - b;
                set_flag(CF, b > a);
                set_flag(OF, (a ^ b) & (a ^ v) & sign);
                break;
            default:
                error = "an ALU operation the interpreter does not know";
                return a;
        }
        result_flags(v, bits);
        return v & mask;
    }
    bool condition(int c) const {
        bool t = false;
        switch (c >> 1) {
            case 0:
                t = flag(OF);
                break;
            case 1:
                t = flag(CF);
                break;
            case 2:
                t = flag(ZF);
                break;
            case 3:
                t = flag(CF) || flag(ZF);
                break;
            case 4:
                t = flag(SF);
                break;
            case 5:
                t = flag(PF);
                break;
            case 6:
                t = flag(SF) != flag(OF);
                break;
            case 7:
                t = flag(ZF) || flag(SF) != flag(OF);
                break;
        }
        return (c & 1) ? !t : t;
    }
    // A ModRM byte naming two registers; any memory operand stops the run.
    bool modrm(int& reg, int& rm) {
        const uint8_t m = fetch();
        reg = m >> 3 & 7;
        rm = m & 7;
        if ((m >> 6) != 3) error = "a memory operand the interpreter does not know";
        return error.empty();
    }

    void dos() {
        const uint8_t ah = uint8_t(r[AX] >> 8);
        if (ah == 0x40) {
            std::string s;
            for (uint16_t i = 0; i < r[CX]; ++i) s += char(mem[uint16_t(r[DX] + i)]);
            writes.emplace_back(r[BX], s);
            r[AX] = r[CX];
            set_flag(CF, false);
        } else if (ah == 0x4C) {
            exited = true;
            exit_code = uint8_t(r[AX]);
        } else {
            char why[64];
            std::snprintf(why, sizeof why, "int 21h with AH=%02Xh", ah);
            error = why;
        }
    }

    void step() {
        const uint16_t at = ip;
        uint8_t op = fetch();
        if (op == 0x66 && kind == cpu::i386) {
            const uint8_t next = fetch();
            if (next == 0xE8) {  // calll: into the program
                entered = true;
                return;
            }
            if (next == 0x0F && fetch() == 0xB7) {  // movzx r32, r/m16
                int reg, rm;
                if (modrm(reg, rm)) r[reg] = r[rm];  // the upper half is not modelled
                return;
            }
            error = "an instruction after 66h that the interpreter does not know";
            return;
        }
        // An 8086 or 186 takes 60h-6Fh for jumps and 0Fh for pop cs, and a
        // 286 has no 0x66 prefix: none of them may come before the check.
        if (op == 0x0F || op == 0x66 || op == 0x67 || (op >= 0x60 && op <= 0x6F) || op == 0xC0 ||
            op == 0xC1 || op == 0xC8 || op == 0xC9) {
            char why[80];
            std::snprintf(why, sizeof why, "%02Xh at %04Xh, which the processor does not run so",
                          op, at);
            error = why;
            return;
        }
        if (op < 0x40 && (op & 7) < 6) {
            const int alu_op = op >> 3, form = op & 7;
            if (form == 4) {
                const uint32_t v = alu(alu_op, reg8(0), fetch(), 8);
                if (alu_op != 7) set8(0, uint8_t(v));
                return;
            }
            if (form == 5) {
                const uint32_t v = alu(alu_op, r[AX], fetch16(), 16);
                if (alu_op != 7) r[AX] = uint16_t(v);
                return;
            }
            int reg, rm;
            if (!modrm(reg, rm)) return;
            const bool wide = form & 1, to_reg = form & 2;
            const int dst = to_reg ? reg : rm, src = to_reg ? rm : reg;
            if (wide) {
                const uint32_t v = alu(alu_op, r[dst], r[src], 16);
                if (alu_op != 7) r[dst] = uint16_t(v);
            } else {
                const uint32_t v = alu(alu_op, reg8(dst), reg8(src), 8);
                if (alu_op != 7) set8(dst, uint8_t(v));
            }
            return;
        }
        if (op >= 0x50 && op <= 0x57) return push(r[op & 7]);
        if (op >= 0x58 && op <= 0x5F) {
            r[op & 7] = pop();
            return;
        }
        if (op >= 0x70 && op <= 0x7F) {
            const auto d = int8_t(fetch());
            if (condition(op & 0xF)) ip = uint16_t(ip + d);
            return;
        }
        if (op >= 0xB0 && op <= 0xB7) return set8(op & 7, fetch());
        if (op >= 0xB8 && op <= 0xBF) {
            r[op & 7] = fetch16();
            return;
        }
        int reg, rm;
        switch (op) {
            case 0x81:
            case 0x83: {
                if (!modrm(reg, rm)) return;
                const uint16_t imm = op == 0x81 ? fetch16() : uint16_t(int8_t(fetch()));
                const uint32_t v = alu(reg, r[rm], imm, 16);
                if (reg != 7) r[rm] = uint16_t(v);
                return;
            }
            case 0x85:
                if (modrm(reg, rm)) alu(4, r[rm], r[reg], 16);
                return;
            case 0x89:
            case 0x8B:
                if (modrm(reg, rm)) {
                    if (op == 0x89)
                        r[rm] = r[reg];
                    else
                        r[reg] = r[rm];
                }
                return;
            case 0x90:
                return;
            case 0x9C:
                return push(stuck(flags));
            case 0x9D:
                flags = stuck(pop());
                return;
            case 0xA9:
                alu(4, r[AX], fetch16(), 16);
                return;
            case 0xAA:
                return stosb();
            case 0xCD:
                if (fetch() == 0x21)
                    dos();
                else
                    error = "an interrupt other than 21h";
                return;
            case 0xE8: {
                const uint16_t d = fetch16();
                push(ip);
                ip = uint16_t(ip + d);
                return;
            }
            case 0xE9: {
                const uint16_t d = fetch16();
                ip = uint16_t(ip + d);
                return;
            }
            case 0xEB: {
                const auto d = int8_t(fetch());
                ip = uint16_t(ip + d);
                return;
            }
            case 0xF3:
                if (fetch() != 0xAA) {
                    error = "a repeated instruction other than stosb";
                    return;
                }
                for (; r[CX] != 0; --r[CX]) stosb();
                return;
            case 0xFA:
            case 0xFB:
                return set_flag(0x200, op == 0xFB);
            case 0xFC:
            case 0xFD:
                return set_flag(DF, op == 0xFD);
        }
        char why[64];
        std::snprintf(why, sizeof why, "%02Xh at %04Xh, which the interpreter does not know", op,
                      at);
        error = why;
    }

    void run() {
        for (int n = 0; n < 100000 && error.empty() && !exited && !entered; ++n) step();
        if (error.empty() && !exited && !entered) error = "no end in 100000 instructions";
    }
};

// Loaded as DOS loads a .COM: the program segment prefix, int 20h at its
// start and an empty command tail, the image at 0100h, a zero word on the
// stack, and the direction flag left set by whoever ran before.
machine load(const std::string& image, cpu kind, uint16_t sp, uint16_t flags) {
    machine m{kind};
    std::fill(m.mem.begin(), m.mem.begin() + 0x100, 0);
    m.mem[0] = 0xCD;
    m.mem[1] = 0x20;
    m.mem[0x81] = 0x0D;
    std::copy(image.begin(), image.end(), m.mem.begin() + 0x100);
    m.r[machine::SP] = sp;
    m.mem[sp] = m.mem[uint16_t(sp + 1)] = 0;
    m.flags = m.stuck(flags);
    return m;
}

struct image {
    const char* file;
    const char* prog;
};

const image images[] = {{"SCRAMBLE", "scramble"}, {"UNSCRAMB", "unscramble"}};

TEST(DosStartUp, RefusesOrGoesOn) {
    for (const auto& img : images) {
        const std::string com = read(std::string(DOS_DIR) + "/" + img.file + ".COM");
        auto sym = symbols(std::string(DOS_DIR) + "/" + img.file + ".elf");
        ASSERT_FALSE(com.empty()) << img.file;
        ASSERT_TRUE(sym.count("__bss_start") && sym.count("__bss_end") && sym.count("stack_room"))
            << img.file;
        const uint32_t bss_start = sym["__bss_start"], bss_end = sym["__bss_end"];
        const auto least = uint16_t(bss_end + sym["stack_room"]);  // the lowest SP that will do
        ASSERT_GE(bss_start, 0x100 + com.size());
        ASSERT_LT(least, 0xFFFE);
        const std::string too_old = std::string(img.prog) + ": needs a 386 or later\r\n";
        const std::string no_room = "not enough memory\r\n";
        const struct {
            const char* name;
            cpu kind;
            uint16_t sp, flags;
            std::string message;  // on standard error, then ERRORLEVEL 1; or none: goes on
        } cases[] = {
            {"an 8086 or 186", cpu::i8086, 0xFFFE, 0xF202, too_old},
            {"an 8086 with little memory: still the processor first", cpu::i8086, 0x1000, 0xF202,
             too_old},
            {"a 286 in real mode", cpu::i286, 0xFFFE, 0x0202, too_old},
            {"a 286 with every flag set before", cpu::i286, 0xFFFE, 0xFFD7, too_old},
            {"a 386 with the whole segment", cpu::i386, 0xFFFE, 0x0602, ""},
            {"a 386 with IOPL and NT set", cpu::i386, 0xFFFE, 0x7602, ""},
            {"a 386 with just enough memory", cpu::i386, least, 0x0202, ""},
            {"a 386 with a word too little", cpu::i386, uint16_t(least - 2), 0x0202, no_room},
            {"a 386 with the stack in .bss", cpu::i386, uint16_t(bss_end - 0x10), 0x0202, no_room},
            {"a 386 with the stack in the image", cpu::i386, 0x0400, 0x0202, no_room},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(img.file) + ": " + c.name);
            machine m = load(com, c.kind, c.sp, c.flags);
            const uint16_t before = m.flags;
            m.run();
            ASSERT_EQ(m.error, "");
            if (!c.message.empty()) {
                EXPECT_TRUE(m.exited);
                EXPECT_FALSE(m.entered);
                EXPECT_EQ(m.exit_code, 1) << "ERRORLEVEL";
                ASSERT_EQ(m.writes.size(), 1u);
                EXPECT_EQ(m.writes[0].first, 2) << "not to standard error";
                EXPECT_EQ(m.writes[0].second, c.message);
                continue;
            }
            EXPECT_TRUE(m.entered);
            EXPECT_FALSE(m.exited);
            EXPECT_TRUE(m.writes.empty());
            // The flags as they were, the direction flag cleared for the
            // string instructions, and .bss all zero.
            EXPECT_EQ(m.flags & 0x7000, before & 0x7000);
            EXPECT_FALSE(m.flag(machine::DF));
            for (uint32_t a = bss_start; a < bss_end; ++a) ASSERT_EQ(m.mem[a], 0) << a;
            EXPECT_EQ(m.mem[bss_end], 0xCC) << "cleared past .bss";
        }
    }
}

}  // namespace
