// The platform contract: a system with every call and trait meets it, and
// one that lacks any one of them, or has it in another form, does not.  The
// calls that go with a trait (--version with dashed options, is_output with
// the same-file check, the pattern calls with wildcards) are needed only
// where the trait is on.
#include "platform/system.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

// Each value from file to not_found names one thing that fake leaves out or gives another form;
// none leaves the system complete. The values run from 0 without gaps, because meets turns each
// index of a sequence into a part and the tests use the same index for names and for met.each.
enum class part {
    none,
    file,
    error,
    block,
    syntax,
    gnu_messages,
    knows_output_file,
    line_end,
    man_page,
    web_page,
    message_room,
    wildcards,
    stores_crlf,
    show_name,
    arguments,
    begin,
    std_input,
    open,
    close,
    read,
    // Not an omission: read is still there, but returns int where the complete system returns
    // long.
    read_returns_int,
    read_bytes,
    room,
    write,
    close_output,
    text,
    put_error,
    version,
    is_output,
    separators,
    // The characters are still there, but as a const char* and not as an array.
    separators_as_pointer,
    expands,
    find_first,
    find_next,
    not_found,
    // Must stay last: it is the number of values before it, and sizes both the check on names and
    // the sequence given to meets.
    count
};

// In the order of part, since a failure message looks the name up by the part's value.
const char* const names[] = {"none",
                             "file",
                             "error",
                             "block",
                             "syntax",
                             "gnu_messages",
                             "knows_output_file",
                             "line_end",
                             "man_page",
                             "web_page",
                             "message_room",
                             "wildcards",
                             "stores_crlf",
                             "show_name",
                             "arguments",
                             "begin",
                             "std_input",
                             "open",
                             "close",
                             "read",
                             "read returning int",
                             "read_bytes",
                             "room",
                             "write",
                             "close_output",
                             "text",
                             "put_error",
                             "version",
                             "is_output",
                             "separators",
                             "separators as a pointer",
                             "expands",
                             "find_first",
                             "find_next",
                             "not_found"};
// Catches a part added without a name, or the reverse. Two names in the wrong order still pass
// here and would only mislabel a failure.
static_assert(std::size(names) == size_t(part::count));

// Each piece of data in a base of its own, there or not.
#define PIECE(name, ...)      \
    template <bool>           \
    struct has_##name {};     \
    template <>               \
    struct has_##name<true> { \
        __VA_ARGS__;          \
    };
// A type or a static data member cannot carry a requires clause as the member functions of fake
// do, so a base that may be empty decides whether it exists. has_file<false> is empty, and
// has_file<true> declares file.
PIECE(file, using file = int)
PIECE(error, using error = int)
PIECE(block, static constexpr size_t block = 512)
PIECE(line_end, static constexpr const char* line_end = "\n")
PIECE(man_page, static constexpr bool man_page = false)
PIECE(web_page, static constexpr const char* web_page = nullptr)
PIECE(message_room, static constexpr size_t message_room = 0)
PIECE(not_found, static constexpr int not_found = 2)
#undef PIECE
template <bool, bool on>
struct has_syntax {};
// The first argument says whether the trait is declared at all, the second what it is set to. An
// undeclared trait and one that is off are thus different cases: the first must fail the contract,
// the second may meet it.
template <bool on>
struct has_syntax<true, on> {
    // Only the first member follows the trait; the second is true in either case.
    static constexpr platform::option_syntax syntax = {on, true};
};
template <bool, bool on>
struct has_gnu_messages {};
template <bool on>
struct has_gnu_messages<true, on> {
    static constexpr bool gnu_messages = on;
};
template <bool, bool on>
struct has_knows_output_file {};
template <bool on>
struct has_knows_output_file<true, on> {
    static constexpr bool knows_output_file = on;
};
template <bool, bool on>
struct has_wildcards {};
template <bool on>
struct has_wildcards<true, on> {
    static constexpr bool wildcards = on;
};
// 0 declares nothing, 1 an array, 2 a pointer to the same characters. fake picks 0 also when the
// traits are off, whichever part is gone.
template <int>
struct has_separators {};
template <>
struct has_separators<1> {
    static constexpr char separators[] = "\\/:";
};
template <>
struct has_separators<2> {
    static constexpr const char* separators = "\\/:";
};

// A system without the part gone; with all, every trait on, else off and
// the calls that go with them left out.
template <part gone, bool all = true>
struct fake : has_file<gone != part::file>,
              has_error<gone != part::error>,
              has_block<gone != part::block>,
              has_syntax<gone != part::syntax, all>,
              has_gnu_messages<gone != part::gnu_messages, all>,
              has_knows_output_file<gone != part::knows_output_file, all>,
              has_line_end<gone != part::line_end>,
              has_man_page<gone != part::man_page>,
              has_web_page<gone != part::web_page>,
              has_message_room<gone != part::message_room>,
              has_wildcards<gone != part::wildcards, all>,
              has_separators<!all                                  ? 0
                             : gone == part::separators            ? 0
                             : gone == part::separators_as_pointer ? 2
                                                                   : 1>,
              has_not_found<all && gone != part::not_found> {
    static constexpr bool on(part p) { return gone != p; }
    bool stores_crlf(platform::content) const requires(on(part::stores_crlf)) { return false; }
    template <class Message>
    void show_name(const char*, Message&) requires(on(part::show_name)) {}
    void arguments(int&, char**&) requires(on(part::arguments)) {}
    void begin() requires(on(part::begin)) {}
    int std_input() requires(on(part::std_input)) { return 0; }
    bool open(const char*, int&, int&) requires(on(part::open)) { return false; }
    void close(int) requires(on(part::close)) {}
    long read(int, uint8_t*, size_t, int&) requires(on(part::read) && on(part::read_returns_int)) {
        // At most one read exists in any fake. With part::read gone, both constraints fail; with
        // part::read_returns_int gone, only the int form below remains; otherwise only this one
        // does.
        return 0;
    }
    int read(int, uint8_t*, size_t, int&) requires(!on(part::read_returns_int)) { return 0; }
    const uint8_t* read_bytes(int, uint8_t* own) requires(on(part::read_bytes)) { return own; }
    uint8_t* room(uint8_t* own) requires(on(part::room)) { return own; }
    bool write(const uint8_t*, size_t, int&) requires(on(part::write)) { return true; }
    bool close_output(int&) requires(on(part::close_output)) { return true; }
    const char* text(int) requires(on(part::text)) { return nullptr; }
    void put_error(const char*, size_t) requires(on(part::put_error)) {}
    size_t version(char*, size_t, const char*) requires(all&& on(part::version)) { return 0; }
    bool is_output(int) requires(all&& on(part::is_output)) { return false; }
    bool expands(const char*) requires(all&& on(part::expands)) { return true; }
    bool find_first(const char*, const char*&) requires(all&& on(part::find_first)) {
        // The value does not matter: the tests only ask whether the contract is met, and call
        // nothing on a fake.
        return false;
    }
    bool find_next(const char*&) requires(all&& on(part::find_next)) { return false; }
};

// Expands to one fake for each index, so that element i tells whether a system without part(i)
// meets the contract. A member that is lacking makes the concept false and does not stop the
// build.
template <size_t... i>
constexpr auto meets(std::index_sequence<i...>) {
    // A function cannot return a built-in array, so a struct carries it.
    struct {
        bool each[sizeof...(i)];
    } r{{platform::system<fake<part(i)>>...}};
    return r;
}
// Worked out at compile time because the part is a template argument, which the loop variable in
// the test below could not be.
constexpr auto met = meets(std::make_index_sequence<size_t(part::count)>{});

TEST(System, EveryPartIsRequired) {
    // Without this check the loop below would prove nothing: if the complete fake failed for some
    // other reason, every fake with a part gone would fail too.
    EXPECT_TRUE(met.each[0]) << "a complete system does not meet the contract";
    // Starts at 1, as 0 is part::none.
    for (size_t i = 1; i < size_t(part::count); ++i)
        EXPECT_FALSE(met.each[i]) << "a system without " << names[i] << " meets the contract";
}

TEST(System, CallsOfATraitThatIsOffAreNotRequired) {
    // The inner parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_TRUE((platform::system<fake<part::none, false>>));
}

// The result is what follows the last separator of the given set, or the whole name if it holds
// none. In "C:\\SUB/DIR\\*.TXT" the last one is the second backslash, which leaves "*.TXT"; a name
// that ends in a separator gives an empty string, not null.
TEST(System, LastPart) {
    const struct {
        const char* name;
        const char* last;
    } cases[] = {
        {"", ""},
        {"A.TXT", "A.TXT"},
        {"SUB\\A.TXT", "A.TXT"},
        {"C:A.TXT", "A.TXT"},
        {"C:\\SUB/DIR\\*.TXT", "*.TXT"},
        {"SUB\\", ""},
        {"a|b", "a|b"},
        {"\\\\server\\share\\x?", "x?"},
    };
    static constexpr char separators[] = "\\/:";
    for (const auto& c : cases) EXPECT_STREQ(platform::last_part(c.name, separators), c.last);
    // Another system's separators are its own.
    EXPECT_STREQ(platform::last_part("C:\\a|b", "|"), "b");
}

}  // namespace
