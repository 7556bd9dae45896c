#include "scheme/scheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support.h"

namespace {

using scheme::scramble_key;
using support::bytes;
using support::decode;
using support::encode;
using support::path_name;

// The faster paths that this machine has, each to be checked against the
// byte-wise reference.
std::vector<scheme::path> fast_paths() {
    std::vector<scheme::path> v;
    for (auto p : support::all_paths)
        if (p != scheme::path::bytewise && scheme::have_path(p)) v.push_back(p);
    return v;
}

#if defined(__x86_64__) && !defined(SCHEME_BYTEWISE)
TEST(Paths, BlockPathsAreBuiltOnThisMachine) {
    EXPECT_TRUE(scheme::have_path(scheme::path::blocks));
    EXPECT_TRUE(scheme::have_path(scheme::path::shuffles));
}

#ifdef __linux__
// Linux lists a feature only where the processor has it and, for AVX, where
// the kernel saves the YMM registers: the answer of the path's own check,
// reached another way.
TEST(Paths, AvxPathsWhereTheKernelListsTheirFeatures) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.rfind("flags", 0) != 0) GTEST_SKIP() << "no flags in /proc/cpuinfo";
    std::istringstream words(line);
    const std::set<std::string> flags{std::istream_iterator<std::string>(words), {}};
    const auto listed = [&](std::initializer_list<const char*> features) {
        for (const char* f : features)
            if (!flags.count(f)) return false;
        return true;
    };
    EXPECT_EQ(scheme::have_path(scheme::path::avx2), listed({"avx2", "popcnt"}));
    EXPECT_EQ(scheme::have_path(scheme::path::avx512),
              listed({"avx512f", "avx512bw", "avx512_vbmi2", "bmi2", "popcnt"}));
}
#endif
#endif

// The paths go slowest first, so encode and decode take the last one that
// this machine has.
TEST(Paths, FastestIsTheLastThisMachineHas) {
    std::vector<scheme::path> had;
    for (auto p : support::all_paths)
        if (scheme::have_path(p)) had.push_back(p);
    ASSERT_FALSE(had.empty());
    EXPECT_EQ(scheme::fastest_path(), had.back()) << path_name(had.back());
}

// Threads that ask at once, each in a new process (where the answers are
// not yet known), get the same answers as one thread alone; under
// ThreadSanitizer, a check kept where threads race to it is reported.
TEST(Paths, AskedFromThreadsAtOnce) {
    constexpr int threads = 4;
    std::atomic<int> ready{0};
    std::vector<std::vector<int>> seen(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threads) {
            }
            seen[size_t(t)].push_back(int(scheme::fastest_path()));
            for (auto p : support::all_paths) seen[size_t(t)].push_back(scheme::have_path(p));
        });
    }
    for (auto& th : pool) th.join();
    std::vector<int> alone{int(scheme::fastest_path())};
    for (auto p : support::all_paths) alone.push_back(scheme::have_path(p));
    for (const auto& s : seen) EXPECT_EQ(s, alone);
}

bytes cat(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Eight plain characters and what they scramble to, so that the body cases
// below are tested after a complete prologue.
const bytes plain_head = {'H', 'e', 'a', 'd', 'e', 'r', ':', ' '};

bytes scrambled_head() {
    bytes s;
    for (size_t i = 0; i < 8; ++i) s.push_back(uint8_t(plain_head[i] + scramble_key[i]));
    return s;
}

struct body_case {
    const char* name;
    bytes plain;
    bytes scrambled;
    bool at_end = false;  // nothing may follow the case
};

std::vector<scheme::path> every_path() {
    std::vector<scheme::path> v = {scheme::path::bytewise};
    for (auto p : fast_paths()) v.push_back(p);
    return v;
}

// Each case goes after k filler bytes of the body and before two blocks'
// worth more, so that it sits at each offset of a 16-byte and of a 32-byte
// block, and the block paths see it in whole blocks.
const std::vector<size_t> filler_lengths = [] {
    std::vector<size_t> v;
    for (size_t k = 0; k <= 64; ++k) v.push_back(k);
    return v;
}();

std::pair<bytes, bytes> placed(const bytes& from, const bytes& to, bool at_end, size_t k,
                               uint8_t from_filler, uint8_t to_filler, const bytes& from_head,
                               const bytes& to_head) {
    const size_t after = at_end ? 0 : 64;
    const bytes f =
        cat(cat(cat(from_head, bytes(k, from_filler)), from), bytes(after, from_filler));
    const bytes t = cat(cat(cat(to_head, bytes(k, to_filler)), to), bytes(after, to_filler));
    return {f, t};
}

// Plain body bytes and their codes.
const std::vector<body_case> encode_cases = {
    {"newline", {0x0A}, {0x01}},
    {"tab", {0x09}, {0x0A}},
    {"space", {0x20}, {0x21}},
    {"letter", {'a'}, {'b'}},
    {"0x0B", {0x0B}, {0x0C}},
    {"carriage return", {0x0D}, {0x0E}},
    {"0x1A", {0x1A}, {0x1B}},
    {"0xBF highest unescaped", {0xBF}, {0xC0}},
    {"0xC0 lowest escaped", {0xC0}, {0xC4, 0x81}},
    {"0xC3 escaped though +1 is 0xC4", {0xC3}, {0xC4, 0x84}},
    {"0xC4", {0xC4}, {0xC4, 0x85}},
    {"0xFF", {0xFF}, {0xC4, 0xC0}},
    {"NUL escaped, not a newline", {0x00}, {0xC4, 0xC1}},
    {"form feed escaped, not 0x0D", {0x0C}, {0xC4, 0xCD}},
    {"0x19 escaped, not 0x1A", {0x19}, {0xC4, 0xDA}},
    {"UTF-8 pound sign", {0xC2, 0xA3}, {0xC4, 0x83, 0xA4}},
    {"tab that ends the text escaped, not 0x0A", {0x09}, {0xC4, 0xCA}, true},
    {"two tabs at the end", {0x09, 0x09}, {0x0A, 0xC4, 0xCA}, true},
    {"tab before a newline at the end", {0x09, 0x0A}, {0x0A, 0x01}, true},
    {"tab before a CR at the end", {0x09, 0x0D}, {0x0A, 0x0E}, true},
};

TEST(Encode, BodyCodes) {
    for (auto p : every_path()) {
        for (const auto& c : encode_cases) {
            for (size_t k : filler_lengths) {
                const auto [plain, scrambled] = placed(c.plain, c.scrambled, c.at_end, k, 'a', 'b',
                                                       plain_head, scrambled_head());
                EXPECT_EQ(encode(p, plain), scrambled) << c.name << " " << path_name(p) << " " << k;
                EXPECT_EQ(decode(p, scrambled), plain) << c.name << " " << path_name(p) << " " << k;
            }
        }
    }
}

// Body bytes that scramble never writes, and the pairs after an escape.
const std::vector<body_case> decode_cases = {
    {"0x01 newline", {0x01}, {0x0A}},
    {"0x0A tab", {0x0A}, {0x09}},
    {"0x20", {0x20}, {0x1F}},
    {"0x00 wraps to 0xFF", {0x00}, {0xFF}},
    {"0x0B also gives newline", {0x0B}, {0x0A}},
    {"0xFF dropped", {0xFF}, {}},
    {"0xFF between letters", {'b', 0xFF, 'c'}, {'a', 'b'}},
    {"0x0D dropped, as a text-mode copy adds it", {0x0D}, {}},
    {"CR added before a scrambled tab", {'b', 0x0D, 0x0A, 'c'}, {'a', 0x09, 'b'}},
    {"0x1A dropped, as ^Z padding", {0x1A}, {}},
    {"^Z padding at the end", {'b', 0x1A, 0x1A, 0x1A}, {'a'}},
    {"escape of 0x0D is kept", {0xC4, 0x0D}, {0x4C}},
    {"escape of 0x1A is kept", {0xC4, 0x1A}, {0x59}},
    {"0xC1", {0xC1}, {0xC0}},
    {"0xC2", {0xC2}, {0xC1}},
    {"0xC3", {0xC3}, {0xC2}},
    {"0xC5", {0xC5}, {0xC4}},
    {"0xFE", {0xFE}, {0xFD}},
    {"escape 0x81", {0xC4, 0x81}, {0xC0}},
    {"escape 0xC0", {0xC4, 0xC0}, {0xFF}},
    {"escape of escape", {0xC4, 0xC4}, {0x03}},
    {"escape of 0x01 is no newline", {0xC4, 0x01}, {0x40}},
    {"escape of 0xFF is not dropped", {0xC4, 0xFF}, {0x3E}},
    {"escape of 0x00", {0xC4, 0x00}, {0x3F}},
    {"escape at end gives nothing", {'b', 0xC4}, {'a'}, true},
    {"LF a tool added at the end", {'b', 0x01, 0x0A}, {'a', 0x0A}, true},
    {"CR LF a tool added", {'b', 0x01, 0x0D, 0x0A}, {'a', 0x0A}, true},
    {"CR LF and ^Z padding", {'b', 0x0D, 0x0A, 0x1A, 0x1A}, {'a'}, true},
    {"LF then CR and 0xFF at the end", {'b', 0x0A, 0x0D, 0xFF}, {'a'}, true},
    {"two LFs at the end: the first is a tab", {'b', 0x0A, 0x0A}, {'a', 0x09}, true},
    {"LF that is an escape's operand at the end", {'b', 0xC4, 0x0A}, {'a', 0x49}, true},
    {"LF and CR before a code is a tab", {0x0A, 0x0D, 'b'}, {0x09, 'a'}},
    {"LF and ^Z before a code is a tab", {0x0A, 0x1A, 0x1A, 'b'}, {0x09, 'a'}},
    {"LF before an escape pair is a tab", {0x0A, 0xC4, 0x81}, {0x09, 0xC0}},
    {"LF before an escape at the end is a tab", {0x0A, 0xC4}, {0x09}, true},
    {"escape pair then escape at end", {0xC4, 0xC4, 0xC4}, {0x03}, true},
};

// In these cases `plain` is what is fed to the decoder, `scrambled` what it
// gives.
TEST(Decode, BodyBytes) {
    for (auto p : every_path()) {
        for (const auto& c : decode_cases) {
            for (size_t k : filler_lengths) {
                const auto [in, out] = placed(c.plain, c.scrambled, c.at_end, k, 'b', 'a',
                                              scrambled_head(), plain_head);
                EXPECT_EQ(decode(p, in), out) << c.name << " " << path_name(p) << " " << k;
            }
        }
    }
}

bytes hex(const char* s) {
    bytes v;
    for (char* end;; s = end) {
        const unsigned long x = std::strtoul(s, &end, 16);
        if (end == s) return v;
        v.push_back(uint8_t(x));
    }
}

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

// Known answers, written out by hand: they pin the key and the body codes,
// so that a change to either fails here and not only against itself.
TEST(KnownAnswers, ScrambleAndUnscramble) {
    struct {
        const char* name;
        bytes plain;
        bytes scrambled;
    } cases[] = {
        {"the key itself", bytes(8, 0), hex("4b 1f 6d 33 8a 27 59 7c")},
        {"digits and newline, eleven bytes", text("0123456789\n"),
         hex("7b 50 9f 66 be 5c 8f b3 39 3a 01")},
        {"the README example", text("Meet me at the harbour at noon.\n"),
         hex("98 84 d2 a7 aa 94 be 9c 62 75 21 75 69 66 21 69 "
             "62 73 63 70 76 73 21 62 75 21 6f 70 70 6f 2f 01")},
        {"escapes",
         text("Gr\xC3\xB6\xC3\x9F"
              "e: 5 \xE2\x82\xAC\t\xC0" +
              std::string(1, '\0') + "\x0C\x19\xFF\n"),
         hex("92 91 30 e9 4d c6 be b6 21 36 21 c4 a3 83 ad 0a "
             "c4 81 c4 c1 c4 cd c4 da c4 c0 01")},
        {"a tab that ends the text", text("Header: a\t"), hex("93 84 ce 97 ef 99 93 9c 62 c4 ca")},
        {"a tab that ends a text in the prologue", text("Tab\t"), hex("9f 80 cf 3c")},
    };
    for (auto p : every_path()) {
        for (const auto& c : cases) {
            EXPECT_EQ(encode(p, c.plain), c.scrambled) << c.name << " " << path_name(p);
            EXPECT_EQ(decode(p, c.scrambled), c.plain) << c.name << " " << path_name(p);
        }
    }
}

TEST(Prologue, EveryValueIsOffsetByTheKey) {
    // Newlines and high bytes get no code of their own in the prologue.
    for (int v = 0; v < 256; ++v) {
        for (size_t pos = 0; pos < 8; ++pos) {
            bytes plain(8, 'x');
            plain[pos] = uint8_t(v);
            const bytes s = encode(plain);
            ASSERT_EQ(s.size(), 8u);
            EXPECT_EQ(s[pos], uint8_t(v + scramble_key[pos])) << v << " at " << pos;
            EXPECT_EQ(decode(s), plain);
        }
    }
}

TEST(Prologue, ShortInputsGiveOneBytePerByte) {
    EXPECT_TRUE(encode(bytes{}).empty());
    EXPECT_TRUE(decode(bytes{}).empty());
    for (size_t n = 1; n <= 8; ++n) {
        const bytes plain(plain_head.begin(), plain_head.begin() + long(n));
        const bytes s = encode(plain);
        const bytes head = scrambled_head();
        EXPECT_EQ(s, bytes(head.begin(), head.begin() + long(n)));
        EXPECT_EQ(decode(s), plain);
    }
    // 0xC4 and 0xFF are ordinary in the prologue.
    const bytes odd = {0xC4, 0xFF, 0xC4};
    EXPECT_EQ(decode(odd).size(), 3u);
}

// A text-mode copy changes 0x0A, 0x0D and 0x1A; none of them is in the
// prologue of an ASCII text.
TEST(Key, NoTextCharacterScramblesToWhatTextModeChanges) {
    std::vector<uint8_t> text = {'\t', '\n', '\r'};
    for (int c = 0x20; c <= 0x7E; ++c) text.push_back(uint8_t(c));
    for (size_t i = 0; i < 8; ++i) {
        for (uint8_t p : text) {
            const uint8_t s = uint8_t(p + scramble_key[i]);
            EXPECT_NE(s, 0x0A) << "key " << i << " char " << int(p);
            EXPECT_NE(s, 0x0D) << "key " << i << " char " << int(p);
            EXPECT_NE(s, 0x1A) << "key " << i << " char " << int(p);
        }
    }
}

bytes all_values() {
    bytes v(256);
    for (int i = 0; i < 256; ++i) v[size_t(i)] = uint8_t(i);
    return v;
}

TEST(Encode, BodyHoldsOnlyTheCodesOfTheFormat) {
    const bytes s = encode(cat(plain_head, all_values()));
    for (size_t i = 8; i < s.size(); ++i) {
        const uint8_t b = s[i];
        // Never a byte that unscramble drops, so that what a text-mode copy
        // adds stays apart from what scramble wrote.
        EXPECT_NE(b, 0x0D) << i;
        EXPECT_NE(b, 0x1A) << i;
        if (b == scheme::escape_byte) {
            ASSERT_LT(i + 1, s.size());
            const uint8_t d = s[++i];
            EXPECT_TRUE((d >= 0x81 && d <= 0xC0) || d == 0xC1 || d == 0xCD || d == 0xDA)
                << "operand " << int(d);
        } else {
            EXPECT_TRUE(b >= 0x01 && b <= 0xC0 && b != 0x0B) << "byte " << int(b) << " at " << i;
        }
    }
}

TEST(RoundTrip, EveryByteValueInBodyAndPrologue) {
    const bytes body = cat(plain_head, all_values());
    EXPECT_EQ(decode(encode(body)), body);
    const bytes front = all_values();  // the first eight values in the prologue
    EXPECT_EQ(decode(encode(front)), front);
    bytes reversed(front.rbegin(), front.rend());
    EXPECT_EQ(decode(encode(reversed)), reversed);
}

bytes random_bytes(size_t n, uint32_t seed, bool text_like) {
    std::mt19937 rng(seed);
    bytes v(n);
    const char alphabet[] = "the quick brown fox\tJUMPS over 12 lazy dogs.\n";
    for (auto& b : v) {
        const uint32_t r = rng();
        if (text_like && r % 64 != 0)
            b = uint8_t(alphabet[(r >> 8) % (sizeof alphabet - 1)]);
        else
            b = uint8_t(r >> 16);
    }
    return v;
}

TEST(RoundTrip, RandomStreams) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const bytes plain = random_bytes(seed * 97, seed, seed % 2 == 0);
        const bytes s = encode(scheme::path::bytewise, plain);
        EXPECT_EQ(decode(scheme::path::bytewise, s), plain) << seed;
        EXPECT_EQ(encode(plain), s) << seed;
        EXPECT_EQ(decode(s), plain) << seed;
        for (auto p : fast_paths()) {
            EXPECT_EQ(encode(p, plain), s) << path_name(p) << " " << seed;
            EXPECT_EQ(decode(p, s), plain) << path_name(p) << " " << seed;
        }
    }
}

// What a text-mode copy does to a scrambled file: a CR before each LF of
// the body, ^Z padding at the end.  Either way the text comes back.
TEST(RoundTrip, TextModeCopiesOfAScrambledTextDecodeTheSame) {
    std::vector<scheme::path> paths = fast_paths();
    paths.push_back(scheme::path::bytewise);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const bytes plain =
            cat(cat(plain_head, random_bytes(seed * 53, seed, seed % 3 != 0)), {'\t', '.'});
        const bytes s = encode(plain);
        bytes crlf(s.begin(), s.begin() + 8);
        for (size_t i = 8; i < s.size(); ++i) {
            if (s[i] == 0x0A) crlf.push_back(0x0D);
            crlf.push_back(s[i]);
        }
        const bytes padded = cat(s, bytes(128 - s.size() % 128, 0x1A));
        for (auto p : paths) {
            EXPECT_EQ(decode(p, crlf), plain) << path_name(p) << " " << seed;
            EXPECT_EQ(decode(p, padded), plain) << path_name(p) << " " << seed;
        }
    }
}

// Plain text under DOS text rules, against the rules as they are stated:
// encode_text drops every CR and ends at the first ^Z, decode_text puts a
// CR before every LF.  Without rules both are the codec itself.  Dense in
// the bytes that matter, in pieces of several sizes.
TEST(TextRules, FollowTheModelHoweverTheTextIsSplit) {
    // 0xC4 0xCB is an escaped newline.
    const uint8_t alphabet[] = {'\r', '\n', 0x1A, 0xC4, 0x01, 0x0B, 0xFF,
                                'a',  0x0C, 0x19, 0xC0, 0x00, 0xCB, '\t'};
    std::mt19937 rng(21);
    const std::vector<std::vector<size_t>> splits = {{1}, {3}, {7, 1}, {5, 16}, {4096}};
    for (int round = 0; round < 300; ++round) {
        bytes in(size_t(rng() % 120));
        for (auto& b : in) b = alphabet[rng() % sizeof alphabet];
        if (round % 3 == 0) std::replace(in.begin(), in.end(), uint8_t(0x1A), uint8_t('z'));
        const bytes enc_dos = encode(scheme::path::bytewise, support::from_file(in));
        const bytes dec_dos = support::to_file(decode(scheme::path::bytewise, in));
        for (const auto& sizes : splits) {
            ASSERT_EQ(support::encode_text_pieces(in, sizes, {true}), enc_dos) << round;
            ASSERT_EQ(support::decode_text_pieces(in, sizes, {true}), dec_dos) << round;
            ASSERT_EQ(support::encode_text_pieces(in, sizes, {false}),
                      encode(scheme::path::bytewise, in));
            ASSERT_EQ(support::decode_text_pieces(in, sizes, {false}),
                      decode(scheme::path::bytewise, in));
        }
    }
}

TEST(TextRules, Cases) {
    const struct {
        const char* name;
        std::string plain, stored;  // the text, and its file under the rules
    } cases[] = {
        {"CR LF lines", "Header: one\ntwo\n", "Header: one\r\ntwo\r\n"},
        {"CRs in the prologue", "Header: x", "He\rad\r\rer: x"},
        {"a ^Z ends the text", "Header: ab",
         "Header: ab\x1A"
         "cd\r\n"},
        {"a ^Z in the prologue", "He",
         "He\x1A"
         "ader: "},
        {"a lone CR is dropped", "Header: ab", "Header: a\rb"},
        {"a tab before the last CR ends the text", "Header: a\t", "Header: a\t\r\r"},
        {"a tab before a ^Z ends the text", "Header: a\t",
         "Header: a\t\r\x1A"
         "b"},
        {"a tab before CR LF does not", "Header: a\t\n", "Header: a\t\r\n"},
    };
    for (const auto& c : cases) {
        const bytes plain(c.plain.begin(), c.plain.end()), stored(c.stored.begin(), c.stored.end());
        bool ended = false;
        bytes out(scheme::encode_room(stored.size()) + scheme::encode_end_room);
        scheme::encoder st;
        size_t n = scheme::encode_text(st, stored.data(), stored.size(), out.data(), {true}, ended);
        n += scheme::encode_end(st, out.data() + n);
        out.resize(n);
        EXPECT_EQ(out, encode(scheme::path::bytewise, plain)) << c.name;
        EXPECT_EQ(ended, c.stored.find('\x1A') != std::string::npos) << c.name;
        for (size_t k = 1; k <= 3; ++k)
            EXPECT_EQ(support::encode_text_pieces(stored, {k}, {true}), out) << c.name << " " << k;
    }
}

// Arbitrary input for the decoder, dense in the bytes that need care: runs
// of escapes, escapes of 0xFF, escapes at block ends.
TEST(Decode, DenseSpecialBytesGiveTheSameOnEveryPath) {
    const uint8_t alphabet[] = {0xC4, 0xC4, 0xFF, 0x01, 0x00, 'a', 0x0A, 0x0A, 0xC0, 0x0D, 0x1A};
    std::mt19937 rng(3);
    for (int round = 0; round < 400; ++round) {
        bytes in(size_t(rng() % 200));
        for (auto& b : in) b = alphabet[rng() % sizeof alphabet];
        const bytes want = decode(scheme::path::bytewise, in);
        for (auto p : fast_paths()) ASSERT_EQ(decode(p, in), want) << path_name(p);
    }
}

TEST(Streaming, OutputIsTheSameHoweverTheInputIsSplit) {
    const bytes plain = cat(cat(plain_head, all_values()), random_bytes(300, 7, true));
    const bytes s = encode(plain);
    // Every split point, inside the prologue and between escapes and their
    // operands, then every piece size.
    for (size_t first = 1; first <= plain.size(); ++first) {
        ASSERT_EQ(support::encode_pieces(scheme::fastest_path(), plain, {first, plain.size()}), s)
            << first;
    }
    for (size_t first = 1; first <= s.size(); ++first) {
        ASSERT_EQ(support::decode_pieces(scheme::fastest_path(), s, {first, s.size()}), plain)
            << first;
    }
    for (size_t step = 1; step <= 70; ++step) {
        for (size_t first : {size_t(1), size_t(5), step}) {
            for (auto p : every_path()) {
                ASSERT_EQ(support::encode_pieces(p, plain, {first, step}), s) << path_name(p);
                ASSERT_EQ(support::decode_pieces(p, s, {first, step}), plain) << path_name(p);
            }
        }
    }
}

TEST(Streaming, EscapeSplitFromItsOperandAtEveryBlockOffset) {
    // Scrambled: head, k letters, then an escape pair; split between the two.
    // k goes over two blocks of the widest path, 64, and what follows fills
    // a block.
    for (size_t k = 0; k < 2 * 64; ++k) {
        bytes s = scrambled_head();
        s.insert(s.end(), k, 'b');
        s.insert(s.end(), {0xC4, 0x81});
        s.insert(s.end(), 70, 'c');
        bytes want = plain_head;
        want.insert(want.end(), k, 'a');
        want.push_back(0xC0);
        want.insert(want.end(), 70, 'b');
        const size_t split = 8 + k + 1;
        EXPECT_EQ(support::decode_pieces(scheme::fastest_path(), s, {split, s.size()}), want) << k;
        EXPECT_EQ(decode(s), want) << k;
    }
}

// A tool that ends the last line of a scrambled file adds LF, CR LF, or CR LF
// and ^Z padding.  The text comes back the same, whatever it ends in, on
// every path, however the stream is split, also between the tab's 0x0A and
// what follows it.
TEST(Streaming, FinalLineEndsAddedByToolsGiveNothing) {
    const bytes added[] = {{0x0A}, {0x0D, 0x0A}, {0x0D, 0x0A, 0x1A, 0x1A}, {0x1A}, {}};
    const bytes endings[] = {{'\n'}, {'\t'}, {'\t', '\t'}, {'\t', '\n'}, {'.'}, {0xC0}};
    for (size_t k : {0, 1, 15, 16, 30}) {
        for (const auto& end : endings) {
            const bytes plain = cat(cat(plain_head, random_bytes(k, uint32_t(k), true)), end);
            const bytes s = encode(scheme::path::bytewise, plain);
            ASSERT_NE(s.back(), 0x0A) << k;
            for (auto p : every_path()) {
                for (size_t first = 1; first <= plain.size(); ++first)
                    ASSERT_EQ(support::encode_pieces(p, plain, {first, 1}), s)
                        << path_name(p) << " " << k << " " << first;
                for (const auto& a : added) {
                    const bytes copy = cat(s, a);
                    for (size_t first = 1; first <= copy.size(); ++first) {
                        ASSERT_EQ(support::decode_pieces(p, copy, {first, 1}), plain)
                            << path_name(p) << " " << k << " " << first;
                        ASSERT_EQ(support::decode_pieces(p, copy, {first, copy.size()}), plain)
                            << path_name(p) << " " << k << " " << first;
                    }
                }
            }
        }
    }
}

// The block fast paths against the byte-wise reference: each byte value at
// each offset of a run that is otherwise all fast-path bytes, in buffers
// that start in the prologue and in the body.
TEST(FastPath, EqualsBytewiseForEveryValueAtEveryOffset) {
    for (auto p : fast_paths()) {
        SCOPED_TRACE(path_name(p));
        for (int v = 0; v < 256; ++v) {
            for (size_t off = 0; off < 64; ++off) {
                bytes plain = plain_head;
                plain.insert(plain.end(), 64, 'q');
                plain[8 + off] = uint8_t(v);
                const bytes s = encode(p, plain);
                ASSERT_EQ(s, encode(scheme::path::bytewise, plain)) << v << " at " << off;
                ASSERT_EQ(decode(p, s), plain) << v << " at " << off;

                bytes raw = scrambled_head();
                raw.insert(raw.end(), 64, 'r');
                raw[8 + off] = uint8_t(v);
                ASSERT_EQ(decode(p, raw), decode(scheme::path::bytewise, raw))
                    << v << " at " << off;
                for (size_t skip = 1; skip < 8; ++skip) {
                    const bytes tail(raw.begin() + long(skip), raw.end());
                    ASSERT_EQ(decode(p, tail), decode(scheme::path::bytewise, tail));
                    const bytes ptail(plain.begin() + long(skip), plain.end());
                    ASSERT_EQ(encode(p, ptail), encode(scheme::path::bytewise, ptail));
                }
            }
        }
    }
}

}  // namespace
