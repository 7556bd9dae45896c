// Windows names on the host: the command line split as the C runtime splits
// it, with the mark of wildcards typed in quotes, UTF-16 to UTF-8 and back
// for every name Windows can hold, and the \\?\ form of a long path.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/windows/names.h"

namespace {

using platform::windows::argument;

std::vector<std::pair<std::string, bool>> split(const char16_t* line) {
    std::vector<std::pair<std::string, bool>> v;
    for (const argument& a : platform::windows::split_command_line(line))
        v.emplace_back(a.text, a.literal);
    return v;
}

TEST(WindowsCommandLine, SplitAsTheCRuntimeDoes) {
    using args = std::vector<std::pair<std::string, bool>>;
    const struct {
        const char16_t* line;
        args want;
    } cases[] = {
        {u"scramble.exe", {}},
        {u"scramble.exe   ", {}},
        {u"scramble.exe a.txt  b.txt\tc", {{"a.txt", false}, {"b.txt", false}, {"c", false}}},
        {u"\"C:\\Program Files\\scramble.exe\" a", {{"a", false}}},
        {u"C:\\bin\\scramble.exe \"my file.txt\"", {{"my file.txt", false}}},
        {u"s *.txt \"*.txt\" x\"*\".txt", {{"*.txt", false}, {"*.txt", true}, {"x*.txt", true}}},
        {u"s \"\"", {{"", false}}},
        {u"s a\\\\b c:\\dir\\", {{"a\\\\b", false}, {"c:\\dir\\", false}}},
        {u"s a\\\"b", {{"a\"b", false}}},                  // 1 backslash and a quote: a quote
        {u"s a\\\\\"b c\"", {{"a\\b c", false}}},          // 2 and a quote: 1, and quoting
        {u"s a\\\\\\\"b", {{"a\\\"b", false}}},            // 3 and a quote: 1 and a quote
        {u"s \"a \"\"b\"\" c\"", {{"a \"b\" c", false}}},  // "" in quotes is a quote
        {u"s \"unended quote", {{"unended quote", false}}},
        {u"s \u03a9mega.txt \u65e5\u672c.txt M\u00fcller.txt",
         {{"\xce\xa9mega.txt", false},
          {"\xe6\x97\xa5\xe6\x9c\xac.txt", false},
          {"M\xc3\xbcller.txt", false}}},
        {u"s \U0001F600.txt", {{"\xf0\x9f\x98\x80.txt", false}}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.line), c.want);
}

// A wildcard typed in quotes is literal; one outside them is a wildcard.
// The mark is for the last part of the name, the one a pattern can be in.
TEST(WindowsCommandLine, WildcardsInQuotesAreLiteral) {
    const struct {
        const char16_t* arg;
        const char* text;
        bool literal;
    } cases[] = {
        {uR"("my dir"\*.txt)", R"(my dir\*.txt)", false},
        {uR"("my dir\*.txt")", R"(my dir\*.txt)", true},
        {uR"(my\*.txt)", R"(my\*.txt)", false},
        {uR"("my dir\"*.txt)", R"(my dir"*.txt)", true},  // \" is a quote, and they stay open
        {uR"("my dir\\"*.txt)", R"(my dir\*.txt)", false},
        {uR"(a"?"b)", "a?b", true},
        {uR"("a*"*.txt)", "a**.txt", true},        // one in quotes: a name
        {uR"("s*"\c.txt)", R"(s*\c.txt)", false},  // in quotes, but not in the last part
        {uR"("s*\"c.txt)", R"(s*"c.txt)", true},
        {uR"("s*/"c.txt)", "s*/c.txt", false},
        {uR"("C:*")", "C:*", true},
        {uR"("C:"*)", "C:*", false},
        {uR"("*.txt)", "*.txt", true},  // quotes left open
    };
    for (const auto& c : cases) {
        const std::u16string line = std::u16string(u"s ") + c.arg;
        EXPECT_EQ(split(line.c_str()),
                  (std::vector<std::pair<std::string, bool>>{{c.text, c.literal}}))
            << c.text;
    }
}

TEST(WindowsNames, EveryNameComesBackAsItWas) {
    const std::u16string names[] = {
        u"plain.txt",
        u"M\u00fcller.txt",
        u"\u03a9mega.txt",
        u"\u65e5\u672c.txt",
        u"\U0001F600",
        std::u16string(1, char16_t(0xD800)),                 // a lone high surrogate
        std::u16string(1, char16_t(0xDC00)) + u"x",          // a lone low one
        std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)},  // the last pair
        u"\uFFFF\uFEFF",
    };
    for (const auto& n : names) {
        const std::string u8 = platform::windows::to_utf8(n.data(), n.size());
        EXPECT_EQ(platform::windows::to_utf16(u8), n) << u8;
    }
    // A real pair is four bytes of UTF-8, not two surrogates of three.
    EXPECT_EQ(platform::windows::to_utf8(u"\U0001F600", 2), "\xf0\x9f\x98\x80");
    // Every 16-bit unit, alone and after a high surrogate.
    for (uint32_t c = 1; c < 0x10000; ++c) {
        const std::u16string alone(1, char16_t(c)), after{char16_t(0xD83D), char16_t(c)};
        for (const auto& s : {alone, after}) {
            const std::string u8 = platform::windows::to_utf8(s.data(), s.size());
            ASSERT_EQ(platform::windows::to_utf16(u8), s) << c;
        }
    }
}

TEST(WindowsNames, SequencesCutShortAreHeld) {
    // Where a piece of a message ends inside a sequence, none of it goes.
    const std::string euro = "\xe2\x82\xac";
    EXPECT_EQ(platform::windows::sequence(euro.data(), 3), 3u);
    EXPECT_EQ(platform::windows::sequence(euro.data(), 2), 0u);
    EXPECT_EQ(platform::windows::sequence(euro.data(), 1), 0u);
    EXPECT_EQ(platform::windows::sequence("a", 1), 1u);
    EXPECT_EQ(platform::windows::sequence("\x80", 1), 1u);
    EXPECT_EQ(platform::windows::sequence("\xe2z", 2), 1u);
}

TEST(WindowsNames, LongPathsTakeTheirLongForm) {
    const std::u16string dir(300, u'd');
    const struct {
        std::u16string full, want;
    } cases[] = {
        {u"C:\\short\\a.txt", u"C:\\short\\a.txt"},
        {u"C:\\" + dir + u"\\a.txt", u"\\\\?\\C:\\" + dir + u"\\a.txt"},
        {u"\\\\server\\share\\" + dir, u"\\\\?\\UNC\\server\\share\\" + dir},
        {u"\\\\?\\C:\\" + dir, u"\\\\?\\C:\\" + dir},
        {u"\\\\.\\pipe\\" + dir, u"\\\\.\\pipe\\" + dir},
        {std::u16string(259, u'x'), std::u16string(259, u'x')},  // 259 and its NUL fit
        {u"C:\\" + std::u16string(257, u'x'), u"\\\\?\\C:\\" + std::u16string(257, u'x')},
    };
    for (const auto& c : cases) {
        const std::string f = platform::windows::to_utf8(c.full.data(), c.full.size());
        EXPECT_EQ(platform::windows::long_form(c.full), c.want) << f.substr(0, 40);
    }
}

}  // namespace
