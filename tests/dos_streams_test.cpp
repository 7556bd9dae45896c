// The DOS side of the standard streams, on the host: the stream layer over
// a stand-in for the int 21h calls, with the programs' own loops and their
// text mode on top.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/command_tail.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/std_streams.h"
#include "scheme/scheme.h"
#include "scramble/scramble.h"
#include "tests/support.h"
#include "unscramble/unscramble.h"

namespace {

using bytes = std::string;

using support::from_file;
using support::to_file;

// A stand-in for DOS: standard input as a list of what each read returns,
// standard output and error as strings, faults on request, and a count of
// what the programs asked of it.
struct fake_dos {
    std::vector<bytes> reads;
    size_t next_read = 0;
    int fail_read_at = -1;        // this read reports carry
    size_t disk_room = SIZE_MAX;  // writes to handle 1 stop short past this
    int fail_write_at = -1;       // this write to handle 1 reports carry
    int read_calls = 0;
    int writes = 0;
    bool write_failed = false;
    int reads_after_write_failure = 0;
    int writes_after_write_failure = 0;
    size_t delivered = 0;  // bytes of input handed out so far
    bytes out, err;
    std::vector<std::pair<size_t, size_t>> at_read;    // {input so far, output so far}
    std::vector<std::pair<std::string, bytes>> files;  // what open_file finds, by name
    std::vector<bytes> contents;                       // of each file opened, by handle
    std::vector<std::string> names;
    std::string unreadable;                                     // reads of this file report carry
    std::vector<std::pair<std::string, uint16_t>> open_errors;  // opening these gives the code
    std::vector<uint16_t> opened, closed;
    std::vector<uint8_t> modes;                  // of each open
    platform::dos::search_area* area = nullptr;  // the disk transfer area, once set
    std::vector<std::string> matches;            // what the search has still to give
    std::vector<std::string> patterns;           // searched for
};

constexpr uint16_t first_file_handle = 5;

fake_dos* dos = nullptr;

}  // namespace

namespace platform::dos {

bool read_handle(uint16_t handle, uint8_t* buf, uint16_t n, uint16_t& got) {
    fake_dos& d = *::dos;
    if (handle >= first_file_handle) {
        if (d.names.at(handle - first_file_handle) == d.unreadable) return false;
        bytes& f = d.contents.at(handle - first_file_handle);
        got = uint16_t(std::min<size_t>(n, f.size()));
        std::copy(f.begin(), f.begin() + got, buf);
        f.erase(0, got);
        return true;
    }
    EXPECT_EQ(handle, stdin_handle);
    d.at_read.emplace_back(d.delivered, d.out.size());
    if (d.write_failed) ++d.reads_after_write_failure;
    if (d.read_calls++ == d.fail_read_at) return false;
    if (d.next_read >= d.reads.size()) {
        got = 0;
        return true;
    }
    bytes& r = d.reads[d.next_read];
    const size_t take = std::min<size_t>(n, r.size());
    std::copy(r.begin(), r.begin() + long(take), buf);
    r.erase(0, take);
    if (r.empty()) ++d.next_read;
    got = uint16_t(take);
    d.delivered += take;
    return true;
}

bool write_handle(uint16_t handle, const uint8_t* buf, uint16_t n, uint16_t& put) {
    fake_dos& d = *::dos;
    if (handle == stderr_handle) {
        d.err.append(reinterpret_cast<const char*>(buf), n);
        put = n;
        return true;
    }
    EXPECT_EQ(handle, stdout_handle);
    if (d.write_failed) ++d.writes_after_write_failure;
    if (d.writes++ == d.fail_write_at) {
        d.write_failed = true;
        return false;
    }
    const size_t room = d.disk_room - std::min(d.disk_room, d.out.size());
    put = uint16_t(std::min<size_t>(n, room));
    if (put < n) d.write_failed = true;
    d.out.append(reinterpret_cast<const char*>(buf), put);
    return true;
}

bool open_file(const char* name, uint8_t mode, uint16_t& handle, uint16_t& error) {
    fake_dos& d = *::dos;
    d.modes.push_back(mode);
    for (const auto& [file, code] : d.open_errors) {
        if (file == name) {
            error = code;
            return false;
        }
    }
    for (const auto& [file, content] : d.files) {
        if (file == name) {
            handle = uint16_t(first_file_handle + d.contents.size());
            d.contents.push_back(content);
            d.names.push_back(file);
            d.opened.push_back(handle);
            return true;
        }
    }
    error = 2;  // file not found
    return false;
}

void close_handle(uint16_t handle) { ::dos->closed.push_back(handle); }

void set_search_area(search_area* area) { ::dos->area = area; }

// DOS's matching, for the names here: * takes the rest of the name or of
// the extension, ? one character.
bool dos_match(const char* p, const char* n) {
    for (; *p; ++p) {
        if (*p == '*') {
            while (*n && *n != '.') ++n;
            continue;
        }
        if (*n == '\0' || (*p != '?' && *p != *n)) return false;
        ++n;
    }
    return *n == '\0';
}

bool give_match() {
    fake_dos& d = *::dos;
    if (d.matches.empty()) return false;
    std::memset(d.area, 0x55, sizeof *d.area);
    std::strcpy(d.area->name, d.matches.front().c_str());
    d.matches.erase(d.matches.begin());
    return true;
}

bool find_first(const char* pattern, uint16_t& error) {
    fake_dos& d = *::dos;
    // The default area is the command tail: a search must not write there.
    EXPECT_NE(d.area, nullptr) << "a search before the transfer area is set";
    d.patterns.push_back(pattern);
    const std::string p = pattern;
    // Where a name's last part begins: npos + 1 is 0.
    const auto dir_end = [](const std::string& s) { return s.find_last_of("\\:") + 1; };
    const size_t cut = dir_end(p);
    d.matches.clear();
    for (const auto& [file, content] : d.files) {
        const size_t fcut = dir_end(file);
        if (file.substr(0, fcut) == p.substr(0, cut) &&
            dos_match(p.c_str() + cut, file.c_str() + fcut))
            d.matches.push_back(file.substr(fcut));
    }
    error = 0x12;  // no more files
    return d.area != nullptr && give_match();
}

bool find_next() { return give_match(); }

}  // namespace platform::dos

namespace {

uint8_t in_buf[platform::std_streams::block];
uint8_t out_buf[scheme::encode_room(platform::std_streams::block)];

// A command line as a program gets it: argv[0], then writable copies of
// args, as DOS's start-up makes them.
struct argv_copy {
    explicit argv_copy(const std::vector<const char*>& args) : text(args.begin(), args.end()) {
        text.insert(text.begin(), "");
        for (auto& a : text) argv.push_back(a.data());
        argv.push_back(nullptr);
    }
    int argc() const { return int(text.size()); }
    std::vector<std::string> text;
    std::vector<char*> argv;
};

// Each program as its main() sets it up.
struct program {
    const char* name;
    int (*run)(std::vector<const char*> args);
    bytes (*model)(const bytes& input);  // what it writes for a whole input
    bool text_in;                        // each file is read in text mode
};

const program programs[] = {
    {"scramble",
     [](std::vector<const char*> args) {
         platform::std_streams io;
         argv_copy line(args);
         if (io.start("scramble", line.argc(), line.argv.data(), "Scramble."))
             scramble::run(io, in_buf, sizeof in_buf, out_buf);
         return io.finish();
     },
     [](const bytes& in) { return support::encode(from_file(in)); }, true},
    {"unscramble",
     [](std::vector<const char*> args) {
         platform::std_streams io;
         argv_copy line(args);
         if (io.start("unscramble", line.argc(), line.argv.data(), "Unscramble."))
             unscramble::run(io, in_buf, sizeof in_buf, out_buf);
         return io.finish();
     },
     [](const bytes& in) { return to_file(support::decode(in)); }, false},
};

bytes crlf_text(size_t n) {
    bytes s;
    std::mt19937 rng(9);
    const bytes words[] = {
        "The ", "parcel\t", "left ",       "on Tuesday.\r\n", "\xC3\xA9t\xC3\xA9 ",
        "\x0C", "\x19",     bytes("\0", 1)};
    while (s.size() < n) s += words[rng() % 8];
    s.resize(n);
    return s;
}

// Arbitrary bytes, CRs frequent; with eof, a 0x1A about every 255 bytes,
// where scramble's text-mode input ends.
bytes random_bytes(size_t n, uint32_t seed, bool eof) {
    std::mt19937 rng(seed);
    bytes raw(n, ' ');
    for (auto& c : raw) {
        c = char(rng() % 255 == 0 ? 0x1A : rng() % 64 == 0 ? 0x0D : rng());
        if (!eof && c == 0x1A) c = 'z';
    }
    return raw;
}

std::vector<bytes> in_reads(const bytes& s, size_t size) {
    std::vector<bytes> v;
    for (size_t i = 0; i < s.size(); i += size) v.push_back(s.substr(i, size));
    return v;
}

struct stream_case {
    const char* name;
    std::vector<bytes> reads;
    int fail_read_at = -1;
    size_t disk_room = SIZE_MAX;
    int fail_write_at = -1;
    int status = 0;
    const char* err = "";     // after "prog"
    int scramble_reads = -1;  // how many reads scramble makes, where that matters
};

const bytes big = crlf_text(100000);
const bytes faulty = crlf_text(50000);

const stream_case stream_cases[] = {
    {.name = "CR LF text in uneven reads",
     .reads = {big.substr(0, 3), big.substr(3, 16000), big.substr(16003)}},
    {.name = "a line per read", .reads = {"first line\r\n", "second\r\n", "third\r\n"}},
    {.name = "input ends at the first 0x1A",
     .reads = {"abcdefgh ij\r\nk", "l\x1Amn", "never read"},
     .scramble_reads = 2},
    {.name = "a whole read of nothing but CRs", .reads = {bytes(16384, '\r'), "hello, world\r\n"}},
    {.name = "empty", .reads = {}},
    {.name = "one byte", .reads = {"a"}},
    {.name = "short line", .reads = {"ab\r\n"}},
    {.name = "seven bytes", .reads = {"seven!!"}},
    {.name = "an escape open at the end", .reads = {"0123456789\xC4"}},
    {.name = "an escape split from its operand", .reads = {"0123456789\xC4", "\x81 tail"}},
    {.name = "arbitrary bytes", .reads = {random_bytes(40000, 11, true)}},
    {.name = "arbitrary bytes but 0x1A", .reads = {random_bytes(40000, 13, false)}},
    {.name = "arbitrary bytes in small reads",
     .reads = in_reads(random_bytes(20000, 12, false), 777)},
    {.name = "disk full",
     .reads = in_reads(faulty, 16384),
     .disk_room = 30000,
     .status = 1,
     .err = ": write error\r\n"},
    {.name = "disk full at once",
     .reads = in_reads(faulty, 16384),
     .disk_room = 0,
     .status = 1,
     .err = ": write error\r\n"},
    {.name = "write fails",
     .reads = in_reads(faulty, 16384),
     .fail_write_at = 2,
     .status = 1,
     .err = ": write error\r\n"},
    {.name = "read fails",
     .reads = in_reads(faulty, 16384),
     .fail_read_at = 2,
     .status = 1,
     .err = ": read error\r\n"},
};

// Each program over the stand-in: what it writes against its model, the
// output of each read written before the next, and after a fault, the
// message, the status, and no more reads.
TEST(DosStreams, Cases) {
    for (const auto& prog : programs) {
        for (const auto& c : stream_cases) {
            SCOPED_TRACE(std::string(prog.name) + ": " + c.name);
            fake_dos d;
            d.reads = c.reads;
            d.fail_read_at = c.fail_read_at;
            d.disk_room = c.disk_room;
            d.fail_write_at = c.fail_write_at;
            dos = &d;
            EXPECT_EQ(prog.run({}), c.status);
            EXPECT_EQ(d.err, c.status == 0 ? "" : prog.name + std::string(c.err));

            bytes all;
            for (const auto& r : c.reads) all += r;
            const bool write_fault = c.disk_room != SIZE_MAX || c.fail_write_at >= 0;
            if (write_fault) {
                const bytes want = prog.model(all);
                EXPECT_EQ(d.out, want.substr(0, d.out.size()));
                EXPECT_LT(d.out.size(), want.size());
                if (c.fail_write_at >= 0) {
                    EXPECT_EQ(d.writes, c.fail_write_at + 1);
                }
                EXPECT_EQ(d.writes_after_write_failure, 0);
                EXPECT_EQ(d.reads_after_write_failure, 0);
                continue;
            }
            // What was read before a read error is all written out.
            bytes read;
            for (size_t k = 0; k < c.reads.size() && int(k) != c.fail_read_at; ++k)
                read += c.reads[k];
            EXPECT_EQ(d.out, prog.model(read));
            for (const auto& [input, output] : d.at_read)
                EXPECT_EQ(output, prog.model(all.substr(0, input)).size()) << "read at " << input;
            if (c.scramble_reads >= 0 && prog.name == std::string("scramble")) {
                EXPECT_EQ(d.read_calls, c.scramble_reads);
            }
        }
    }
}

// A text with CR LF lines comes back byte for byte through both programs,
// tabs, form feeds, 0x19 and NUL included; the scrambled file between them
// is what the host makes of the text with LF line ends.
TEST(DosStreams, RoundTripOfACrLfText) {
    for (const bytes& text : {big, bytes(""), bytes("a"), bytes("ab\r\n"), bytes("seven!!")}) {
        fake_dos d;
        d.reads = in_reads(text, 5000);
        dos = &d;
        EXPECT_EQ(programs[0].run({}), 0);
        EXPECT_EQ(d.out, support::encode(from_file(text)));
        fake_dos u;
        u.reads = {d.out};
        dos = &u;
        EXPECT_EQ(programs[1].run({}), 0);
        EXPECT_EQ(u.out, to_file(from_file(text)));
        EXPECT_EQ(u.out, text);
    }
}

// The command line: /?, /CRLF and bad switches, and files read in order, each in
// the program's input mode, a missing one reported and skipped, patterns
// expanded through DOS's search, every file opened read-only.  scramble
// makes one text of them; unscramble takes each as a scrambled text of its
// own.
TEST(DosStreams, CommandLine) {
    const bytes a = "Dear Ada,\r\n\tthe parcel\x1A after the end", b = "left on Tuesday.\r\n";
    const bytes c1 = "Sub one\r\n", c2 = "Sub two, longer\r\n";
    // Longer than one read of 16 KiB; and one whose ^Z ends its first read.
    const bytes long_text = crlf_text(40000), z_end = crlf_text(16383) + "\x1A" + crlf_text(900);
    const struct {
        const char* name;
        std::vector<const char*> args;
        std::vector<const char*> read;  // the files whose bytes make the input
        int status;
        const char* err;  // after the program's name
    } cases[] = {
        {"one file", {"A.TXT"}, {"A.TXT"}, 0, ""},
        {"two files", {"A.TXT", "B.TXT"}, {"A.TXT", "B.TXT"}, 0, ""},
        {"the same file twice", {"B.TXT", "B.TXT"}, {"B.TXT", "B.TXT"}, 0, ""},
        {"a missing file between two",
         {"A.TXT", "NO.TXT", "B.TXT"},
         {"A.TXT", "B.TXT"},
         1,
         ": NO.TXT: file not found\r\n"},
        {"a file that cannot be read between two",
         {"A.TXT", "BAD.TXT", "B.TXT"},
         {"A.TXT", "B.TXT"},
         1,
         ": BAD.TXT: read error\r\n"},
        {"a bad switch", {"A.TXT", "/X"}, {}, 2, ": invalid switch /X\r\n"},
        {"usage", {"/?"}, {}, 0, ""},
        // /CRLF asks for what DOS always does; switches may be joined, and
        // one that is refused is named alone.
        {"/CRLF", {"/CRLF", "A.TXT", "B.TXT"}, {"A.TXT", "B.TXT"}, 0, ""},
        {"/crlf after a file", {"A.TXT", "/crlf"}, {"A.TXT"}, 0, ""},
        {"usage: /?/X", {"/?/X"}, {}, 0, ""},
        {"usage: /CRLF/?", {"A.TXT", "/CRLF/?"}, {}, 0, ""},
        {"a bad switch before /?", {"/X/?"}, {}, 2, ": invalid switch /X\r\n"},
        {"a bad switch after /CRLF", {"/CRLF/X/Y", "A.TXT"}, {}, 2, ": invalid switch /X\r\n"},
        {"a pattern", {"?.TXT"}, {"A.TXT", "B.TXT"}, 0, ""},
        {"a pattern with a path", {"SUB\\*.TXT"}, {"SUB\\C.TXT", "SUB\\D.TXT"}, 0, ""},
        {"a pattern with a drive", {"C:*.TXT"}, {"C:E.TXT"}, 0, ""},
        {"a pattern among names",
         {"B.TXT", "SUB\\D.*", "A.TXT"},
         {"B.TXT", "SUB\\D.TXT", "A.TXT"},
         0,
         ""},
        {"a pattern that matches nothing",
         {"*.NON", "B.TXT"},
         {"B.TXT"},
         1,
         ": *.NON: file not found\r\n"},
        {"a wildcard in the path is no pattern",
         {"S*\\C.TXT"},
         {},
         1,
         ": S*\\C.TXT: file not found\r\n"},
        {"a long file after one ended by ^Z", {"A.TXT", "LONG.TXT"}, {"A.TXT", "LONG.TXT"}, 0, ""},
        {"a long file after one whose ^Z ends a read",
         {"ZEND.TXT", "LONG.TXT", "A.TXT"},
         {"ZEND.TXT", "LONG.TXT", "A.TXT"},
         0,
         ""},
        {"path not found", {"P3.TXT"}, {}, 1, ": P3.TXT: path not found\r\n"},
        {"too many open files", {"P4.TXT"}, {}, 1, ": P4.TXT: too many open files\r\n"},
        {"access denied", {"P5.TXT"}, {}, 1, ": P5.TXT: access denied\r\n"},
        {"invalid access", {"P12.TXT"}, {}, 1, ": P12.TXT: invalid access\r\n"},
        {"any other code", {"P99.TXT"}, {}, 1, ": P99.TXT: cannot open\r\n"},
    };
    for (const auto& prog : programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(prog.name) + ": " + c.name);
            fake_dos d;
            d.reads = {"standard input is never read"};
            d.files = {{"A.TXT", a},
                       {"B.TXT", b},
                       {"BAD.TXT", "never read"},
                       {"SUB\\C.TXT", c1},
                       {"SUB\\D.TXT", c2},
                       {"C:E.TXT", c1},
                       {"LONG.TXT", long_text},
                       {"ZEND.TXT", z_end}};
            d.unreadable = "BAD.TXT";
            d.open_errors = {
                {"P3.TXT", 3}, {"P4.TXT", 4}, {"P5.TXT", 5}, {"P12.TXT", 12}, {"P99.TXT", 99}};
            dos = &d;
            EXPECT_EQ(prog.run(c.args), c.status);
            EXPECT_EQ(d.err, c.err[0] ? prog.name + std::string(c.err) : "");
            EXPECT_EQ(d.read_calls, 0);
            EXPECT_EQ(d.opened, d.closed);
            for (uint8_t mode : d.modes) EXPECT_EQ(mode, platform::dos::read_only);
            if (std::string(c.name).rfind("usage", 0) == 0) {
                EXPECT_EQ(d.out.find("Usage: " + std::string(prog.name) + " [/CRLF] [FILE]...\r\n"),
                          0u);
                continue;
            }
            bytes input, each;
            for (const char* f : c.read) {
                bytes content;
                for (const auto& [name, held] : d.files)
                    if (name == f) content = held;
                input += from_file(content);
                each += to_file(support::decode(content));
            }
            EXPECT_EQ(d.out, prog.text_in ? support::encode(input) : each);
        }
    }
}

TEST(CommandTail, SplitsLikeTheCLibraries) {
    const struct {
        const char* tail;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {" A.TXT", {"A.TXT"}},
        {"  A.TXT \t B.TXT ", {"A.TXT", "B.TXT"}},
        {" /?", {"/?"}},
        {" \"MY FILE.TXT\" B", {"MY FILE.TXT", "B"}},
        {" a\"b c\"d", {"ab cd"}},
        {" \"\"", {""}},
    };
    for (const auto& c : cases) {
        uint8_t tail[platform::dos::tail_room] = {};
        const size_t n = std::strlen(c.tail);
        tail[0] = uint8_t(n);
        std::memcpy(tail + 1, c.tail, n);
        tail[n + 1] = '\r';
        char text[platform::dos::tail_room];
        char* argv[platform::dos::max_args];
        const int argc = platform::dos::split_command_tail(tail, "prog", text, argv);
        std::vector<std::string> got(argv + 1, argv + argc);
        EXPECT_EQ(got, c.args) << c.tail;
        EXPECT_STREQ(argv[0], "prog");
        EXPECT_EQ(argv[argc], nullptr);
    }
    // A full tail of one-letter words fits.
    uint8_t tail[platform::dos::tail_room];
    tail[0] = 126;
    for (size_t i = 1; i <= 126; ++i) tail[i] = i % 2 ? 'x' : ' ';
    tail[127] = '\r';
    char text[platform::dos::tail_room];
    char* argv[platform::dos::max_args];
    EXPECT_EQ(platform::dos::split_command_tail(tail, "", text, argv), 64);
}

}  // namespace
