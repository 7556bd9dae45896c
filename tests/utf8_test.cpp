// The one UTF-8 decoder: every valid form at its bounds, and what is not
// UTF-8, overlong forms, surrogates and code points past U+10FFFF among
// them; WTF-8's lone surrogates only where asked for; and sequences cut
// short at the end of what is there.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/quote.h"
#include "platform/windows/names.h"

namespace {

using platform::utf8::decode;
using platform::utf8::invalid;

constexpr uint32_t none = UINT32_MAX;

struct sequence_case {
    const char* name;
    std::string bytes;
    uint32_t code;      // none: not UTF-8
    uint32_t wtf8 = 0;  // where it differs with surrogates taken; 0: the same
};

const sequence_case cases[] = {
    {"NUL", std::string(1, '\0'), 0},
    {"the last of ASCII", "\x7f", 0x7F},
    {"the first of two bytes", "\xc2\x80", 0x80},
    {"the last of two bytes", "\xdf\xbf", 0x7FF},
    {"the first of three bytes", "\xe0\xa0\x80", 0x800},
    {"before the surrogates", "\xed\x9f\xbf", 0xD7FF},
    {"after the surrogates", "\xee\x80\x80", 0xE000},
    {"the last of three bytes", "\xef\xbf\xbf", 0xFFFF},
    {"the first of four bytes", "\xf0\x90\x80\x80", 0x10000},
    {"the last code point", "\xf4\x8f\xbf\xbf", 0x10FFFF},
    {"a euro sign", "\xe2\x82\xac", 0x20AC},
    {"a lone continuation byte", "\x80", none},
    {"the last continuation byte", "\xbf", none},
    {"an overlong NUL in two bytes", "\xc0\x80", none},
    {"an overlong 7F", "\xc1\xbf", none},
    {"an overlong NUL in three bytes", "\xe0\x80\x80", none},
    {"an overlong 7FF", "\xe0\x9f\xbf", none},
    {"an overlong NUL in four bytes", "\xf0\x80\x80\x80", none},
    {"an overlong FFFF", "\xf0\x8f\xbf\xbf", none},
    {"the first high surrogate", "\xed\xa0\x80", none, 0xD800},
    {"the last low surrogate", "\xed\xbf\xbf", none, 0xDFFF},
    {"past U+10FFFF", "\xf4\x90\x80\x80", none},
    {"the lead F5", "\xf5\x80\x80\x80", none},
    {"the lead F8", "\xf8\x88\x80\x80\x80", none},
    {"the lead FE", "\xfe", none},
    {"the lead FF", "\xff", none},
    {"a lead and no continuation", "\xc2\x41", none},
    {"a third byte that is no continuation", "\xe2\x82\x41", none},
    {"a fourth byte that is no continuation", "\xf0\x9f\x98\x41", none},
    {"a lead and a NUL", std::string("\xe2\0\0", 3), none},
};

TEST(Utf8, ValidAndInvalidSequences) {
    for (const auto& c : cases) {
        for (const bool surrogates : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (surrogates ? ", surrogates taken" : ""));
            const uint32_t want = surrogates && c.wtf8 ? c.wtf8 : c.code;
            uint32_t got = 0;
            const size_t n = decode(c.bytes.data(), c.bytes.size(), got, surrogates);
            if (want == none) {
                EXPECT_EQ(n, invalid);
                EXPECT_EQ(got, uint8_t(c.bytes[0]));
            } else {
                EXPECT_EQ(n, c.bytes.size());
                EXPECT_EQ(got, want);
            }
        }
    }
}

// Where what is there ends inside a sequence: 0 while it may still be
// whole, and invalid as soon as it cannot.
TEST(Utf8, CutShort) {
    const struct {
        std::string bytes;
        size_t want;
    } cut[] = {
        {"\xe2", 0},           {"\xe2\x82", 0},       {"\xf0\x9f\x98", 0},
        {"\xf4\x8f", 0},       {"\xe0\x80", invalid},  // overlong already
        {"\xf4\x90", invalid},                         // past U+10FFFF already
        {"\xed\xa0", invalid},                         // a surrogate already
        {"\xc0", invalid},
    };
    for (const auto& c : cut) {
        uint32_t v;
        EXPECT_EQ(decode(c.bytes.data(), c.bytes.size(), v), c.want)
            << testing::PrintToString(c.bytes);
    }
    uint32_t v;
    EXPECT_EQ(decode("\xed\xa0", 2, v, true), 0u);
}

// What the callers make of it: a name's character is shown only where it
// is UTF-8, and Windows takes a byte that is not as U+FFFD, never as the
// code point an overlong form spells.
TEST(Utf8, Callers) {
    EXPECT_EQ(platform::quote::printable("\xe2\x82\xac"), 3u);
    EXPECT_EQ(platform::quote::printable("\xe0\x80\x80"), 0u);
    EXPECT_EQ(platform::quote::printable("\xed\xa0\x80"), 0u);
    EXPECT_EQ(platform::quote::printable("\xf4\x90\x80\x80"), 0u);
    EXPECT_EQ(platform::windows::to_utf16(std::string("\xe0\x80\x80")), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(platform::windows::to_utf16(std::string("\xf5\x80\x80\x80")),
              u"\uFFFD\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(platform::windows::to_utf16(std::string("\xc1\xbf")), u"\uFFFD\uFFFD");
    EXPECT_EQ(platform::windows::to_utf16(std::string("\xed\xa0\x80")), u"\xD800");
    EXPECT_EQ(platform::windows::sequence("\xe0\x80\x80", 3), 1u);
}

}  // namespace
