// The DOS side of the standard streams, on the host: the text-mode rules
// against a plain model of them, and the stream layer over a stand-in for
// the int 21h calls, with the programs' own loops on top.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dos_calls.h"
#include "platform/dos/std_streams.h"
#include "platform/dos/text_mode.h"
#include "scheme/scheme.h"
#include "scramble/scramble.h"
#include "unscramble/unscramble.h"

namespace {

using bytes = std::string;

// The rules as stated, one byte at a time.
bytes model_from_file(const bytes& in) {
    bytes out;
    for (char c : in) {
        if (c == '\x1A') break;
        if (c != '\r') out += c;
    }
    return out;
}

bytes model_to_file(const bytes& in) {
    bytes out;
    for (char c : in) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bytes from_file(bytes buf, bool& ended) {
    ended = false;
    auto* p = reinterpret_cast<uint8_t*>(buf.data());
    buf.resize(platform::text_mode::from_file(p, buf.size(), ended));
    return buf;
}

TEST(TextMode, FromFileCases) {
    struct {
        bytes in, out;
        bool ended;
    } cases[] = {
        {"", "", false},
        {"abc", "abc", false},
        {"a\r\nb\r\n", "a\nb\n", false},
        {"\r\r\r", "", false},
        {"a\rb\r", "ab", false},  // a lone CR is dropped as well
        {"ab\x1A"
         "cd",
         "ab", true},
        {"\x1A", "", true},
        {"x\r\x1A\r\ny", "x", true},
        {bytes("a\0b", 3), bytes("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        bool ended;
        EXPECT_EQ(from_file(c.in, ended), c.out) << c.in;
        EXPECT_EQ(ended, c.ended) << c.in;
    }
}

TEST(TextMode, ToFileNeverSplitsAPairAndStopsAtTheRoom) {
    const bytes in = "ab\ncd\n\nef";
    for (size_t room = 2; room <= 16; ++room) {
        bytes out;
        size_t i = 0;
        while (i < in.size()) {
            std::vector<uint8_t> buf(room);
            size_t produced = 0;
            const size_t took =
                platform::text_mode::to_file(reinterpret_cast<const uint8_t*>(in.data()) + i,
                                             in.size() - i, buf.data(), room, produced);
            ASSERT_GT(took, 0u) << room;
            ASSERT_LE(produced, room);
            const bytes piece(buf.begin(), buf.begin() + long(produced));
            EXPECT_EQ(piece, model_to_file(in.substr(i, took))) << room;
            out += piece;
            i += took;
        }
        EXPECT_EQ(out, "ab\r\ncd\r\n\r\nef");
    }
}

TEST(TextMode, ArbitraryBytesMatchTheModel) {
    std::mt19937 rng(5);
    const char alphabet[] = "ab\r\n\x1A\x19\x0C\xC4";
    for (int round = 0; round < 500; ++round) {
        bytes in(rng() % 300, ' ');
        for (auto& c : in) c = alphabet[rng() % (sizeof alphabet - 1)];
        bool ended;
        EXPECT_EQ(from_file(in, ended), model_from_file(in));
        EXPECT_EQ(ended, in.find('\x1A') != bytes::npos);
        std::vector<uint8_t> out(2 * in.size() + 2);
        size_t produced = 0;
        const size_t took =
            platform::text_mode::to_file(reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                                         out.data(), out.size(), produced);
        EXPECT_EQ(took, in.size());
        EXPECT_EQ(bytes(out.begin(), out.begin() + long(produced)), model_to_file(in));
    }
}

// A stand-in for DOS: standard input as a list of what each read returns,
// standard output and error as strings, and faults on request.
struct fake_dos {
    std::vector<bytes> reads;
    size_t next_read = 0;
    int fail_read_at = -1;        // this read reports carry
    size_t disk_room = SIZE_MAX;  // writes to handle 1 stop short past this
    int fail_write_at = -1;       // this write to handle 1 reports carry
    int writes = 0;
    bytes out, err;
    std::vector<size_t> out_at_read;  // bytes written before each read
};

fake_dos* dos = nullptr;

}  // namespace

namespace platform::dos {

bool read_handle(uint16_t handle, uint8_t* buf, uint16_t n, uint16_t& got) {
    EXPECT_EQ(handle, stdin_handle);
    ::dos->out_at_read.push_back(::dos->out.size());
    const int index = int(::dos->next_read);
    if (index == ::dos->fail_read_at) return false;
    if (::dos->next_read >= ::dos->reads.size()) {
        got = 0;
        return true;
    }
    bytes& r = ::dos->reads[::dos->next_read];
    const size_t take = std::min<size_t>(n, r.size());
    std::copy(r.begin(), r.begin() + long(take), buf);
    r.erase(0, take);
    if (r.empty()) ++::dos->next_read;
    got = uint16_t(take);
    return true;
}

bool write_handle(uint16_t handle, const uint8_t* buf, uint16_t n, uint16_t& put) {
    if (handle == stderr_handle) {
        ::dos->err.append(reinterpret_cast<const char*>(buf), n);
        put = n;
        return true;
    }
    EXPECT_EQ(handle, stdout_handle);
    if (::dos->writes++ == ::dos->fail_write_at) return false;
    const size_t room = ::dos->disk_room - std::min(::dos->disk_room, ::dos->out.size());
    put = uint16_t(std::min<size_t>(n, room));
    ::dos->out.append(reinterpret_cast<const char*>(buf), put);
    return true;
}

}  // namespace platform::dos

namespace {

uint8_t in_buf[platform::std_streams::block];
uint8_t out_buf[2 * platform::std_streams::block];

int run_scramble(fake_dos& d) {
    dos = &d;
    platform::std_streams io(platform::content::text, platform::content::bytes);
    scramble::run(io, in_buf, sizeof in_buf, out_buf);
    return io.finish("scramble");
}

int run_unscramble(fake_dos& d) {
    dos = &d;
    platform::std_streams io(platform::content::bytes, platform::content::text);
    unscramble::run(io, in_buf, sizeof in_buf, out_buf);
    return io.finish("unscramble");
}

bytes host_scramble(const bytes& plain) {
    scheme::encoder st;
    std::vector<uint8_t> out(2 * plain.size());
    out.resize(scheme::encode(st, reinterpret_cast<const uint8_t*>(plain.data()), plain.size(),
                              out.data()));
    return bytes(out.begin(), out.end());
}

bytes host_unscramble(const bytes& s) {
    scheme::decoder st;
    std::vector<uint8_t> out(s.size());
    out.resize(
        scheme::decode(st, reinterpret_cast<const uint8_t*>(s.data()), s.size(), out.data()));
    return bytes(out.begin(), out.end());
}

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

// The plain side is in text mode, the scrambled side binary: a DOS-made
// scrambled file is what the host makes of the text with LF line ends.
TEST(DosStreams, ScrambleAndUnscrambleThroughTextMode) {
    const bytes file = crlf_text(100000);
    fake_dos d;
    d.reads = {file.substr(0, 3), file.substr(3, 20000), file.substr(20003)};
    EXPECT_EQ(run_scramble(d), 0);
    EXPECT_EQ(d.err, "");
    const bytes want = host_scramble(model_from_file(file));
    ASSERT_EQ(d.out, want);

    fake_dos u;
    u.reads = {d.out};
    EXPECT_EQ(run_unscramble(u), 0);
    EXPECT_EQ(u.out, file);  // CR LF lines, tabs, form feeds, 0x19 and all
}

TEST(DosStreams, InputEndsAtTheFirstEofByte) {
    fake_dos d;
    d.reads = {"abcdefgh ij\r\nk", "l\x1Amn", "never read"};
    EXPECT_EQ(run_scramble(d), 0);
    EXPECT_EQ(d.out, host_scramble("abcdefgh ij\nkl"));
    EXPECT_EQ(d.next_read, 2u);
}

TEST(DosStreams, OutputIsWrittenBeforeEachRead) {
    fake_dos d;
    d.reads = {"first line\r\n", "second\r\n", "third\r\n"};
    EXPECT_EQ(run_scramble(d), 0);
    ASSERT_GE(d.out_at_read.size(), 3u);
    EXPECT_EQ(d.out_at_read[0], 0u);
    EXPECT_EQ(d.out_at_read[1], host_scramble("first line\n").size());
    EXPECT_EQ(d.out_at_read[2], host_scramble("first line\nsecond\n").size());
}

TEST(DosStreams, FailuresAreReported) {
    const bytes file = crlf_text(50000);
    struct {
        const char* name;
        int fail_read_at;
        size_t disk_room;
        int fail_write_at;
        const char* err;
    } cases[] = {
        {"disk full", -1, 30000, -1, "scramble: write error\r\n"},
        {"disk full at once", -1, 0, -1, "scramble: write error\r\n"},
        {"write fails", -1, SIZE_MAX, 2, "scramble: write error\r\n"},
        {"read fails", 2, SIZE_MAX, -1, "scramble: read error\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_dos d;
        d.reads = {file.substr(0, 16384), file.substr(16384, 16384), file.substr(32768)};
        d.fail_read_at = c.fail_read_at;
        d.disk_room = c.disk_room;
        d.fail_write_at = c.fail_write_at;
        EXPECT_EQ(run_scramble(d), 1);
        EXPECT_EQ(d.err, c.err);
        const bytes all = host_scramble(model_from_file(file));
        if (c.fail_read_at >= 0) {
            // What was read before the failure is all written out.
            EXPECT_EQ(d.out, host_scramble(model_from_file(file.substr(0, 32768))));
        } else {
            EXPECT_EQ(d.out, all.substr(0, d.out.size()));
            EXPECT_LT(d.out.size(), all.size());
            EXPECT_LE(d.writes, c.fail_write_at >= 0 ? c.fail_write_at + 1 : 100);
        }
    }
}

// Every byte read reaches the decoder, CR and 0x1A included.
TEST(DosStreams, UnscrambleReadsArbitraryBytesUnchanged) {
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        bytes raw(rng() % 40000, ' ');
        for (auto& c : raw) c = char(rng() % 255 == 0 ? 0x1A : rng());
        fake_dos d;
        d.reads = {raw};
        EXPECT_EQ(run_unscramble(d), 0);
        EXPECT_EQ(d.out, model_to_file(host_unscramble(raw)));
    }
}

TEST(DosStreams, ShortInputs) {
    for (const bytes& plain : {bytes(""), bytes("a"), bytes("ab\r\n"), bytes("seven!!")}) {
        fake_dos d;
        d.reads = {plain};
        EXPECT_EQ(run_scramble(d), 0);
        const bytes want = host_scramble(model_from_file(plain));
        EXPECT_EQ(d.out, want);
        fake_dos u;
        u.reads = {d.out};
        EXPECT_EQ(run_unscramble(u), 0);
        EXPECT_EQ(u.out, model_to_file(model_from_file(plain)));
    }
}

}  // namespace
