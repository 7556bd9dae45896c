// libscramble through its C interface, as a program links it: known
// answers, every split of a text against the programs' output and the
// format's own text rules, the rooms with buffers of exactly that size,
// flags it does not know, and threads coding at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scramble.h"
#include "tests/support.h"

namespace {

using bytes = support::bytes;

bytes hex(const char* s) {
    bytes out;
    for (unsigned v; std::sscanf(s, " %2x", &v) == 1;) {
        out.push_back(uint8_t(v));
        while (*s == ' ') ++s;
        s += 2;
    }
    return out;
}

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f) << path;
    return bytes(std::istreambuf_iterator<char>(f), {});
}

// What a program writes for in, given as its file operand.
bytes run(const char* program, const bytes& in) {
    char name[] = "/tmp/lib_test.XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    std::fwrite(in.data(), 1, in.size(), f);
    std::fclose(f);
    const std::string emulator = SCRAMBLE_EMULATOR;
    const std::string command = (emulator.empty() ? "" : emulator + " ") + program + " " + name;
    FILE* p = popen(command.c_str(), "r");
    bytes out;
    for (int c; (c = std::fgetc(p)) != EOF;) out.push_back(uint8_t(c));
    EXPECT_EQ(pclose(p), 0) << command;
    std::remove(name);
    return out;
}

// The library's streaming calls over in, in pieces: sizes[0] first, then
// the rest of sizes in turn, over and over, each output buffer exactly the
// room the header gives, so that a sanitizer sees a write past it.
template <class State, class Init, class Code, class End>
bytes in_pieces(const bytes& in, const std::vector<size_t>& sizes, size_t (*room)(size_t),
                Init init, Code code, End end) {
    State st;
    EXPECT_EQ(init(&st), 0);
    bytes out;
    size_t i = 0;
    for (size_t k = 0; i < in.size(); ++k) {
        size_t n = k == 0 || sizes.size() == 1 ? sizes[0] : sizes[1 + (k - 1) % (sizes.size() - 1)];
        n = std::min(n, in.size() - i);
        const bytes piece(in.begin() + long(i), in.begin() + long(i + n));
        bytes o(room(n));
        const size_t m = code(&st, piece.data(), n, o.data());
        EXPECT_LE(m, o.size());
        out.insert(out.end(), o.begin(), o.begin() + long(std::min(m, o.size())));
        i += n;
    }
    bytes o(SCRAMBLE_END_ROOM);
    const size_t m = end(&st, o.data());
    EXPECT_LE(m, o.size());
    out.insert(out.end(), o.begin(), o.begin() + long(std::min(m, o.size())));
    return out;
}

size_t encode_room(size_t n) { return scramble_encode_room(n); }
size_t decode_room(size_t n) { return scramble_decode_room(n); }

bytes encode(const bytes& in, const std::vector<size_t>& sizes, unsigned flags) {
    return in_pieces<scramble_encoder>(
        in, sizes, encode_room,
        [flags](scramble_encoder* st) { return scramble_encoder_init(st, flags); }, scramble_encode,
        scramble_encode_end);
}

bytes decode(const bytes& in, const std::vector<size_t>& sizes, unsigned flags) {
    return in_pieces<scramble_decoder>(
        in, sizes, decode_room,
        [flags](scramble_decoder* st) { return scramble_decoder_init(st, flags); }, scramble_decode,
        scramble_decode_end);
}

bytes encode_buffer(const bytes& in, unsigned flags) {
    bytes out(scramble_encode_room(in.size()));
    const size_t m = scramble_encode_buffer(in.data(), in.size(), out.data(), flags);
    EXPECT_LE(m, out.size());
    out.resize(m);
    return out;
}

bytes decode_buffer(const bytes& in, unsigned flags) {
    bytes out(scramble_decode_room(in.size()));
    const size_t m = scramble_decode_buffer(in.data(), in.size(), out.data(), flags);
    EXPECT_LE(m, out.size());
    out.resize(m);
    return out;
}

struct known {
    const char* what;
    unsigned flags;
    bytes plain;          // what encode takes
    bytes scrambled;      // what it gives
    bytes back;           // what decode gives for scrambled
    bool encodes = true;  // false: scrambled is not what plain gives
};

std::vector<known> known_answers() {
    const bytes dos_text = read_file(SAMPLES_DIR "/dos-made.txt");
    const bytes letter = read_file(SAMPLES_DIR "/letter.txt");
    return {
        {"ten digits and a newline", 0, text("0123456789\n"),
         hex("7B 50 9F 66 BE 5C 8F B3 39 3A 01"), text("0123456789\n")},
        {"escapes, and a tab at the end", 0, text(std::string("ABCDEFGH\xC0\xFF\xBF\0\t", 13)),
         hex("8C 61 B0 77 CF 6D A0 C4 C4 81 C4 C0 C0 C4 C1 C4 CA"),
         text(std::string("ABCDEFGH\xC0\xFF\xBF\0\t", 13))},
        {"CRs and a ^Z are bytes like any other", 0, text("ABCD\r\nEFGH\r\nij\r\n\x1Azz"),
         hex("8C 61 B0 77 97 31 9E C2 48 49 0E 01 6A 6B 0E 01 1B 7B 7B"),
         text("ABCD\r\nEFGH\r\nij\r\n\x1Azz")},
        {"DOS text: no CRs, and the text ends at ^Z", SCRAMBLE_CRLF,
         text("ABCD\r\nEFGH\r\nij\r\n\x1Azz"), hex("8C 61 B0 77 94 6C 9F C3 49 01 6A 6B 01"),
         text("ABCD\r\nEFGH\r\nij\r\n")},
        {"decoding gives nothing for FF, CR, ^Z or a 0A at the end",
         0,
         {},
         hex("8C 61 B0 77 CF 6D A0 C4 01 FF 0D 1A 01 00 0A 0D"),
         text("ABCDEFGH\n\n\xFF"),
         false},
        {"the letter", 0, letter, read_file(SAMPLES_DIR "/letter.scr"), letter},
        {"a text made under DOS", SCRAMBLE_CRLF, support::to_file(dos_text),
         read_file(SAMPLES_DIR "/dos-made.scr"), support::to_file(dos_text)},
        {"a text made under DOS, read on Linux", 0, dos_text,
         read_file(SAMPLES_DIR "/dos-made.scr"), dos_text},
    };
}

TEST(Library, KnownAnswers) {
    for (const auto& k : known_answers()) {
        SCOPED_TRACE(k.what);
        if (k.encodes) {
            EXPECT_EQ(encode_buffer(k.plain, k.flags), k.scrambled);
        }
        EXPECT_EQ(decode_buffer(k.scrambled, k.flags), k.back);
    }
}

// Texts whose pieces end on each kind of held byte: a tab, an escape, a
// 0x0A with only dropped bytes after it, a CR before its LF, a ^Z.
std::vector<bytes> split_texts() {
    std::mt19937 rng(7);
    bytes random(700);
    for (auto& b : random) b = uint8_t(rng());
    return {read_file(SAMPLES_DIR "/letter.txt"),
            support::to_file(read_file(SAMPLES_DIR "/dos-made.txt")),
            text("Tab\tends\tthe\tline\t\n\t\t\xC4\xC4\r\n\r\r\n\t"),
            text("ABCDEFGH\t\r\n\x1A\tmore\t"), random};
}

// Every split point, and pieces of every small size, give what one call
// gives, and that is what the programs give, or, for DOS text, what the
// format's own text rules give in one call.
TEST(Library, EverySplitOfEveryFlagAsTheProgramsAndTheTextRules) {
    for (const auto& plain : split_texts()) {
        for (const unsigned flags : {0u, SCRAMBLE_CRLF}) {
            const bool crlf = flags == SCRAMBLE_CRLF;
            const bytes scrambled = encode_buffer(plain, flags);
            const bytes back = decode_buffer(scrambled, flags);
            if (crlf) {
                EXPECT_EQ(scrambled, support::encode_text_pieces(plain, {plain.size()}, {true}));
                EXPECT_EQ(back, support::decode_text_pieces(scrambled, {scrambled.size()}, {true}));
            } else {
                EXPECT_EQ(scrambled, run(SCRAMBLE_BIN, plain));
                EXPECT_EQ(back, run(UNSCRAMBLE_BIN, scrambled));
            }
            for (size_t i = 0; i <= plain.size(); ++i) {
                SCOPED_TRACE("flags " + std::to_string(flags) + ", split at " + std::to_string(i));
                ASSERT_EQ(encode(plain, {i, plain.size()}, flags), scrambled);
            }
            for (size_t i = 0; i <= scrambled.size(); ++i) {
                SCOPED_TRACE("flags " + std::to_string(flags) + ", split at " + std::to_string(i));
                ASSERT_EQ(decode(scrambled, {i, scrambled.size()}, flags), back);
            }
            for (const std::vector<size_t>& sizes : std::vector<std::vector<size_t>>{
                     {1}, {2}, {3}, {5}, {7}, {8}, {9}, {16}, {33}, {1, 2, 7}}) {
                SCOPED_TRACE("flags " + std::to_string(flags) + ", pieces of " +
                             std::to_string(sizes[0]));
                EXPECT_EQ(encode(plain, sizes, flags), scrambled);
                EXPECT_EQ(decode(scrambled, sizes, flags), back);
            }
        }
    }
}

// A state that has been ended is that of a new text, with its flags.
TEST(Library, AnEndedStateCodesTheNextTextWithItsFlags) {
    const bytes plain = text("ABCD\r\nEFGH\r\nij\t\x1Azz");
    for (const unsigned flags : {0u, SCRAMBLE_CRLF}) {
        scramble_encoder enc;
        ASSERT_EQ(scramble_encoder_init(&enc, flags), 0);
        bytes out(scramble_encode_room(plain.size()) + SCRAMBLE_END_ROOM);
        bytes texts[2];
        for (auto& t : texts) {
            size_t m = scramble_encode(&enc, plain.data(), plain.size(), out.data());
            m += scramble_encode_end(&enc, out.data() + m);
            t.assign(out.begin(), out.begin() + long(m));
        }
        EXPECT_EQ(texts[0], encode_buffer(plain, flags));
        EXPECT_EQ(texts[1], texts[0]);
    }
}

TEST(Library, FlagsItDoesNotKnowAreRefused) {
    const bytes plain = text("ABCDEFGH and more");
    for (const unsigned flags : {2u, 4u, 0x80000000u, ~0u, SCRAMBLE_CRLF | 2u}) {
        SCOPED_TRACE(flags);
        scramble_encoder enc;
        scramble_decoder dec;
        EXPECT_EQ(scramble_encoder_init(&enc, flags), -1);
        EXPECT_EQ(scramble_decoder_init(&dec, flags), -1);
        bytes out(scramble_encode_room(plain.size()), 0x55);
        EXPECT_EQ(scramble_encode_buffer(plain.data(), plain.size(), out.data(), flags),
                  size_t(-1));
        EXPECT_EQ(scramble_decode_buffer(plain.data(), plain.size(), out.data(), flags),
                  size_t(-1));
        EXPECT_EQ(out, bytes(out.size(), 0x55));
    }
}

// The worst cases fill the room the header gives exactly, in buffers of
// exactly that size, so that a room too small is written past, which
// AddressSanitizer reports: a tab held from the call before and then bytes
// that are all escaped; a 0x0A held and then newlines that become CR LF.
TEST(Library, TheWorstCasesFillTheirRoomExactly) {
    const size_t n = 100;
    for (const unsigned flags : {0u, SCRAMBLE_CRLF}) {
        SCOPED_TRACE(flags);
        scramble_encoder enc;
        ASSERT_EQ(scramble_encoder_init(&enc, flags), 0);
        const bytes head = text("ABCDEFGH\t"), escaped(n, 0xFF);
        bytes o(scramble_encode_room(head.size()));
        EXPECT_EQ(scramble_encode(&enc, head.data(), head.size(), o.data()), 8u);
        bytes room(scramble_encode_room(n));
        EXPECT_EQ(scramble_encode(&enc, escaped.data(), n, room.data()), room.size());
        const bytes tab = text("\t");
        EXPECT_EQ(scramble_encode(&enc, tab.data(), 1, room.data()), 0u);
        bytes end(SCRAMBLE_END_ROOM);
        EXPECT_EQ(scramble_encode_end(&enc, end.data()), end.size());
    }
    scramble_decoder dec;
    ASSERT_EQ(scramble_decoder_init(&dec, SCRAMBLE_CRLF), 0);
    const bytes head = hex("8C 61 B0 77 CF 6D A0 C4 0A"), newlines(n, 0x01);
    bytes o(scramble_decode_room(head.size()));
    EXPECT_EQ(scramble_decode(&dec, head.data(), head.size(), o.data()), 8u);
    bytes room(scramble_decode_room(n));
    EXPECT_EQ(scramble_decode(&dec, newlines.data(), n, room.data()), room.size());
    // One-shot: with nothing held before, the room is more than enough.
    bytes whole(scramble_encode_room(n));
    const bytes escaped(n, 0xFF);
    EXPECT_EQ(scramble_encode_buffer(escaped.data(), n, whole.data(), 0), 2 * n - 8);
}

TEST(Library, Version) {
    EXPECT_STREQ(scramble_version(), SCRAMBLE_VERSION_STRING);
    EXPECT_STREQ(scramble_version(), SCRAMBLE_VERSION);
    EXPECT_EQ(std::to_string(SCRAMBLE_VERSION_MAJOR) + "." +
                  std::to_string(SCRAMBLE_VERSION_MINOR) + "." +
                  std::to_string(SCRAMBLE_VERSION_PATCH),
              SCRAMBLE_VERSION);
}

// Threads that each code texts of their own at once, from the first call
// on, in pieces of their own sizes, both ways and with both flags; the
// answers are checked after they have all ended.  Under ThreadSanitizer a
// state or anything else shared between them shows as a race.
TEST(Library, ThreadsCodeTheirOwnTextsAtOnce) {
    constexpr int threads = 8;
    std::vector<bytes> plain(threads), scrambled(threads), back(threads);
    for (int t = 0; t < threads; ++t) {
        std::mt19937 rng{unsigned(t)};
        plain[t].resize(size_t(200000 + t * 1000));
        for (auto& b : plain[t]) b = t % 2 ? uint8_t(rng()) : uint8_t("ab\tc\r\n\xE9 "[rng() % 8]);
    }
    std::barrier start(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            const unsigned flags = t % 4 < 2 ? 0 : SCRAMBLE_CRLF;
            start.arrive_and_wait();
            scrambled[t] = encode(plain[t], {size_t(t + 1), 4093, 65536}, flags);
            back[t] = decode(scrambled[t], {size_t(3 * t + 1), 8191}, flags);
        });
    for (auto& r : running) r.join();
    for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE(t);
        const unsigned flags = t % 4 < 2 ? 0 : SCRAMBLE_CRLF;
        EXPECT_EQ(scrambled[t], encode_buffer(plain[t], flags));
        EXPECT_EQ(back[t], decode_buffer(scrambled[t], flags));
    }
}

}  // namespace
