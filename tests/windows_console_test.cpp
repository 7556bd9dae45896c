// Typed lines from a Windows console, over a stand-in for it: each row is
// what successive reads return, and the text the program should see.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows/console.h"

namespace {

// Passes the reads in order through one state, so that what one read leaves undecided, such as a
// CR at its end, is settled by the next.
std::string typed(const std::vector<std::string>& reads, bool* ended = nullptr) {
    platform::console::state s;
    std::string text;
    for (const std::string& r : reads) {
        // Later reads are dropped once the input has ended, so "never\r\n" must not show up in the
        // text.
        if (s.ended) break;
        // As the stream layer reads: one byte on, so that a held-back CR fits.
        std::vector<uint8_t> buf(r.size() + 1);
        std::copy(r.begin(), r.end(), buf.begin() + 1);
        const size_t n = platform::console::from_console(s, buf.data() + 1, r.size(), buf.data());
        // Only the first n bytes are text, and n can be less than the read: "hello\r\n" is 7 bytes
        // and gives 6.
        text.append(buf.begin(), buf.begin() + long(n));
    }
    // A CR that ends the last read has no next byte to settle it, so "tail\r" gets its CR here.
    if (!s.ended) {
        uint8_t last[1];
        text.append(reinterpret_cast<char*>(last), platform::console::finish_console(s, last));
    }
    if (ended) *ended = s.ended;
    return text;
}

TEST(Console, TypedLines) {
    const struct {
        const char* name;
        // One string for each read. Literals break between \x1A and b because a hex escape takes
        // in every hex digit that follows it.
        std::vector<std::string> reads;
        std::string text;
        // True only where Ctrl+Z ended the input, not where the reads merely ran out.
        bool ended;
    } cases[] = {
        {"lines end in CR LF", {"hello\r\n", "world\r\n"}, "hello\nworld\n", false},
        {"a line of only Ctrl+Z ends the input",
         {"hello\r\n", "\x1A\r\n", "never\r\n"},
         "hello\n",
         true},
        {"Ctrl+Z as the first line", {"\x1A\r\n"}, "", true},
        {"Ctrl+Z inside a line is text",
         {"a\x1A"
          "b\r\n"},
         "a\x1A"
         "b\n",
         false},
        {"Ctrl+Z then more on the line is text",
         {"\x1A"
          "b\r\n"},
         "\x1A"
         "b\n",
         false},
        {"Ctrl+Z at the end of a line after other text is text",
         {"abc\x1A\r\n", "more\r\n"},
         "abc\x1A\nmore\n",
         false},
        {"so it is when the line comes in two reads",
         {"abc", "\x1A\r\n", "\x1A\r\n"},
         "abc\x1A\n",
         true},
        {"CR and LF in two reads", {"split\r", "\nnext\r\n"}, "split\nnext\n", false},
        {"a CR on its own is kept", {"a\rb\r\n"}, "a\rb\n", false},
        {"a CR on its own at a read's end", {"a\r", "b\r\n"}, "a\rb\n", false},
        {"a CR at the very end", {"tail\r"}, "tail\r", false},
        {"Ctrl+Z after a held-back CR LF", {"x\r", "\n\x1A\r\n"}, "x\n", true},
    };
    for (const auto& c : cases) {
        bool ended = false;
        // This call also fills ended, so it has to come before the check below.
        EXPECT_EQ(typed(c.reads, &ended), c.text) << c.name;
        EXPECT_EQ(ended, c.ended) << c.name;
    }
}

}  // namespace
