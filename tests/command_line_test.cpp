// The shared command line and the quoting of names in messages, as tables:
// each syntax the platforms hand in, and names of every kind.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/quote.h"

namespace {

using platform::fault;
using platform::request;

// The first flag turns on options with dashes, the second switches with a slash; with a flag off,
// arguments of that form are expected back as plain file names. These are namespace-scope
// constants because check and platform::parse take the syntax as a reference template parameter,
// which needs an object with static storage.
constexpr platform::option_syntax gnu = {true, false};     // Linux
constexpr platform::option_syntax dos = {false, true};     // DOS
constexpr platform::option_syntax windows = {true, true};  // both

// One row of a table. Rows are written as positional braces that stop at the last field they need,
// so the order of the fields matters: a new one belongs at the end, with a default, or the
// existing rows change meaning.
struct parse_case {
    std::vector<std::string> args;
    request what;
    std::vector<std::string> operands;  // with request::run
    // Compared whatever the outcome, so a row that expects a refusal has to give its reason here.
    fault why = fault::none;
    // The argument as typed, dashes or slash included. Of joined switches it is the refused one
    // alone: "/CRLF/X" expects "/X".
    std::string bad = "";     // with bad_option
    // The first letter of a cluster that is refused: 'y' for "-yx".
    char letter = 0;          // with unknown_short
    // The option's full name even where the argument shortened it: "--ver=" expects "--version"
    // here and "--ver=" in bad.
    std::string option = "";  // with takes_no_argument
    // Compared just where the request is run, so the rows that end in help, version or a refusal
    // after a crlf option leave it false without claiming anything about it.
    bool crlf = false;        // DOS text asked for
};

// A row whose options set crlf.
parse_case crlf(std::vector<std::string> args, std::vector<std::string> operands) {
    // The empty values fill the fields between the operands and the flag, in the order parse_case
    // declares them.
    return {std::move(args), request::run, std::move(operands), fault::none, "", 0, "", true};
}

// Runs each row through parse and compares only the fields that the expected outcome gives a
// meaning to. The syntax is a template argument because parse wants it as one; the string merely
// labels failures.
template <const platform::option_syntax& s>
void check(const std::vector<parse_case>& cases, const char* syntax) {
    for (const auto& c : cases) {
        // The brackets keep an empty argument, or one with a space in it, visible in the failure
        // message.
        std::string line;
        for (const auto& a : c.args) line += " [" + a + "]";
        SCOPED_TRACE(std::string(syntax) + ":" + line);
        // A writable copy, since the row is const and argv holds plain char pointers. Those
        // pointers lead into these strings, and the parsed result may do so too, so store must
        // stay untouched and alive until the last check of the row.
        std::vector<std::string> store = c.args;
        // Slot 0 is the program's name, as main receives it. The cast only satisfies the pointer
        // type: a string literal must not be written to.
        std::vector<char*> argv = {const_cast<char*>("prog")};
        for (auto& a : store) argv.push_back(a.data());
        // C ends argv with a null pointer that argc does not count, hence the size less one below:
        // for the arguments a and b the vector holds 4 pointers and argc is 3.
        argv.push_back(nullptr);
        const platform::command_line got = platform::parse<s>(int(argv.size() - 1), argv.data());
        EXPECT_EQ(got.what, c.what);
        EXPECT_EQ(got.why, c.why);
        if (c.what == request::run) {
            EXPECT_EQ(got.crlf, c.crlf);
        }
        if (c.what == request::run) {
            // The operands come back as an array of C strings with a count; building std::strings
            // from them makes the comparison one of text, not of pointers.
            std::vector<std::string> ops(got.operands, got.operands + got.count);
            EXPECT_EQ(ops, c.operands);
            // The files are handed out in order; standard input where none.
            platform::file_list files(got);
            // A null name from the list stands for standard input, and is turned into a visible
            // marker below.
            const char* name = nullptr;
            std::vector<std::string> handed;
            while (files.next(name)) handed.push_back(name ? name : "<stdin>");
            // With no operands, exactly one entry for standard input is expected. An operand "-"
            // is different: it must be handed out as the text "-", not as null.
            EXPECT_EQ(handed,
                      c.operands.empty() ? std::vector<std::string>{"<stdin>"} : c.operands);
        }
        if (c.what == request::bad_option) {
            // ASSERT and not EXPECT, because comparing a null pointer with a std::string is
            // undefined. It returns from check, so the rows after a failing one are not run.
            ASSERT_NE(got.bad, nullptr);
            EXPECT_EQ(got.bad, c.bad);
        }
        if (c.why == fault::unknown_short) {
            EXPECT_EQ(got.letter, c.letter);
        }
        // The option's name is looked at only for this fault, again with the null check first.
        if (c.why == fault::takes_no_argument) {
            ASSERT_NE(got.option, nullptr);
            EXPECT_EQ(got.option, c.option);
        }
    }
}

// Long options may be shortened, as "--h", "--v" and "--c" show, but neither lengthened nor
// written in capitals. A bare "--" makes the rest operands, a second "--" included. The crlf
// option is a setting, so parsing goes on after it, and giving it twice is no error.
TEST(Parse, GnuOptions) {
    check<gnu>(
        {
            {{}, request::run, {}},
            {{"a", "b"}, request::run, {"a", "b"}},
            {{"-"}, request::run, {"-"}},
            {{"a", "-", "-"}, request::run, {"a", "-", "-"}},
            {{"--", "-x", "--help", "--"}, request::run, {"-x", "--help", "--"}},
            {{"/x", "/?"}, request::run, {"/x", "/?"}},  // plain names on Linux
            {{"--help"}, request::help, {}},
            {{"--h"}, request::help, {}},
            {{"--hel"}, request::help, {}},
            {{"a", "--help", "-x"}, request::help, {}},  // the first decides
            {{"--version"}, request::version, {}},
            {{"--v"}, request::version, {}},
            {{"--help", "--version"}, request::help, {}},
            {{"--helpx"}, request::bad_option, {}, fault::unknown_long, "--helpx"},
            {{"--x"}, request::bad_option, {}, fault::unknown_long, "--x"},
            {{"--=x"}, request::bad_option, {}, fault::unknown_long, "--=x"},
            {{"---help"}, request::bad_option, {}, fault::unknown_long, "---help"},
            {{"--help=foo"},
             request::bad_option,
             {},
             fault::takes_no_argument,
             "--help=foo",
             0,
             "--help"},
            {{"--ver="},
             request::bad_option,
             {},
             fault::takes_no_argument,
             "--ver=",
             0,
             "--version"},
            {{"-x"}, request::bad_option, {}, fault::unknown_short, "-x", 'x'},
            {{"-yx"}, request::bad_option, {}, fault::unknown_short, "-yx", 'y'},
            {{"-h"}, request::bad_option, {}, fault::unknown_short, "-h", 'h'},
            {{"a", "-x", "--help"}, request::bad_option, {}, fault::unknown_short, "-x", 'x'},
            crlf({"--crlf"}, {}),
            crlf({"--crlf", "a", "b"}, {"a", "b"}),
            crlf({"a", "--crlf", "-"}, {"a", "-"}),
            crlf({"--cr"}, {}),
            crlf({"--c", "--crlf"}, {}),
            {{"--", "--crlf"}, request::run, {"--crlf"}},
            {{"/crlf", "/CRLF"}, request::run, {"/crlf", "/CRLF"}},
            {{"--crlf", "--help"}, request::help, {}},
            {{"--crlf", "--v"}, request::version, {}},
            {{"--crlf", "-x"}, request::bad_option, {}, fault::unknown_short, "-x", 'x'},
            {{"--crlfs"}, request::bad_option, {}, fault::unknown_long, "--crlfs"},
            {{"--CRLF"}, request::bad_option, {}, fault::unknown_long, "--CRLF"},
            {{"--crlf=yes"},
             request::bad_option,
             {},
             fault::takes_no_argument,
             "--crlf=yes",
             0,
             "--crlf"},
        },
        "gnu");
}

// Anything that starts with a dash is a file name here. "/CRLF" is taken in either case but not
// shortened. A switch runs up to the next slash: "//?" therefore begins with an empty switch and
// is refused as "/", while "/?X/CRLF" is refused as "/?X", not taken as help.
TEST(Parse, DosSwitches) {
    check<dos>(
        {
            {{"A.TXT", "B.TXT"}, request::run, {"A.TXT", "B.TXT"}},
            {{"-", "--", "--help", "-x"}, request::run, {"-", "--", "--help", "-x"}},
            {{"/?"}, request::help, {}},
            {{"A.TXT", "/?"}, request::help, {}},
            {{"/X"}, request::bad_option, {}, fault::bad_switch, "/X"},
            {{"/??"}, request::bad_option, {}, fault::bad_switch, "/??"},
            {{"/"}, request::bad_option, {}, fault::bad_switch, "/"},
            {{"A.TXT", "/X", "/?"}, request::bad_option, {}, fault::bad_switch, "/X"},
            crlf({"/CRLF", "A.TXT"}, {"A.TXT"}),
            crlf({"A.TXT", "/crlf", "B.TXT"}, {"A.TXT", "B.TXT"}),
            crlf({"/CrLf"}, {}),
            crlf({"/CRLF/CRLF"}, {}),
            {{"--crlf"}, request::run, {"--crlf"}},  // a file name on DOS
            {{"/CR"}, request::bad_option, {}, fault::bad_switch, "/CR"},
            {{"/CRLFX"}, request::bad_option, {}, fault::bad_switch, "/CRLFX"},
            {{"/CRLF", "/?"}, request::help, {}},
            // Switches joined, as DOS programs take them: each in turn, the
            // first that is not a setting decides, and a refused one is
            // named alone.
            {{"/?/X"}, request::help, {}},
            {{"/?/"}, request::help, {}},
            {{"/CRLF/?"}, request::help, {}},
            {{"/X/?"}, request::bad_option, {}, fault::bad_switch, "/X"},
            {{"/CRLF/X"}, request::bad_option, {}, fault::bad_switch, "/X"},
            {{"/X/Y"}, request::bad_option, {}, fault::bad_switch, "/X"},
            {{"/CRLF/"}, request::bad_option, {}, fault::bad_switch, "/"},
            {{"//?"}, request::bad_option, {}, fault::bad_switch, "/"},
            {{"/?X/CRLF"}, request::bad_option, {}, fault::bad_switch, "/?X"},
        },
        "dos");
}

// The two forms keep their own rules side by side: "--vers" may be short for version, but "/h" is
// not short for help. A bare "--" ends both kinds. In "/crlf/--help" the part after the second
// slash is still a switch, so it is refused and not read as the long option.
TEST(Parse, WindowsTakesBoth) {
    check<windows>(
        {
            {{"a.txt"}, request::run, {"a.txt"}},
            {{"--", "/x", "-y"}, request::run, {"/x", "-y"}},
            {{"/?"}, request::help, {}},
            {{"--help"}, request::help, {}},
            {{"--vers"}, request::version, {}},
            {{"/x"}, request::bad_option, {}, fault::bad_switch, "/x"},
            {{"/h", "a.txt"}, request::bad_option, {}, fault::bad_switch, "/h"},
            {{"-x"}, request::bad_option, {}, fault::unknown_short, "-x", 'x'},
            crlf({"--crlf", "a.txt"}, {"a.txt"}),
            crlf({"/crlf", "a.txt"}, {"a.txt"}),
            crlf({"a.txt", "/CRLF", "--crlf"}, {"a.txt"}),
            {{"--", "/crlf", "--crlf"}, request::run, {"/crlf", "--crlf"}},
            {{"/?/x"}, request::help, {}},
            {{"/x/?"}, request::bad_option, {}, fault::bad_switch, "/x"},
            {{"/crlf/--help"}, request::bad_option, {}, fault::bad_switch, "/--help"},
        },
        "windows");
}

// The quoter hands its result to a callback as a pointer and a length, and appending joins the
// text however many pieces it comes in. The name is passed as a C string, so a row cannot hold a
// zero byte.
std::string quoted(const std::string& name, bool utf8 = true) {
    std::string out;
    platform::quote::shell(name.c_str(), utf8, [&](const char* p, size_t n) { out.append(p, n); });
    return out;
}

// The counterpart for cmd, whose quoting takes no flag for the character set.
std::string for_cmd(const std::string& name) {
    std::string out;
    platform::quote::cmd(name.c_str(), [&](const char* p, size_t n) { out.append(p, n); });
    return out;
}

// An apostrophe alone gives double quotes, but with a dollar sign as well the name needs single
// quotes, which are closed around an escaped apostrophe: it's $5 becomes 'it'\''s $5'. Control
// bytes go into a $'...' part between quoted parts, so a name that starts with one begins with an
// empty ''. The characters ~ and # call for quotes only at the start of a name.
TEST(Quote, NamesAsTheShellWouldTakeThemBack) {
    // Some names are split into two literals because a \x escape takes in as many hex digits as
    // follow: without the split, the b and e of "ber.txt" would become part of the character code.
    const struct {
        std::string name, shown;
    } cases[] = {
        {"letter.txt", "letter.txt"},
        {"dir/sub-dir/a_b,c+d=e@f%g^h:i", "dir/sub-dir/a_b,c+d=e@f%g^h:i"},
        {"a~b#c", "a~b#c"},
        {"~home", "'~home'"},
        {"#tag", "'#tag'"},
        {"", "''"},
        {"my file", "'my file'"},
        {"$HOME", "'$HOME'"},
        {"a*b?", "'a*b?'"},
        {"it's", "\"it's\""},
        {"it's $5", "'it'\\''s $5'"},
        {"new\nline", "'new'$'\\n''line'"},
        {"\ttab", "''$'\\t''tab'"},
        {"end\r", "'end'$'\\r'"},
        {"\a\b\v\f", "''$'\\a\\b\\v\\f'"},
        {"evil\x1b[2J\x1b]0;title\a.txt", "'evil'$'\\033''[2J'$'\\033'']0;title'$'\\a''.txt'"},
        {"del\x7f", "'del'$'\\177'"},
        {"it's\n", "'it'\\''s'$'\\n'"},
        {"\xc3\x9c"
         "ber.txt",
         "\xc3\x9c"
         "ber.txt"},                                               // UTF-8 is shown as it is
        {"\xce\xa9mega", "\xce\xa9mega"},                          // so is Greek
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},  // and CJK
        {"caf\xe9", "'caf'$'\\351'"},                              // Latin-1: not UTF-8
        {"\xc2\x9b"
         "2J",
         "''$'\\302\\233''2J'"},                   // a C1 control in UTF-8
        {"\xc0\xaf", "''$'\\300\\257'"},           // an overlong form
        {"\xed\xa0\x80", "''$'\\355\\240\\200'"},  // a surrogate
        {"\xe2\x80\xa8", "''$'\\342\\200\\250'"},  // the line separator
        {"\xe2\x82", "''$'\\342\\202'"},           // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(quoted(c.name), c.shown) << c.name;
}

// Beyond ASCII, a name is shown as it is only to a UTF-8 terminal; to any
// other, its bytes are escaped as GNU tools escape them in the C locale.
TEST(Quote, CharactersBeyondAsciiFollowTheLocale) {
    // The last two columns are the forms for a UTF-8 terminal and for any other. The escapes are
    // octal, so the bytes C3 A9 show as \303\251. With an apostrophe in the name the forms differ
    // in their quotes too, since the shell does not expand $'...' inside double quotes.
    const struct {
        std::string name, utf8, other;
    } cases[] = {
        {"\xc3\xa9.txt", "\xc3\xa9.txt", R"(''$'\303\251''.txt')"},
        {"a\xc3\xa9.txt", "a\xc3\xa9.txt", R"('a'$'\303\251''.txt')"},
        {"\xc3\xa9 x", "'\xc3\xa9 x'", R"(''$'\303\251'' x')"},
        {"\xc3\xa9's", "\"\xc3\xa9's\"", R"(''$'\303\251'''\''s')"},
        {"\xe6\x97\xa5", "\xe6\x97\xa5", R"(''$'\346\227\245')"},
        {"caf\xe9", R"('caf'$'\351')", R"('caf'$'\351')"},
        {"plain.txt", "plain.txt", "plain.txt"},
        {"my file", "'my file'", "'my file'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quoted(c.name, true), c.utf8) << c.name;
        EXPECT_EQ(quoted(c.name, false), c.other) << c.name;
    }
}

// The locale's character set, from the environment as POSIX orders it: the
// first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
TEST(Quote, TheLocaleSaysWhetherItIsUtf8) {
    // A named null pointer, kept apart from "": the rows check that an unset variable and an empty
    // one are both passed over.
    const char* const unset = nullptr;
    // Plain pointers rather than std::string, which could not hold the null of an unset variable.
    const struct {
        const char *lc_all, *lc_ctype, *lang;
        bool utf8;
    } cases[] = {
        {unset, unset, unset, false},  // the C locale
        {unset, unset, "en_US.UTF-8", true},
        {unset, unset, "C.utf8", true},
        {unset, unset, "de_DE.UTF-8@euro", true},
        {unset, unset, "ja_JP.utf_8", true},
        {unset, unset, "en_US", false},  // its own default set, not UTF-8
        {unset, unset, "de_DE.ISO-8859-1", false},
        {unset, unset, "en_US.UTF-16", false},
        {unset, unset, "en_US.utf", false},
        {unset, unset, "sr_RS@latin", false},
        {unset, unset, "C", false},
        {"C", unset, "en_US.UTF-8", false},  // LC_ALL first
        {"POSIX", "en_US.UTF-8", "en_US.UTF-8", false},
        {"C.UTF-8", "C", "C", true},
        {"", "en_US.UTF-8", "C", true},      // an empty one counts as unset
        {unset, "C", "en_US.UTF-8", false},  // then LC_CTYPE
        {unset, "", "en_US.UTF-8", true},    // then LANG
        {"", "", "", false},
    };
    // In the failure message an unset variable shows as a dash and an empty one as nothing, so the
    // two can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(platform::quote::utf8_locale(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
            << (c.lang ? c.lang : "-");
}

// cmd's form: double quotes where cmd needs them, backslashes as the C
// runtime reads them back, and no control character.
TEST(Quote, NamesAsCmdWouldTakeThemBack) {
    // Backslashes are doubled only before a double quote, be it in the name or the closing one:
    // a\"b has its backslash doubled and its quote escaped, giving three backslashes and the
    // quote. A refused character becomes a single question mark however many bytes it has, as the
    // three of the surrogate show, and does not by itself call for quotes: new?line stays bare,
    // while the space in "tab?here x" brings them.
    const struct {
        std::string name, shown;
    } cases[] = {
        {"letter.txt", "letter.txt"},
        {R"(C:\work\a_b-c.txt)", R"(C:\work\a_b-c.txt)"},
        {"it's.txt", R"("it's.txt")"},
        {"no such.txt", R"("no such.txt")"},
        {R"(my dir\*.txt)", R"("my dir\*.txt")"},
        {R"(my\*.txt)", R"(my\*.txt)"},
        {"", R"("")"},
        {"a&b", R"("a&b")"},
        {"a|b", R"("a|b")"},
        {"a<b", R"("a<b")"},
        {"a>b", R"("a>b")"},
        {"a^b", R"("a^b")"},
        {"100%", R"("100%")"},
        {"f(1)", "\"f(1)\""},
        {"a=b", R"("a=b")"},
        {"a;b", R"("a;b")"},
        {"a,b", R"("a,b")"},
        {"[a]{b}", R"("[a]{b}")"},
        {"hi!", R"("hi!")"},
        {"a+b", R"("a+b")"},
        {"`a", R"("`a")"},
        {"~a", R"("~a")"},
        {"$HOME#1@x", "$HOME#1@x"},       // nothing to cmd
        {R"(my dir\)", R"("my dir\\")"},  // the last \ doubled before the quote
        {R"(a"b)", R"("a\"b")"},          // " as \"
        {R"(a\"b)", R"("a\\\"b")"},       // \" as \\\"
        {R"(a\b c)", R"("a\b c")"},       // other backslashes as they are
        {"\xce\xa9mega.txt", "\xce\xa9mega.txt"},
        {"new\nline", "new?line"},
        {"tab\there x", R"("tab?here x")"},
        {"evil\x1b[2J.txt", R"("evil?[2J.txt")"},
        {"del\x7f", "del?"},
        {"\xc2\x9b"
         "2J",
         "?2J"},                        // a C1 control
        {"\xed\xa0\x80.txt", "?.txt"},  // a lone surrogate, which Windows may hold
        {"caf\xe9", "caf?"},            // not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(for_cmd(c.name), c.shown) << c.name;
}

}  // namespace
