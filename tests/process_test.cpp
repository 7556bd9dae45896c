// The real programs as processes, with their standard streams set up as a
// shell would: pipes, files, /dev/full, a directory, a closed descriptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scheme/scheme.h"
#include "tests/support.h"

namespace {

using namespace std::chrono_literals;

const char* const programs[] = {SCRAMBLE_BIN, UNSCRAMBLE_BIN};

// Programs built for another processor run under its emulator, which is
// SCRAMBLE_EMULATOR (empty for the host's own); statically linked ones
// (SCRAMBLE_STATIC) take no preloaded library.
constexpr const char* emulator = SCRAMBLE_EMULATOR;

// Where --help names the web page, in a build that makes it.
#ifdef SCRAMBLE_WEB_INSTALLED
const std::string web_page_lines =
    "The same in a web browser, offline, from one file:\n  " SCRAMBLE_WEB_INSTALLED "\n";
#else
const std::string web_page_lines;
#endif

void exec_program(const char* prog, std::vector<char*> argv) {
    if (*emulator) {
        argv.insert(argv.begin(), const_cast<char*>(emulator));
        prog = emulator;
    }
    execv(prog, argv.data());
}

// prog as a shell command starts it.
std::string command_for(const char* prog) {
    return *emulator ? std::string(emulator) + " " + prog : std::string(prog);
}

std::string name_of(const char* path) {
    const std::string p = path;
    return p.substr(p.rfind('/') + 1);
}

enum class in_mode { pipe, trickle, file, dev_zero, directory, fd, closed };
enum class out_mode { pipe, slow_reader, early_close, dev_full, closed };

struct options {
    in_mode in = in_mode::pipe;
    out_mode out = out_mode::pipe;
    bool ignore_sigpipe = false;
    bool nonblocking = false;            // the child's pipes set O_NONBLOCK
    bool interrupted = false;            // every other read and write fails with EINTR
    std::string shim_mark;               // with interrupted: created once one has
    std::vector<size_t> trickle_splits;  // with in_mode::trickle
    int in_fd = -1;                      // with in_mode::fd
    std::vector<std::string> args;
    std::string dir;                                       // where the program runs, if not here
    std::vector<std::pair<const char*, const char*>> env;  // set, or unset where nullptr
};

struct result {
    bool exited = false;
    int status = -1;
    int signal = 0;
    std::string out;
    std::string err;
    bool timed_out = false;
};

// How long a run may take before it is taken to hang and is killed.
constexpr auto hang_limit = 60s;

void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // the program went away
        p += w;
        n -= size_t(w);
    }
}

std::string read_all(int fd) {
    std::string s;
    char buf[65536];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return s;
        s.append(buf, size_t(r));
    }
}

result run(const char* prog, const std::string& input, const options& opt = {}) {
    signal(SIGPIPE, SIG_IGN);  // for this process; the child sets its own
    int in_pipe[2], out_pipe[2], err_pipe[2];
    EXPECT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
    int in_file = -1;
    if (opt.in == in_mode::file) {
        char path[] = "/tmp/scramble-input-XXXXXX";
        in_file = mkstemp(path);
        EXPECT_GE(in_file, 0);
        unlink(path);
        write_all(in_file, input.data(), input.size());
        lseek(in_file, 0, SEEK_SET);
    }

    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, opt.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        if (!opt.dir.empty() && chdir(opt.dir.c_str()) != 0) _exit(126);
        if (opt.in == in_mode::directory) {
            const int d = open(".", O_RDONLY | O_DIRECTORY);
            dup2(d, 0);
        } else if (opt.in == in_mode::fd) {
            dup2(opt.in_fd, 0);
        } else if (opt.in == in_mode::file) {
            dup2(in_file, 0);
        } else if (opt.in == in_mode::dev_zero) {
            dup2(open("/dev/zero", O_RDONLY), 0);
        } else if (opt.in == in_mode::closed) {
            close(0);
        } else {
            dup2(in_pipe[0], 0);
        }
        if (opt.out == out_mode::dev_full) {
            const int f = open("/dev/full", O_WRONLY);
            dup2(f, 1);
        } else if (opt.out == out_mode::closed) {
            close(1);
        } else {
            dup2(out_pipe[1], 1);
        }
        dup2(err_pipe[1], 2);
        for (const auto& [name, value] : opt.env) value ? setenv(name, value, 1) : unsetenv(name);
        if (opt.nonblocking) {
            fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
            fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
        }
        if (opt.interrupted) {
            setenv("LD_PRELOAD", EINTR_SHIM, 1);
            setenv("EINTR_SHIM_MARK", opt.shim_mark.c_str(), 1);
            // A shared sanitizer runtime would otherwise refuse to come second.
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        }
        std::vector<char*> argv = {const_cast<char*>(prog)};
        for (const auto& a : opt.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        exec_program(prog, argv);
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (in_file >= 0) close(in_file);

    result r;
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + hang_limit;
        while (!ended && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        if (!ended) {
            r.timed_out = true;
            kill(pid, SIGKILL);
        }
    });

    std::thread writer([&] {
        if (opt.in == in_mode::trickle) {
            size_t at = 0;
            for (size_t split : opt.trickle_splits) {
                write_all(in_pipe[1], input.data() + at, split - at);
                at = split;
                std::this_thread::sleep_for(20ms);
            }
            write_all(in_pipe[1], input.data() + at, input.size() - at);
        } else if (opt.in == in_mode::pipe) {
            write_all(in_pipe[1], input.data(), input.size());
        }
        close(in_pipe[1]);
    });
    std::thread err_reader([&] { r.err = read_all(err_pipe[0]); });

    if (opt.out == out_mode::slow_reader) {
        char buf[7];
        std::mt19937 rng(1);
        for (;;) {
            const ssize_t got = ::read(out_pipe[0], buf, 1 + rng() % sizeof buf);
            if (got <= 0) break;
            r.out.append(buf, size_t(got));
            if (rng() % 512 == 0) std::this_thread::sleep_for(1ms);
        }
    } else if (opt.out == out_mode::early_close) {
        char buf[10];
        size_t got = 0;
        while (got < sizeof buf) {
            const ssize_t n = ::read(out_pipe[0], buf + got, sizeof buf - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        r.out.assign(buf, got);
    } else {
        r.out = read_all(out_pipe[0]);
    }
    close(out_pipe[0]);

    // Wait for the end without reaping, so that the watchdog can never kill
    // a process that has taken the same pid.
    siginfo_t info;
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ended = true;
    watchdog.join();
    int st = 0;
    waitpid(pid, &st, 0);
    writer.join();
    err_reader.join();
    close(err_pipe[0]);
    r.exited = WIFEXITED(st);
    if (r.exited) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    return r;
}

// Equality of two byte streams that says where they part instead of
// printing megabytes.
::testing::AssertionResult same(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                         << ", first difference at " << i;
}

std::string scrambled(const std::string& plain) { return support::encode(plain); }

std::string all_values() {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(char(i));
    return s;
}

std::string sample_text(size_t n) {
    std::string s;
    std::mt19937 rng(42);
    const char* words[] = {"the ", "scrambled ", "text\n", "a\t", "£12 ", "ünïcode ", "\f", "\x19"};
    while (s.size() < n) s += words[rng() % 8];
    s.resize(n);
    return s;
}

// Every byte escaped: each whole block of input needs twice its size of
// output.
std::string escapes_everywhere(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(char(0xC0 + i % 64));
    return s;
}

struct round_trip_case {
    const char* name;
    std::string plain;
    options opt;
};

// Each row goes through scramble and back through unscramble, the same way
// both times; each run must give the right bytes, no message and status 0.
TEST(Process, RoundTrips) {
    options slow, nonblocking, trickled_nonblocking, file, interrupted;
    char mark_dir[] = "/tmp/scramble-mark-XXXXXX";
    ASSERT_NE(mkdtemp(mark_dir), nullptr);
    const std::string mark = std::string(mark_dir) + "/interrupted";
    interrupted.shim_mark = mark;
    slow.out = out_mode::slow_reader;
    nonblocking.out = out_mode::slow_reader;
    nonblocking.nonblocking = true;
    // Input that comes in pieces, with pauses between: each read of the
    // non-blocking pipe finds it empty at times, and must wait.
    trickled_nonblocking.in = in_mode::trickle;
    trickled_nonblocking.nonblocking = true;
    trickled_nonblocking.trickle_splits = {1, 9, 4096, 100000, 300000, 700000};
    file.in = in_mode::file;
    interrupted.interrupted = true;
    std::vector<round_trip_case> cases = {
        {"empty", "", {}},
        {"short", "abc", {}},
        {"eight bytes", "8 bytes!", {}},
        {"all byte values", all_values(), {}},
        {"all byte values twice", all_values() + all_values(), {}},
        {"all byte values from a file", all_values(), file},
        {"1 MiB of text", sample_text(1 << 20), {}},
        {"whole blocks of escapes from a file", escapes_everywhere(1 << 20), file},
        {"slow reader in tiny pieces", sample_text(600 * 1024), slow},
        // More than a widened pipe holds.
        {"non-blocking pipes", sample_text(1600 * 1024), nonblocking},
        {"input trickled into a non-blocking pipe", sample_text(800 * 1024), trickled_nonblocking},
        {"a tab at the end", "Header: and a tab at the end\t", {}},
        // Files are read 256 KiB at a time: a tab, and its 0x0A, end a read.
        {"a tab at the end of a read", std::string((256 << 10) - 1, 'x') + "\tmore\n", file},
        {"one whole read that ends in a tab", std::string((256 << 10) - 1, 'x') + "\t", file},
    };
    if (!SCRAMBLE_STATIC)
        cases.push_back({"reads and writes interrupted", sample_text(1 << 20), interrupted});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const result s = run(SCRAMBLE_BIN, c.plain, c.opt);
        EXPECT_TRUE(s.exited);
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.err, "");
        ASSERT_TRUE(same(s.out, scrambled(c.plain)));
        const result u = run(UNSCRAMBLE_BIN, s.out, c.opt);
        EXPECT_TRUE(u.exited);
        EXPECT_EQ(u.status, 0);
        EXPECT_EQ(u.err, "");
        EXPECT_TRUE(same(u.out, c.plain));
    }
    // The interrupted row really was interrupted.
    if (SCRAMBLE_STATIC)
        std::printf("note: static programs: no row with interrupted reads and writes\n");
    else
        EXPECT_EQ(access(mark.c_str(), F_OK), 0);
    unlink(mark.c_str());
    rmdir(mark_dir);
}

std::string read_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    std::string s = read_all(fd);
    close(fd);
    return s;
}

// Scrambled streams that scramble does not write itself, and the committed
// sample, through the real unscramble.
TEST(Process, UnscrambleKnownStreams) {
    const std::string head = scrambled("Header: ");
    const std::string letter = read_file(SAMPLES_DIR "/letter.txt");
    const std::string letter_scr = read_file(SAMPLES_DIR "/letter.scr");
    ASSERT_FALSE(letter.empty());
    std::string letter_crlf = letter_scr.substr(0, 8);
    for (size_t i = 8; i < letter_scr.size(); ++i) {
        if (letter_scr[i] == '\n') letter_crlf += '\r';
        letter_crlf += letter_scr[i];
    }
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"the committed sample", letter_scr, letter},
        {"the sample after LF -> CR LF", letter_crlf, letter},
        {"the sample with ^Z padding", letter_scr + std::string(100, '\x1A'), letter},
        {"the sample with a line end added", letter_scr + "\n", letter},
        {"the sample with CR LF added", letter_crlf + "\r\n", letter},
        {"the sample with CR LF and ^Z padding added", letter_crlf + "\r\n\x1A\x1A", letter},
        {"a 0x0A with a code after it is a tab", head + "b\n\rc", "Header: a\tb"},
        {"a file scrambled by SCRAMBLE.COM under DOS", read_file(SAMPLES_DIR "/dos-made.scr"),
         read_file(SAMPLES_DIR "/dos-made.txt")},
        {"an escape open at the end", head + "b\xC4", "Header: a"},
        {"only an escape after the prologue", head + "\xC4", "Header: "},
        {"0xFF, 0x0D and 0x1A give nothing",
         head + "b\xFF\r\x1A"
                "c",
         "Header: ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const result u = run(UNSCRAMBLE_BIN, c.in);
        EXPECT_EQ(u.status, 0);
        EXPECT_EQ(u.err, "");
        EXPECT_TRUE(same(u.out, c.out));
    }
    // And the sample is what scramble writes today.
    EXPECT_TRUE(same(run(SCRAMBLE_BIN, letter).out, letter_scr));
}

std::string unscrambled(const std::string& s) { return support::decode(s); }

// s with each % replaced by name.
std::string with_name(std::string s, const std::string& name) {
    for (size_t at = 0; (at = s.find('%', at)) != std::string::npos; at += name.size())
        s.replace(at, 1, name);
    return s;
}

void write_file(const std::string& path, const std::string& content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    write_all(fd, content.data(), content.size());
    close(fd);
}

// The command line: operands in order, - for standard input, -- to end
// the options, GNU's option habits, names shown safely in messages.  For
// scramble the operands make one text; for unscramble each is a scrambled
// text of its own.  Anything like an option is refused before anything is
// read.
TEST(Process, CommandLine) {
    char dir[] = "/tmp/scramble-operands-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string a = "Dear Ada,\n\tthe parcel ", b = sample_text(300 * 1024), dash = "dash!";
    const std::string in = "from standard input\n";
    const std::string long_name(2000, 'n');
    write_file(std::string(dir) + "/a", a);
    write_file(std::string(dir) + "/b", b);
    write_file(std::string(dir) + "/-x", dash);
    ASSERT_EQ(mkdir((std::string(dir) + "/d").c_str(), 0700), 0);
    const std::string try_help = "Try '% --help' for more information.\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> inputs;  // what the program makes its output from, in order
        int status;
        std::string err;  // "%" stands for the program's name
        out_mode out = out_mode::pipe;
        in_mode in = in_mode::pipe;
    } cases[] = {
        {"no operand: standard input", {}, {in}, 0, ""},
        {"- alone", {"-"}, {in}, 0, ""},
        {"one file", {"a"}, {a}, 0, ""},
        {"two files", {"a", "b"}, {a, b}, 0, ""},
        {"- in the middle", {"a", "-", "b"}, {a, in, b}, 0, ""},
        {"- twice: the second is at its end", {"-", "-"}, {in, ""}, 0, ""},
        {"- twice around a file", {"-", "a", "-"}, {in, a, ""}, 0, ""},
        // A file opened while standard input is closed gets descriptor 0,
        // and is still a file, not standard input.
        {"standard input closed: files",
         {"a", "b"},
         {a, b},
         0,
         "",
         out_mode::pipe,
         in_mode::closed},
        {"standard input closed: a file, then -",
         {"a", "-"},
         {a},
         1,
         "%: read error: Bad file descriptor\n",
         out_mode::pipe,
         in_mode::closed},
        {"standard input closed: -, then a file",
         {"-", "a"},
         {a},
         1,
         "%: read error: Bad file descriptor\n",
         out_mode::pipe,
         in_mode::closed},
        // A file is never given descriptor 1, to be taken for the output.
        {"standard output closed: a file",
         {"a"},
         {},
         1,
         "%: write error: Bad file descriptor\n",
         out_mode::closed},
        {"standard output closed: files and -",
         {"a", "-", "b"},
         {},
         1,
         "%: write error: Bad file descriptor\n",
         out_mode::closed},
        {"a missing file between two",
         {"a", "missing", "b"},
         {a, b},
         1,
         "%: missing: No such file or directory\n"},
        {"a directory between two files", {"a", "d", "b"}, {a, b}, 1, "%: d: Is a directory\n"},
        {"-- ends the options", {"--", "-x", "a"}, {dash, a}, 0, ""},
        {"a name with a newline",
         {"new\nline"},
         {},
         1,
         "%: 'new'$'\\n''line': No such file or directory\n"},
        {"a name with escape sequences",
         {"evil\x1b[2J\x1b]0;title\a.txt"},
         {},
         1,
         "%: 'evil'$'\\033''[2J'$'\\033'']0;title'$'\\a''.txt': No such file or directory\n"},
        {"the empty name", {""}, {}, 1, "%: '': No such file or directory\n"},
        {"a name with a space", {"my file"}, {}, 1, "%: 'my file': No such file or directory\n"},
        {"a name with a quote", {"it's"}, {}, 1, "%: \"it's\": No such file or directory\n"},
        {"a UTF-8 name",
         {"\xc3\x9c"
          "ber.txt"},
         {},
         1,
         "%: \xc3\x9c"
         "ber.txt: No such file or directory\n"},
        {"a name that is not UTF-8",
         {"caf\xe9"},
         {},
         1,
         "%: 'caf'$'\\351': No such file or directory\n"},
        {"a long name is not cut",
         {long_name},
         {},
         1,
         "%: " + long_name + ": File name too long\n"},
        {"an unknown short option", {"a", "-x"}, {}, 2, "%: invalid option -- 'x'\n" + try_help},
        {"unknown short options together", {"-yx"}, {}, 2, "%: invalid option -- 'y'\n" + try_help},
        {"an unknown long option",
         {"--frobnicate"},
         {},
         2,
         "%: unrecognized option '--frobnicate'\n" + try_help},
        {"an option with a control character",
         {"--\x1b[2J"},
         {},
         2,
         "%: unrecognized option '--'$'\\033''[2J'\n" + try_help},
        {"an argument to --help",
         {"--help=foo"},
         {},
         2,
         "%: option '--help' doesn't allow an argument\n" + try_help},
        {"an argument to an abbreviation",
         {"--vers=1"},
         {},
         2,
         "%: option '--version' doesn't allow an argument\n" + try_help},
        {"a bad option says nothing of a closed output",
         {"-x"},
         {},
         2,
         "%: invalid option -- 'x'\n" + try_help,
         out_mode::closed},
        {"usage to a full disk",
         {"--help"},
         {},
         1,
         "%: write error: No space left on device\n",
         out_mode::dev_full},
    };
    for (const char* prog : programs) {
        const bool scr = std::string(prog) == SCRAMBLE_BIN;
        for (const auto& c : cases) {
            SCOPED_TRACE(name_of(prog) + ": " + c.name);
            options opt;
            opt.args = c.args;
            opt.dir = dir;
            opt.out = c.out;
            opt.in = c.in;
            opt.env = {{"LC_ALL", "C.UTF-8"}};  // for the UTF-8 name
            const result r = run(prog, in, opt);
            EXPECT_TRUE(r.exited);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.err, with_name(c.err, name_of(prog)));
            if (c.out == out_mode::pipe) {
                std::string want, joined;
                for (const auto& i : c.inputs) {
                    joined += i;
                    want += unscrambled(i);
                }
                EXPECT_TRUE(same(r.out, scr ? scrambled(joined) : want));
            }
        }
        // The usage and the version go to standard output, and nothing is
        // read.  Long options may be cut short where no other starts so.
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"a", "--help", "-x"}, {"--he"}, {"--h"}, {"--hel", "a"}}) {
            options help;
            help.args = args;
            const result h = run(prog, in, help);
            EXPECT_EQ(h.status, 0) << args[0];
            EXPECT_EQ(h.err, "");
            EXPECT_EQ(h.out.find("Usage: " + name_of(prog) + " [--crlf] [FILE]...\n"), 0u) << h.out;
            EXPECT_NE(h.out.find("--version"), std::string::npos);
            EXPECT_NE(h.out.find(name_of(prog) + "(1)"), std::string::npos);
            const std::string n = name_of(prog);
            EXPECT_EQ(
                h.out,
                "Usage: " + n + " [--crlf] [FILE]...\n" +
                    (scr ? "Scramble the FILEs, read as one text, or standard input.\n"
                         : "Unscramble each FILE, a scrambled text of its own, or standard "
                           "input.\n") +
                    "With no FILE, or when FILE is -, read standard input.\n"
                    "\n"
                    "      --crlf     plain text with CR LF line ends, as DOS keeps it: for a "
                    "text\n"
                    "                 that a DOS user, or a user of --crlf, wrote or will "
                    "read\n"
                    "      --help     display this help and exit\n"
                    "      --version  output version information and exit\n"
                    "\n"
                    "Exit status is 0 on success, 1 after a read or write error, and 2\n"
                    "after a bad option.  See " +
                    n + "(1).\n" + web_page_lines);
        }
        for (const char* v : {"--version", "--v", "--vers"}) {
            options version;
            version.args = {v};
            const result r = run(prog, in, version);
            EXPECT_EQ(r.status, 0) << v;
            // As GNU tools print it: the package in parentheses only where
            // the program has another name.
            EXPECT_EQ(r.out,
                      name_of(prog) + (scr ? "" : " (scramble)") + " " SCRAMBLE_VERSION "\n" +
                          "Copyright (C) 2026 The scramble developers.\n"
                          "License: MIT.\n"
                          "This is free software: you are free to change and redistribute it.\n"
                          "There is NO WARRANTY, to the extent permitted by law.\n")
                << v;
            EXPECT_EQ(r.err, "");
        }
    }
    for (const char* f : {"a", "b", "-x"}) unlink((std::string(dir) + "/" + f).c_str());
    rmdir((std::string(dir) + "/d").c_str());
    rmdir(dir);
}

// One processor this process may use, and two of them, or null where it
// may use only one.
std::pair<const cpu_set_t*, const cpu_set_t*> allowed_processors() {
    static cpu_set_t one, two;
    static bool have_two = false;
    static const bool got = [] {
        cpu_set_t all;
        CPU_ZERO(&one);
        CPU_ZERO(&two);
        if (sched_getaffinity(0, sizeof all, &all) != 0) return false;
        int n = 0;
        for (int c = 0; c < CPU_SETSIZE && n < 2; ++c) {
            if (!CPU_ISSET(c, &all)) continue;
            if (n == 0) CPU_SET(c, &one);
            CPU_SET(c, &two);
            ++n;
        }
        have_two = n == 2;
        return n > 0;
    }();
    return {got ? &one : nullptr, have_two ? &two : nullptr};
}

// Output to a regular file is written beside the coding, where the process
// may use two processors: the same bytes either way, and a write that fails
// part way (a file size limit, with SIGXFSZ ignored) is reported, with what
// was written before it a prefix of the output and the status 1.
TEST(Process, OutputToAFile) {
    char dir[] = "/tmp/scramble-file-out-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    const std::string text = sample_text(3 << 20),
                      random = escapes_everywhere(1 << 20) + all_values();
    const bool taskset = std::system("taskset -c 0 true > /dev/null 2>&1") == 0;
    for (const char* prog : programs) {
        const bool scr = std::string(prog) == SCRAMBLE_BIN;
        for (const std::string* plain : {&text, &random}) {
            const std::string in = scr ? *plain : scrambled(*plain);
            const std::string want = scr ? scrambled(*plain) : *plain;
            write_file(d + "/in", in);
            for (const char* pin : {"", "taskset -c 0 "}) {
                if (*pin && !taskset) continue;
                SCOPED_TRACE(name_of(prog) + (*pin ? ", one processor" : ""));
                const std::string cmd =
                    "cd " + d + " && " + pin + command_for(prog) + " in > out 2> err";
                ASSERT_EQ(std::system(cmd.c_str()), 0);
                EXPECT_EQ(read_file(d + "/err"), "");
                EXPECT_TRUE(same(read_file(d + "/out"), want));
                const std::string limited = "cd " + d + " && trap '' XFSZ && ulimit -f 1000 && " +
                                            pin + command_for(prog) + " in > out 2> err";
                const int st = std::system(limited.c_str());
                ASSERT_TRUE(WIFEXITED(st));
                EXPECT_EQ(WEXITSTATUS(st), 1);
                EXPECT_EQ(read_file(d + "/err"), name_of(prog) + ": write error: File too large\n");
                const std::string got = read_file(d + "/out");
                EXPECT_LT(got.size(), want.size());
                EXPECT_TRUE(same(got, want.substr(0, got.size())));
                if (plain != &text) continue;
                // Endless input: the failed write must end the program, not
                // leave it reading on.  timeout's 124 fails the test.
                const std::string endless = "cd " + d + " && trap '' XFSZ && ulimit -f 1000 && " +
                                            "timeout 60 " + pin + command_for(prog) +
                                            " /dev/zero > out 2> err";
                const int est = std::system(endless.c_str());
                ASSERT_TRUE(WIFEXITED(est));
                EXPECT_EQ(WEXITSTATUS(est), 1) << "124: still running after a minute";
                EXPECT_EQ(read_file(d + "/err"), name_of(prog) + ": write error: File too large\n");
            }
        }
    }
    for (const char* n : {"in", "out", "err"}) unlink((d + "/" + n).c_str());
    rmdir(dir);
}

// Where the system will not give the writer its thread (a process limit)
// or its memory, output to a file is written as to a pipe: whole, with no
// message and status 0.
TEST(Process, OutputToAFileWithoutAThreadOrItsMemory) {
    if (SCRAMBLE_STATIC) GTEST_SKIP() << "static programs take no preloaded library";
    if (!allowed_processors().second) GTEST_SKIP() << "one processor: no writer thread to refuse";
    char dir[] = "/tmp/scramble-refused-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    const std::string plain = sample_text(3 << 20) + escapes_everywhere(1 << 20);
    for (const char* prog : programs) {
        const bool scr = std::string(prog) == SCRAMBLE_BIN;
        write_file(d + "/in", scr ? plain : scrambled(plain));
        for (const char* call : {"pthread_create", "mmap"}) {
            SCOPED_TRACE(name_of(prog) + ": " + call + " refused");
            unlink((d + "/mark").c_str());
            const std::string cmd = "cd " + d + " && REFUSE_SHIM=" + call +
                                    " REFUSE_SHIM_MARK=mark LD_PRELOAD=" + CALLS_SHIM +
                                    " ASAN_OPTIONS=verify_asan_link_order=0 " + command_for(prog) +
                                    " in > out 2> err";
            const int st = std::system(cmd.c_str());
            ASSERT_TRUE(WIFEXITED(st)) << "killed by signal " << WTERMSIG(st);
            EXPECT_EQ(WEXITSTATUS(st), 0);
            EXPECT_EQ(read_file(d + "/err"), "");
            EXPECT_TRUE(same(read_file(d + "/out"), scr ? scrambled(plain) : plain));
            EXPECT_EQ(access((d + "/mark").c_str(), F_OK), 0) << "the shim refused nothing";
        }
    }
    for (const char* n : {"in", "out", "err", "mark"}) unlink((d + "/" + n).c_str());
    rmdir(dir);
}

// Regular files of two blocks or more are read ahead by a thread where
// there are three processors: named as operands, one after another, and as
// standard input, named twice, where the second time goes on where the
// first left the file.  The same bytes come out on one processor and on
// two, which read as they go, and where the thread is refused.
TEST(Process, InputReadAheadFromAFile) {
    if (SCRAMBLE_STATIC) GTEST_SKIP() << "static programs take no preloaded library";
    char dir[] = "/tmp/scramble-ahead-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    const std::string a = sample_text(3 << 20) + escapes_everywhere(1 << 20),
                      b = escapes_everywhere((1 << 20) + 12345) + "\n\t";
    // The shim logs which thread makes each read of a file.
    const std::string shim = std::string(" LD_PRELOAD=") + CALLS_SHIM +
                             " ASAN_OPTIONS=verify_asan_link_order=0 REFUSE_SHIM_MARK=mark"
                             " READS_LOG=reads ";
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const bool three = CPU_COUNT(&set) >= 3;
    for (const char* prog : programs) {
        const bool scr = std::string(prog) == SCRAMBLE_BIN;
        write_file(d + "/a", scr ? a : scrambled(a));
        write_file(d + "/b", scr ? b : scrambled(b));
        // scramble reads its inputs as one text, unscramble each as its own.
        const std::string both = scr ? scrambled(a + b) : a + b;
        const struct {
            const char* args;
            std::string want;
        } ways[] = {
            {" a b", both},
            {" < a", scr ? scrambled(a) : a},
            {" - b < a", both},
            {" - - < a", scr ? scrambled(a) : a},  // at its end the second time
        };
        for (const char* how : {"", "taskset -c 0 ", "taskset -c 0,1 ",
                                "REFUSE_SHIM=pthread_create", "REFUSE_SHIM=mmap"}) {
            for (const auto& w : ways) {
                SCOPED_TRACE(name_of(prog) + w.args + " " + how);
                const bool refusing = std::string(how).rfind("REFUSE", 0) == 0;
                unlink((d + "/mark").c_str());
                unlink((d + "/reads").c_str());
                const std::string cmd = "cd " + d + " && " + (refusing ? how + shim : shim + how) +
                                        command_for(prog) + w.args + " > out 2> err";
                ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(d + "/err");
                EXPECT_EQ(read_file(d + "/err"), "");
                EXPECT_TRUE(same(read_file(d + "/out"), w.want));
                if (refusing && allowed_processors().second) {
                    EXPECT_EQ(access((d + "/mark").c_str(), F_OK), 0) << "the shim refused nothing";
                }
                const bool by_thread = read_file(d + "/reads").find("thread") != std::string::npos;
                if (!*how && three) {
                    EXPECT_TRUE(by_thread) << "no read made by a reading thread";
                } else if (*how) {
                    EXPECT_FALSE(by_thread) << "a read made by a thread";
                }
            }
        }
    }
    for (const char* n : {"a", "b", "out", "err", "mark", "reads"}) unlink((d + "/" + n).c_str());
    rmdir(dir);
}

// Standard input, read ahead, is left where what was coded ends, as it is
// when it is read as it goes: a block on.  So a text that ^Z ends under
// --crlf, named again, goes on from there, and so does what reads the
// input after a program whose output failed.
TEST(Process, StandardInputLeftWhereTheCodingStopped) {
    char dir[] = "/tmp/scramble-left-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    constexpr size_t block = 256 << 10, first = 1000, second = 600000;
    std::string a = sample_text(3 << 20);
    a[first] = a[second] = '\x1a';
    write_file(d + "/a", a);
    for (const char* pin : {"", "taskset -c 0,1 "}) {
        SCOPED_TRACE(*pin ? "two processors" : "all processors");
        const std::string cd = "cd " + d + " && ";
        ASSERT_EQ(
            std::system((cd + pin + command_for(SCRAMBLE_BIN) + " --crlf - - < a > out").c_str()),
            0);
        EXPECT_TRUE(same(read_file(d + "/out"),
                         scrambled(a.substr(0, first) + a.substr(block, second - block))));
        for (const char* prog : programs) {
            SCOPED_TRACE(name_of(prog));
            unlink((d + "/rest").c_str());
            // cat's status is sh's: the program's output failing is not.
            ASSERT_EQ(std::system((cd + "sh -c '" + pin + command_for(prog) +
                                   " > /dev/full 2> /dev/null; cat > rest' < a")
                                      .c_str()),
                      0);
            EXPECT_TRUE(same(read_file(d + "/rest"), a.substr(block)));
        }
    }
    for (const char* n : {"a", "out", "rest"}) unlink((d + "/" + n).c_str());
    rmdir(dir);
}

// A read that fails part way into a file read ahead is reported with the
// file's name, after the output of all that was read before it, and the
// next file is read whole: status 1.
TEST(Process, ReadErrorPartWayIntoAFile) {
    if (SCRAMBLE_STATIC) GTEST_SKIP() << "static programs take no preloaded library";
    char dir[] = "/tmp/scramble-bad-read-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    const std::string a = sample_text(2 << 20) + escapes_everywhere(1 << 20),
                      b = sample_text((1 << 20) + 999);
    constexpr size_t bad = 1500000, block = 256 << 10;
    for (const char* prog : programs) {
        const bool scr = std::string(prog) == SCRAMBLE_BIN;
        const std::string in_a = scr ? a : scrambled(a), in_b = scr ? b : scrambled(b);
        write_file(d + "/a", in_a);
        write_file(d + "/b", in_b);
        for (const char* pin : {"", "taskset -c 0 "}) {
            SCOPED_TRACE(name_of(prog) + (*pin ? ", one processor" : ""));
            const std::string cmd = "cd " + d + " && READ_FAILS_AT=" + std::to_string(bad) +
                                    " LD_PRELOAD=" + CALLS_SHIM +
                                    " ASAN_OPTIONS=verify_asan_link_order=0 " + pin +
                                    command_for(prog) + " a b > out 2> err";
            const int st = std::system(cmd.c_str());
            ASSERT_TRUE(WIFEXITED(st));
            EXPECT_EQ(WEXITSTATUS(st), 1);
            EXPECT_EQ(read_file(d + "/err"), name_of(prog) + ": a: Input/output error\n");
            // All of a up to a read's start, within a block of the bad byte.
            const std::string out = read_file(d + "/out");
            bool found = false;
            for (size_t k = bad - bad % 4096; k + block > bad && !found; k -= 4096) {
                const std::string head = in_a.substr(0, k);
                found = scr ? out == scrambled(head + b) : out == unscrambled(head) + b;
            }
            EXPECT_TRUE(found) << "the output is not a's first bytes and then b";
        }
    }
    for (const char* n : {"a", "b", "out", "err"}) unlink((d + "/" + n).c_str());
    rmdir(dir);
}

// Output to a regular file goes out in whole pages at page offsets, which a
// disk takes faster, whatever the escapes do to the length of a block's
// output, and from wherever in the file it starts; only the last write
// ends part way into a page.  Seen in the writes that a preloaded shim logs.
TEST(Process, OutputToAFileIsWrittenInWholePages) {
    if (SCRAMBLE_STATIC) GTEST_SKIP() << "static programs take no preloaded library";
    char dir[] = "/tmp/scramble-pages-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    const long page = sysconf(_SC_PAGESIZE);
    const std::string text = sample_text(3 << 20),
                      random = escapes_everywhere(1 << 20) + all_values() + sample_text(77777);
    for (const char* prog : programs) {
        const bool scr = std::string(prog) == SCRAMBLE_BIN;
        for (const std::string* plain : {&text, &random}) {
            write_file(d + "/in", scr ? *plain : scrambled(*plain));
            const std::string want = scr ? scrambled(*plain) : *plain;
            for (const char* pin : {"", "taskset -c 0 "}) {
                for (const int before : {0, 100}) {
                    SCOPED_TRACE(name_of(prog) + (*pin ? ", one processor" : "") + ", from " +
                                 std::to_string(before));
                    unlink((d + "/log").c_str());
                    const std::string cmd = "cd " + d + " && { head -c " + std::to_string(before) +
                                            " /dev/zero; WRITES_LOG=log LD_PRELOAD=" + CALLS_SHIM +
                                            " ASAN_OPTIONS=verify_asan_link_order=0 " + pin +
                                            command_for(prog) + " in; } > out 2> err";
                    ASSERT_EQ(std::system(cmd.c_str()), 0);
                    EXPECT_EQ(read_file(d + "/err"), "");
                    EXPECT_TRUE(same(read_file(d + "/out"), std::string(before, '\0') + want));
                    std::vector<std::pair<long long, long long>> writes;
                    {
                        std::istringstream log(read_file(d + "/log"));
                        long long at, n;
                        while (log >> at >> n) writes.emplace_back(at, n);
                    }
                    ASSERT_GT(writes.size(), 2u);
                    long long end = before;
                    for (size_t i = 0; i < writes.size(); ++i) {
                        const auto [at, n] = writes[i];
                        EXPECT_EQ(at, end) << "write " << i;
                        end = at + n;
                        if (i + 1 < writes.size()) {
                            EXPECT_EQ(end % page, 0) << "write " << i;
                        }
                    }
                    EXPECT_EQ(end, before + (long long)want.size());
                }
            }
        }
    }
    for (const char* n : {"in", "out", "err", "log"}) unlink((d + "/" + n).c_str());
    rmdir(dir);
}

// The threads of prog, counted while it writes to a file with its input
// still open, on the processors cpus.
int threads_while_writing(const char* prog, const cpu_set_t& cpus, const std::string& out) {
    int in[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) _exit(126);
        dup2(in[0], 0);
        const int f = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(f, 1);
        exec_program(prog, {const_cast<char*>(prog), nullptr});
        _exit(127);
    }
    close(in[0]);
    const bool scr = std::string(prog) == SCRAMBLE_BIN;
    const std::string plain = sample_text(600 << 10);
    const std::string feed = scr ? plain : scrambled(plain);
    write_all(in[1], feed.data(), feed.size());
    // Once output has reached the file, any writer thread is running.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    struct stat st;
    while ((stat(out.c_str(), &st) != 0 || st.st_size == 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    int threads = -1;
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("\nThreads:");
    if (at != std::string::npos) threads = std::atoi(status.c_str() + at + 9);
    close(in[1]);
    int wst = 0;
    waitpid(pid, &wst, 0);
    EXPECT_TRUE(WIFEXITED(wst) && WEXITSTATUS(wst) == 0);
    EXPECT_GT(st.st_size, 0) << "no output reached the file";
    return threads;
}

// A process that may use one processor has none to spare for a writer
// thread, and starts none; with two it does.  The emulator for another
// processor has threads of its own, so the two counts are compared.
TEST(Process, NoWriterThreadOnOneProcessor) {
    const auto [one, two] = allowed_processors();
    if (!two) GTEST_SKIP() << "one processor here: nothing to compare";
    char dir[] = "/tmp/scramble-threads-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string out = std::string(dir) + "/out";
    for (const char* prog : programs) {
        SCOPED_TRACE(name_of(prog));
        const int alone = threads_while_writing(prog, *one, out);
        const int beside = threads_while_writing(prog, *two, out);
        if (!*emulator) {
            EXPECT_EQ(alone, 1);
        }
        EXPECT_EQ(beside, alone + 1);
    }
    unlink(out.c_str());
    rmdir(dir);
}

// With each of descriptors 0, 1 and 2 closed, a file the program opens
// takes none of them: while it waits on a named pipe it was given, the pipe
// is held above 2, and what the closed stream does is the same as ever.
TEST(Process, StandardDescriptorsAreNeverTakenByAFile) {
    char dir[] = "/tmp/scramble-closed-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/fifo", text = "Dear Ada,\nthe parcel\n";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    signal(SIGPIPE, SIG_IGN);  // should the program go before it has read
    const struct {
        int closed;
        int status;
        const char* err;  // after "prog: "
    } cases[] = {
        {0, 0, ""},
        {1, 1, "write error: Bad file descriptor\n"},
        {2, 0, ""},
    };
    for (const char* prog : programs) {
        const bool scr = std::string(prog) == SCRAMBLE_BIN;
        for (const auto& c : cases) {
            SCOPED_TRACE(name_of(prog) + ": descriptor " + std::to_string(c.closed) + " closed");
            int out[2], err[2];
            ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
            ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
            const pid_t pid = fork();
            if (pid == 0) {
                dup2(open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
                dup2(out[1], 1);
                dup2(err[1], 2);
                close(c.closed);
                exec_program(prog,
                             {const_cast<char*>(prog), const_cast<char*>(fifo.c_str()), nullptr});
                _exit(127);
            }
            close(out[1]);
            close(err[1]);
            // Blocks until the program has opened the pipe.
            const int w = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(w, 0);
            // Where the pipe is once the program has it: above 2, or, where
            // it is never moved, at the closed descriptor.
            const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
            int where = -1;
            for (int tries = 0; tries < 1000 && where < 3; ++tries) {
                for (int fd = 0; fd < 64; ++fd) {
                    char link[4096];
                    const ssize_t n =
                        readlink((fds + std::to_string(fd)).c_str(), link, sizeof link - 1);
                    if (n > 0 && std::string(link, size_t(n)) == fifo && (where < 3 || fd >= 3))
                        where = fd;
                }
                if (where < 3) std::this_thread::sleep_for(10ms);
            }
            EXPECT_GE(where, 3) << "the named pipe is at descriptor " << where;
            const std::string in = scr ? text : scrambled(text);
            write_all(w, in.data(), in.size());
            close(w);
            std::string got, said;
            std::thread err_reader([&] { said = read_all(err[0]); });
            got = read_all(out[0]);
            err_reader.join();
            close(out[0]);
            close(err[0]);
            int st = 0;
            ASSERT_EQ(waitpid(pid, &st, 0), pid);
            ASSERT_TRUE(WIFEXITED(st));
            EXPECT_EQ(WEXITSTATUS(st), c.status);
            EXPECT_EQ(said, c.err[0] ? name_of(prog) + ": " + c.err : "");
            EXPECT_EQ(got, c.closed == 1 ? "" : scr ? scrambled(text) : text);
        }
    }
    unlink(fifo.c_str());
    rmdir(dir);
}

// A name beyond ASCII is shown as it is only where the locale's character
// set is UTF-8, as LC_ALL, LC_CTYPE and LANG say, in that order; in any
// other it is escaped, as GNU tools do.
TEST(Process, NamesFollowTheLocale) {
    const char* const unset = nullptr;
    const std::string e_txt = "\xc3\xa9.txt", omega = "\xce\xa9mega", latin1 = "caf\xe9";
    const std::string raw_e = e_txt, escaped_e = R"(''$'\303\251''.txt')";
    const std::string raw_omega = omega, escaped_omega = R"(''$'\316\251''mega')";
    const std::string any_latin1 = R"('caf'$'\351')";
    const struct {
        const char *lc_all, *lc_ctype, *lang;
        bool utf8;
    } environments[] = {
        {unset, unset, unset, false},           {"C", unset, unset, false},
        {"POSIX", unset, "en_US.UTF-8", false}, {unset, unset, "en_US.UTF-8", true},
        {"C.UTF-8", unset, unset, true},        {"C.utf8", "C", "C", true},
        {unset, "C", "en_US.UTF-8", false},     {unset, "de_DE.UTF-8", "C", true},
        {"", "", "de_DE.UTF-8@euro", true},     {unset, unset, "de_DE.ISO-8859-1", false},
        {unset, unset, "en_US", false},
    };
    for (const char* prog : programs) {
        for (const auto& v : environments) {
            const std::string label = std::string(v.lc_all ? v.lc_all : "-") + " " +
                                      (v.lc_ctype ? v.lc_ctype : "-") + " " +
                                      (v.lang ? v.lang : "-");
            SCOPED_TRACE(name_of(prog) + ": " + label);
            options opt;
            opt.args = {e_txt, omega, latin1, "plain"};
            opt.dir = "/";
            opt.env = {{"LC_ALL", v.lc_all}, {"LC_CTYPE", v.lc_ctype}, {"LANG", v.lang}};
            const result r = run(prog, "", opt);
            const std::string p = name_of(prog) + ": ", why = ": No such file or directory\n";
            EXPECT_EQ(r.err, p + (v.utf8 ? raw_e : escaped_e) + why + p +
                                 (v.utf8 ? raw_omega : escaped_omega) + why + p + any_latin1 + why +
                                 p + "plain" + why);
            EXPECT_EQ(r.status, 1);
        }
    }
}

// A file that is also standard output, as a shell's >>, 1<> and < give it:
// reading it would read back what is written until the disk is full.  It is
// refused, as cat refuses it, and the other operands are still done.
TEST(Process, InputFileIsOutputFile) {
    char dir[] = "/tmp/scramble-same-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    const std::string f = "Dear Ada,\nthe parcel left on Tuesday.\n", a = "another text\n";
    const struct {
        const char* name;
        std::string command;  // % for the program
        std::string err;      // % for its name
        int status;
        std::string want;  // what f holds afterwards, from these inputs: f then what is added
        std::vector<std::string> added;
    } cases[] = {
        {"f >> f", "% f >> f", "%: f: input file is output file\n", 1, f, {}},
        {"f 1<> f", "% f 1<> f", "%: f: input file is output file\n", 1, f, {}},
        {"< f >> f", "% < f >> f", "%: -: input file is output file\n", 1, f, {}},
        {"the others are done", "% a f a >> f", "%: f: input file is output file\n", 1, f, {a, a}},
        {"f > g is another file", "% f > g && cat g > f", "", 0, "", {f}},
        {"f > f reads the emptied file", "% f > f", "", 0, "", {}},
    };
    for (const char* prog : programs) {
        const bool scr = std::string(prog) == SCRAMBLE_BIN;
        for (const auto& c : cases) {
            SCOPED_TRACE(name_of(prog) + ": " + c.name);
            // unscramble is given f and a scrambled, so that both read back.
            const std::string fs = scr ? f : scrambled(f), as = scr ? a : scrambled(a);
            write_file(d + "/f", fs);
            write_file(d + "/a", as);
            const std::string cmd = with_name(c.command, command_for(prog));
            // A file size limit stops a run that would fill the disk.
            const std::string full = "cd " + d + " && ulimit -f 2048 && " + cmd + " 2> err";
            const int st = std::system(full.c_str());
            ASSERT_TRUE(WIFEXITED(st));
            EXPECT_EQ(WEXITSTATUS(st), c.status);
            EXPECT_EQ(read_file(d + "/err"), with_name(c.err, name_of(prog)));
            std::string want = c.want.empty() ? "" : fs, joined;
            for (const auto& i : c.added) {
                joined += scr ? i : scrambled(i);
                if (!scr) want += i;
            }
            if (scr) want += scrambled(joined);
            EXPECT_EQ(read_file(d + "/f"), want);
        }
    }
    for (const char* n : {"f", "a", "g", "err"}) unlink((d + "/" + n).c_str());
    rmdir(dir);
}

struct fault_case {
    const char* name;
    options opt;
    size_t input_size;
    int status;       // -1: killed by a signal is fine too
    const char* err;  // the message after "prog: ", or "" for none
};

const std::vector<fault_case> faults = {
    {"/dev/full", {.out = out_mode::dev_full}, 1000, 1, "write error: No space left on device\n"},
    {"closed stdout", {.out = out_mode::closed}, 1000, 1, "write error: Bad file descriptor\n"},
    // Found only when standard output is closed at the end.
    {"closed stdout, nothing to write",
     {.out = out_mode::closed},
     0,
     1,
     "write error: Bad file descriptor\n"},
    {"directory as stdin", {.in = in_mode::directory}, 0, 1, "read error: Is a directory\n"},
    {"closed stdin", {.in = in_mode::closed}, 0, 1, "read error: Bad file descriptor\n"},
    {"reader gone, SIGPIPE ignored",
     {.out = out_mode::early_close, .ignore_sigpipe = true},
     8 << 20,
     1,
     "write error: Broken pipe\n"},
    {"reader gone, SIGPIPE default", {.out = out_mode::early_close}, 8 << 20, -1, ""},
    // A write error stops the program: it does not read on to the end.
    {"/dev/full, endless input",
     {.in = in_mode::dev_zero, .out = out_mode::dev_full},
     0,
     1,
     "write error: No space left on device\n"},
};

TEST(Process, FaultsAreReported) {
    for (const char* prog : programs) {
        for (const auto& f : faults) {
            SCOPED_TRACE(name_of(prog) + ": " + f.name);
            const auto start = std::chrono::steady_clock::now();
            const result r = run(prog, sample_text(f.input_size), f.opt);
            EXPECT_FALSE(r.timed_out);
            EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
            if (f.status == -1) {
                EXPECT_TRUE(r.signal == SIGPIPE || (r.exited && r.status == 0))
                    << r.signal << " " << r.status;
                EXPECT_EQ(r.err, "");
            } else {
                EXPECT_TRUE(r.exited);
                EXPECT_EQ(r.status, f.status);
                EXPECT_EQ(r.err, f.err[0] ? name_of(prog) + ": " + f.err : "");
            }
        }
    }
}

TEST(Process, InputTrickledInSplitsInsideThePrologueAndEscapes) {
    const std::string plain = "Hi!\n\xC0\xFF" + std::string("tail \xC3\x9F and\n\x00 more", 18);
    const std::string s = scrambled(plain);
    // Find an escape pair in the scrambled text to split it.
    const size_t esc = s.find('\xC4', 8);
    ASSERT_NE(esc, std::string::npos);
    options opt;
    opt.in = in_mode::trickle;
    opt.trickle_splits = {1, 3, 7, 9, 10};
    const result r1 = run(SCRAMBLE_BIN, plain, opt);
    EXPECT_EQ(r1.status, 0);
    EXPECT_EQ(r1.out, s);
    opt.trickle_splits = {2, 5, esc, esc + 1, esc + 2, s.size() - 1};
    const result r2 = run(UNSCRAMBLE_BIN, s, opt);
    EXPECT_EQ(r2.status, 0);
    EXPECT_EQ(r2.out, plain);
}

// A read error after some input.  Standard input is this process's own
// memory through /proc/self/mem, positioned at two pages of text that are
// followed by a hole: the first read returns the text, the next fails with
// EIO.  What was read before is written out in full.
TEST(Process, OutputBeforeAReadErrorIsKept) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    auto* mem = static_cast<char*>(
        mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mem, MAP_FAILED);
    ASSERT_EQ(munmap(mem + 2 * page, page), 0);
    const std::string input = sample_text(2 * page);
    std::memcpy(mem, input.data(), input.size());
    for (const char* prog : programs) {
        SCOPED_TRACE(name_of(prog));
        const int fd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(lseek(fd, off_t(reinterpret_cast<uintptr_t>(mem)), SEEK_SET),
                  off_t(reinterpret_cast<uintptr_t>(mem)));
        options opt;
        opt.in = in_mode::fd;
        opt.in_fd = fd;
        const result r = run(prog, "", opt);
        close(fd);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, name_of(prog) + ": read error: Input/output error\n");
        EXPECT_TRUE(
            same(r.out, std::string(prog) == SCRAMBLE_BIN ? scrambled(input) : unscrambled(input)));
    }
    munmap(mem, 2 * page);
}

// The loop that lost data when operands were ignored: each name read from
// the loop's input is a file, and the loop's input is left to the loop.
TEST(Process, ShellLoopOverNames) {
    char dir[] = "/tmp/scramble-loop-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    write_file(d + "/a.txt", "first file\n");
    write_file(d + "/b.txt", "second file\n");
    const std::string cmd = "cd " + d + " && printf 'a.txt\\nb.txt\\n' | while read f; do " +
                            command_for(SCRAMBLE_BIN) + " \"$f\" > \"$f.scr\" || exit 1; done";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(d + "/a.txt.scr"), scrambled("first file\n"));
    EXPECT_EQ(read_file(d + "/b.txt.scr"), scrambled("second file\n"));
    for (const char* f : {"a.txt", "b.txt", "a.txt.scr", "b.txt.scr"})
        unlink((d + "/" + f).c_str());
    rmdir(dir);
}

// Standard output, where it is a pipe of the usual size, is widened to
// hold a whole block's output; a pipe made small, as the kernel makes them
// once a user's allowance for pipe buffers is spent, is left alone.
TEST(Process, OutputPipeIsWidenedOnlyFromTheUsualSize) {
    {
        // Where a user may not have a 1 MiB pipe, or pages are not 4 KiB,
        // the figures below do not hold.
        int p[2];
        ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
        const bool big = fcntl(p[1], F_SETPIPE_SZ, 1 << 20) == 1 << 20;
        close(p[0]);
        close(p[1]);
        if (!big || sysconf(_SC_PAGESIZE) != 4096) GTEST_SKIP() << "pipes cannot be sized here";
    }
    const struct {
        int start, after;
    } cases[] = {{64 << 10, 512 << 10}, {4096, 4096}, {1 << 20, 1 << 20}};
    for (const char* prog : programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(name_of(prog) + " from " + std::to_string(c.start));
            int out[2];
            ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
            ASSERT_EQ(fcntl(out[1], F_SETPIPE_SZ, c.start), c.start);
            const pid_t pid = fork();
            if (pid == 0) {
                dup2(open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
                dup2(out[1], 1);
                exec_program(prog, {const_cast<char*>(prog), nullptr});
                _exit(127);
            }
            close(out[1]);
            int st = 0;
            waitpid(pid, &st, 0);
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
            EXPECT_EQ(fcntl(out[0], F_GETPIPE_SZ), c.after);
            close(out[0]);
        }
    }
}

// A user typing at a terminal sees each line answered while the input is
// still open.
TEST(Process, LineIsAnsweredBeforeEndOfInput) {
    const std::string line1 = "first line of text\n", line2 = "second\n";
    const std::string s = scrambled(line1 + line2);
    for (const char* prog : programs) {
        SCOPED_TRACE(name_of(prog));
        const bool scr = std::string(prog) == SCRAMBLE_BIN;
        const std::string feed1 = scr ? line1 : s.substr(0, line1.size());
        const std::string want1 = scr ? s.substr(0, line1.size()) : line1;
        int in[2], out[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            signal(SIGPIPE, SIG_DFL);
            dup2(in[0], 0);
            dup2(out[1], 1);
            exec_program(prog, {const_cast<char*>(prog), nullptr});
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        write_all(in[1], feed1.data(), feed1.size());
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (got.size() < want1.size() && std::chrono::steady_clock::now() < deadline) {
            pollfd p = {out[0], POLLIN, 0};
            if (poll(&p, 1, 100) == 1) {
                char buf[256];
                const ssize_t n = ::read(out[0], buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, size_t(n));
            }
        }
        EXPECT_EQ(got, want1);
        const std::string feed2 = scr ? line2 : s.substr(line1.size());
        write_all(in[1], feed2.data(), feed2.size());
        close(in[1]);
        got += read_all(out[0]);
        close(out[0]);
        int st = 0;
        waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
        EXPECT_EQ(got, scr ? s : line1 + line2);
    }
}

// --crlf: the plain side as the DOS programs store it, CR LF line ends and
// a ^Z at the end of each file.  A CR LF text then scrambles to the bytes
// that SCRAMBLE.COM writes (the committed DOS-made file), and unscrambles
// with a CR before each LF, as UNSCRAMB.COM writes it.  Without it, the
// bytes pass unchanged, CRs and all.
TEST(Process, CrlfText) {
    const std::string dos_text = support::to_file(read_file(SAMPLES_DIR "/dos-made.txt"));
    const std::string dos_made = read_file(SAMPLES_DIR "/dos-made.scr");
    ASSERT_NE(dos_text.find("\r\n"), std::string::npos);
    char dir[] = "/tmp/scramble-crlf-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    const std::string ended =
        "Dear Ada,\r\nsee you\r\n\x1A"
        "after the end\r\n";
    const std::string lone = "Header: a\rlone CR, then CR LF\r\n";
    const std::string lf = sample_text(300 * 1024);
    const std::string noise = escapes_everywhere(1000) + all_values() + "\x1A\r\n\x1A";
    write_file(d + "/dos.txt", dos_text);
    write_file(d + "/ended.txt", ended);
    write_file(d + "/lone.txt", lone);
    write_file(d + "/dos.scr", dos_made);
    const struct {
        const char* name;
        const char* prog;
        std::vector<std::string> args;
        std::string in;  // standard input
        std::string out;
    } cases[] = {
        {"scramble --crlf of a CR LF text: SCRAMBLE.COM's bytes",
         SCRAMBLE_BIN,
         {"--crlf"},
         dos_text,
         dos_made},
        {"so from a file", SCRAMBLE_BIN, {"--crlf", "dos.txt"}, "", dos_made},
        {"so with the option last", SCRAMBLE_BIN, {"dos.txt", "--cr"}, "", dos_made},
        {"scramble of a CR LF text keeps its CRs", SCRAMBLE_BIN, {}, dos_text, scrambled(dos_text)},
        {"unscramble --crlf: the CR LF text, as UNSCRAMB.COM gives it",
         UNSCRAMBLE_BIN,
         {"--crlf"},
         dos_made,
         dos_text},
        {"unscramble: the LF text",
         UNSCRAMBLE_BIN,
         {},
         dos_made,
         read_file(SAMPLES_DIR "/dos-made.txt")},
        {"a ^Z ends the text", SCRAMBLE_BIN, {"--crlf"}, ended, scrambled("Dear Ada,\nsee you\n")},
        {"a ^Z ends its own file, and the next is read",
         SCRAMBLE_BIN,
         {"--crlf", "ended.txt", "lone.txt", "ended.txt"},
         "",
         scrambled(support::from_file(ended) + support::from_file(lone) +
                   support::from_file(ended))},
        {"every CR is dropped, a lone one too",
         SCRAMBLE_BIN,
         {"--crlf", "-"},
         lone,
         scrambled("Header: alone CR, then CR LF\n")},
        {"an LF text scrambles as without it", SCRAMBLE_BIN, {"--crlf"}, lf, scrambled(lf)},
        {"any bytes unscramble with a CR before each LF",
         UNSCRAMBLE_BIN,
         {"--crlf"},
         noise,
         support::to_file(unscrambled(noise))},
        {"each file a text of its own",
         UNSCRAMBLE_BIN,
         {"--crlf", "dos.scr", "dos.scr"},
         "",
         dos_text + dos_text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options o;
        o.args = c.args;
        o.dir = d;
        const result r = run(c.prog, c.in, o);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(same(r.out, c.out));
    }
    // Through both, a CR LF text comes back as it was.
    options s, u;
    s.args = u.args = {"--crlf"};
    const result back = run(UNSCRAMBLE_BIN, run(SCRAMBLE_BIN, dos_text, s).out, u);
    EXPECT_TRUE(same(back.out, dos_text));
    for (const char* f : {"dos.txt", "ended.txt", "lone.txt", "dos.scr"})
        unlink((d + "/" + f).c_str());
    rmdir(dir);
}

}  // namespace
