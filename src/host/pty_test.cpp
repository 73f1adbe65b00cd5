/*
 * Runs a PtyManager against real child processes, then checks Utf8Carry on bare byte strings and
 * the JSON plugin on top of the manager. The manager answers reads and exit codes through
 * callbacks; await() turns these into blocking calls with a time limit, and read_once, read_all
 * and exit_of build on it. The usual path is to spawn a program, read until an error that mentions
 * EOF, then ask for the exit code. Expected lines end in \r\n because the terminal translates the
 * program's newlines.
 */
#include "host/pty.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/pty_plugin.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;
using vantorel::Json;
using vantorel::host::PtyManager;
using vantorel::host::PtySpawnRequest;
using vantorel::host::Utf8Carry;

namespace {

// Limits one wait, not a whole test: each read or exit code gets a fresh 20 s. An answer that does
// not come then fails the test instead of hanging it.
constexpr auto kWait = 20s;

// The callback shares ownership of the promise, so an answer that arrives after the timeout still
// has a live promise to set. It may run only once, since a second set_value throws. A nullopt
// means that no answer came, which is distinct from an error carried inside T.
template <typename T>
std::optional<T> await(std::function<void(std::function<void(T)>)> start) {
    auto p = std::make_shared<std::promise<T>>();
    auto f = p->get_future();
    start([p](T v) { p->set_value(std::move(v)); });
    if (f.wait_for(kWait) != std::future_status::ready) return std::nullopt;
    return f.get();
}

// At most one of eof and error is set. Both stay unset when read_all stopped because it saw its
// marker.
struct Output {
    std::string text;
    bool eof = false;
    std::string error;
};

using TextResult = std::expected<std::string, std::string>;
using ExitResult = std::expected<int, std::string>;

TextResult read_once(PtyManager& m, pid_t pid) {
    auto r = await<TextResult>([&](auto cb) { m.read(pid, cb); });
    if (!r) return std::unexpected(std::string("timed out"));
    return *r;
}

// Reads until the end of output (or `until` shows up in it).
Output read_all(PtyManager& m, pid_t pid, std::string_view until = {}) {
    Output out;
    for (;;) {
        auto r = read_once(m, pid);
        if (!r) {
            // EOF is reported as an error text but is the normal end of output. Other errors, the
            // timeout among them, land in `error`, and the text gathered so far is returned either
            // way.
            if (r.error().find("EOF") != std::string::npos) out.eof = true;
            else out.error = r.error();
            return out;
        }
        out.text += *r;
        // The search covers all the text so far, not just the last piece, so a marker split
        // between two reads is still found. Text that came after the marker in the same piece
        // stays in the result.
        if (!until.empty() && out.text.find(until) != std::string::npos) return out;
    }
}

ExitResult exit_of(PtyManager& m, pid_t pid) {
    auto r = await<ExitResult>([&](auto cb) { m.exit_status(pid, cb); });
    if (!r) return std::unexpected(std::string("timed out"));
    return *r;
}

pid_t spawn_ok(PtyManager& m, PtySpawnRequest req) {
    auto pid = m.spawn(req);
    // The message is evaluated only when the check fails, so error() is not read from a successful
    // spawn. After a failure the test goes on with -1 as the pid.
    EXPECT_TRUE(pid.has_value()) << pid.error();
    return pid.value_or(-1);
}

PtySpawnRequest sh(std::string script) { return {.file = "sh", .args = {"-c", std::move(script)}}; }

}  // namespace

TEST(PtyTest, EchoesOutputThenEndsWithEofAndExitCode) {
    PtyManager m;
    pid_t pid = spawn_ok(m, {.file = "echo", .args = {"hello", "two words"}});
    Output out = read_all(m, pid);
    EXPECT_EQ(out.text, "hello two words\r\n");
    EXPECT_TRUE(out.eof) << out.error;
    EXPECT_EQ(exit_of(m, pid), 0);
    // Reading past the end keeps answering EOF.
    auto again = read_once(m, pid);
    ASSERT_FALSE(again.has_value());
    EXPECT_NE(again.error().find("EOF"), std::string::npos);
}

TEST(PtyTest, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    PtyManager m;
    // A shell would expand these; exec passes them as they are.
    pid_t pid = spawn_ok(m, {.file = "printf", .args = {"[%s][%s]", "$HOME", "a;b *"}});
    // The format has no newline, so no \r\n is expected at the end.
    EXPECT_EQ(read_all(m, pid).text, "[$HOME][a;b *]");
    EXPECT_EQ(exit_of(m, pid), 0);
}

TEST(PtyTest, ReportsExitCodes) {
    struct Case {
        std::string script;
        int code;
    };
    // In the last case $$ is the shell's own pid, so the shell dies of SIGTERM (15) instead of
    // exiting, and the expected code is 128 + 15 = 143.
    for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"exit 255", 255},
                          Case{"kill -TERM $$", 128 + SIGTERM}}) {
        PtyManager m;
        pid_t pid = spawn_ok(m, sh(c.script));
        EXPECT_TRUE(read_all(m, pid).eof) << c.script;
        EXPECT_EQ(exit_of(m, pid), c.code) << c.script;
    }
}

TEST(PtyTest, ExitCodeComesOnlyAfterAllOutputWasRead) {
    PtyManager m;
    // The zero bytes become x, one byte each and without newlines, so the terminal adds nothing
    // and 300000 bytes written are 300000 bytes read.
    pid_t pid = spawn_ok(m, sh("head -c 300000 /dev/zero | tr '\\0' x; exit 7"));
    auto read_at_exit = std::make_shared<std::promise<std::size_t>>();
    auto read_so_far = std::make_shared<std::atomic<std::size_t>>(0);
    // The exit code is asked for before the first read, and the callback notes how much output had
    // been handed out by then. A code delivered too early would record less than 300000.
    m.exit_status(pid, [read_at_exit, read_so_far](ExitResult r) {
        EXPECT_EQ(r, 7);
        read_at_exit->set_value(read_so_far->load());
    });
    std::size_t total = 0;
    for (;;) {
        // Counted where the answer is handed out, as the page would receive it.
        auto r = await<TextResult>([&](auto cb) {
            m.read(pid, [cb, read_so_far](TextResult t) {
                // Added before cb() wakes the test, so the count already includes a piece when the
                // test learns of it. It is atomic because the exit callback reads it too, possibly
                // on another thread.
                if (t) *read_so_far += t->size();
                cb(std::move(t));
            });
        });
        // An empty r is a timeout and an empty *r is EOF or another error. Both end the loop, and
        // the total below shows whether the output was complete.
        if (!r || !*r) break;
        total += (*r)->size();
    }
    auto f = read_at_exit->get_future();
    ASSERT_EQ(f.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(total, 300000u);
    EXPECT_EQ(f.get(), 300000u);
}

TEST(PtyTest, LargeOutputArrivesWhole) {
    PtyManager m;
    // Each line has its own number, so a lost, repeated or swapped piece shows up in the
    // comparison and not just a wrong length.
    pid_t pid = spawn_ok(m, sh("i=0; while [ $i -lt 20000 ]; do echo \"line $i\"; i=$((i+1)); done"));
    Output out = read_all(m, pid);
    ASSERT_TRUE(out.eof) << out.error;
    std::string expected;
    for (int i = 0; i < 20000; ++i) expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(out.text, expected);
    EXPECT_EQ(exit_of(m, pid), 0);
}

TEST(PtyTest, StdinRoundTripAndEndOfInput) {
    PtyManager m;
    pid_t pid = spawn_ok(m, {.file = "cat"});
    ASSERT_TRUE(m.write(pid, "ping\n").has_value());
    // The terminal echoes the typed line, then cat writes it back.
    Output out = read_all(m, pid, "ping\r\nping\r\n");
    // The whole text can be compared although read_all may return more than its marker, because
    // cat writes nothing further until it gets more input.
    EXPECT_EQ(out.text, "ping\r\nping\r\n");
    ASSERT_TRUE(m.write(pid, "\x04").has_value());  // Ctrl-D at the start of a line ends cat's input
    EXPECT_TRUE(read_all(m, pid).eof);
    EXPECT_EQ(exit_of(m, pid), 0);
}

TEST(PtyTest, ResizeChangesTheTerminalSize) {
    PtyManager m;
    // `read x` holds the shell back until the newline below is written, so stty runs after the
    // resize and cannot report the starting 90 by 20.
    pid_t pid = spawn_ok(m, {.file = "sh", .args = {"-c", "read x; stty size"}, .cols = 90, .rows = 20});
    ASSERT_TRUE(m.resize(pid, 132, 43).has_value());
    ASSERT_TRUE(m.write(pid, "\n").has_value());
    // stty prints rows before columns, while resize() takes columns first: 132 columns and 43 rows
    // read "43 132".
    EXPECT_NE(read_all(m, pid).text.find("43 132"), std::string::npos);
    EXPECT_FALSE(m.resize(pid, 0, 10).has_value());
}

TEST(PtyTest, SpawnsWithDefaultSizeWhenNoneGiven) {
    PtyManager m;
    pid_t pid = spawn_ok(m, {.file = "stty", .args = {"size"}});
    // Rows come first here too, so the default is 80 columns by 24 rows.
    EXPECT_EQ(read_all(m, pid).text, "24 80\r\n");
}

TEST(PtyTest, WorkingFolderAndEnvironment) {
    vantorel::testing::TempHome home;
    vantorel::testing::TempDir work;
    vantorel::testing::ScopedEnv app_var("VANTOREL_PTY_APP_VAR", "from-app");
    struct Case {
        std::optional<std::string> cwd;
        std::string expected_dir;
    };
    // A folder that exists is used as given. One that is missing and one that was not named both
    // lead to the home folder, and the spawn still succeeds.
    for (const Case& c : {Case{work.path().string(), work.path().string()},
                          Case{(work / "missing").string(), home.path().string()},
                          Case{std::nullopt, home.path().string()}}) {
        PtyManager m;
        pid_t pid = spawn_ok(m, {.file = "sh",
                                 .args = {"-c", "pwd; echo \"$VANTOREL_PTY_APP_VAR $EXTRA\""},
                                 .cwd = c.cwd,
                                 .env = {{"EXTRA", "added value"}}});
        // Seeing both variables shows that the request's entries are added to the app's
        // environment and do not replace it.
        EXPECT_EQ(read_all(m, pid).text, c.expected_dir + "\r\nfrom-app added value\r\n");
    }
}

// The launcher carries each argument through the environment and the user's login
// shell; fish with no locale named passed "ünï" on as "Ã¼nÃ¯". A locale that is named,
// by the app's environment or by the caller's entries, reaches the program as it is.
TEST(PtyTest, AUtf8CharacterLocaleOnlyWhereNoneIsNamed) {
    using vantorel::testing::ScopedEnv;
    vantorel::testing::TempHome home;  // fish keeps its own files there
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt), data("XDG_DATA_HOME", std::nullopt);
    // Three programs run in turn: the outer sh puts the argument in ARG, fish inherits it, and the
    // inner sh prints it with the three locale variables. fish must be installed for this.
    // ${LC_ALL-} prints nothing for an unset variable, so unset and empty look alike in the
    // output.
    const std::string launch =
        R"(export ARG="$1"; exec fish --no-config -c 'exec /bin/sh -c "printf \"<%s> %s|%s|%s\" \"\$ARG\" \"\${LC_ALL-}\" \"\${LC_CTYPE-}\" \"\${LANG-}\""')";
    // The UTF-8 bytes of "ünï": two bytes each for the accented letters, one for the n.
    const std::string arg = "\xC3\xBCn\xC3\xAF";
    // The first three values are set in the app's environment, while `entries` goes into the
    // request. The rows expect C.UTF-8 to be added as LC_CTYPE, seen as "|C.UTF-8|", only when
    // neither place names a locale; an empty string counts as naming none. A single LC_ALL=C in
    // the entries is enough to stop it, giving "C||".
    struct Case {
        const char* label;
        std::optional<std::string> lc_all, lc_ctype, lang;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string locale_seen;  // LC_ALL|LC_CTYPE|LANG as the program gets them
        bool utf8;                // the argument crosses fish whole
    } cases[] = {
        {"none named", {}, {}, {}, {}, "|C.UTF-8|", true},
        {"all empty", "", "", "", {}, "|C.UTF-8|", true},
        {"the user's own, kept", {}, {}, "C.UTF-8", {}, "||C.UTF-8", true},
        {"C as the language, kept", {}, {}, "C", {}, "||C", false},
        {"POSIX over a UTF-8 language, kept", "POSIX", {}, "C.UTF-8", {}, "POSIX||C.UTF-8", false},
        {"C characters in a UTF-8 language, kept", {}, "C", "C.UTF-8", {}, "|C|C.UTF-8", false},
        {"C from the caller's entries, kept", {}, {}, {}, {{"LC_ALL", "C"}}, "C||", false},
        {"a UTF-8 one from the caller's entries", {}, {}, "C", {{"LC_CTYPE", "C.UTF-8"}}, "|C.UTF-8|C", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // These must be in place before the spawn, since the child's environment is built from the
        // app's.
        ScopedEnv all("LC_ALL", c.lc_all), ctype("LC_CTYPE", c.lc_ctype), lang("LANG", c.lang);
        PtyManager m;
        pid_t pid = spawn_ok(m, {.file = "sh", .args = {"-c", launch, "launch", arg}, .env = c.entries});
        const std::string seen = read_all(m, pid).text;
        EXPECT_TRUE(seen.ends_with("> " + c.locale_seen)) << seen;
        // Where the locale is not UTF-8 what fish makes of the argument is left open, and only the
        // locale part at the end is checked.
        if (c.utf8) {
            EXPECT_EQ(seen, "<" + arg + "> " + c.locale_seen);
        }
    }
}

TEST(PtyTest, SpawnFailuresAreReported) {
    PtyManager m;
    vantorel::testing::TempDir dir;
    vantorel::testing::write_file(dir / "not-executable", "#!/bin/sh\n");
    // A name that is not on the path, a file that cannot be executed, a missing path and an empty
    // name. Each has to fail in spawn() itself, not show up later as the exit code of a started
    // child.
    for (const std::string& file : {std::string("vantorel-no-such-program"), (dir / "not-executable").string(),
                                    (dir / "missing").string(), std::string()}) {
        auto pid = m.spawn({.file = file});
        EXPECT_FALSE(pid.has_value()) << file;
    }
    // An environment entry is passed as NAME=value, so this one would become "A=B=x" and be read
    // as A with the value "B=x".
    auto bad_env = m.spawn({.file = "true", .env = {{"A=B", "x"}}});
    EXPECT_FALSE(bad_env.has_value());
}

// What exec would refuse with a bare "Argument list too long" is refused before the start,
// naming what is too large; up to the limit an argument arrives whole.
TEST(PtyTest, ArgumentsOverTheSystemLimitAreRefusedWithAClearError) {
    PtyManager m;
    // Linux allows 32 pages for one argument string with its ending NUL. With 4096-byte pages that
    // is 131072 bytes, which leaves 131071 for the text.
    const std::size_t one_max = 32 * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) - 1;  // without the NUL
    const std::string longest(one_max, 'x');
    // The shell prints the length of its first parameter instead of the text, so the output stays
    // short. The "sh" before it fills $0.
    pid_t pid = spawn_ok(m, {.file = "sh", .args = {"-c", "printf '%s' \"${#1}\"", "sh", longest}});
    EXPECT_EQ(read_all(m, pid).text, std::to_string(one_max));
    EXPECT_EQ(exit_of(m, pid), 0);

    struct Case {
        const char* name;
        PtySpawnRequest request;
        std::string expected;
    };
    // One byte over the limit. In the environment the name and the equals sign count as well:
    // "BIG=" adds 4, hence one_max + 5 in the expected text.
    const std::string over(one_max + 1, 'x');
    // Arguments are numbered from 1, so `over` is argument 2. In the last case each argument is
    // 122880 bytes, which is under the single limit for 4096-byte pages, but 60 of them come to
    // 7372800 bytes and exceed the total.
    const Case cases[] = {
        {"one argument", {.file = "true", .args = {"a", over}},
         fmt::format("Failed to spawn true: argument 2 is {} bytes, more than the {} bytes the system allows in one "
                     "argument", one_max + 1, one_max)},
        {"one environment variable", {.file = "true", .env = {{"BIG", over}}},
         fmt::format("Failed to spawn true: the environment variable BIG is {} bytes, more than the {} bytes the "
                     "system allows in one", one_max + 5, one_max)},
        {"all together", {.file = "true", .args = std::vector<std::string>(60, std::string(120 * 1024, 'y'))},
         "Failed to spawn true: its arguments and environment come to "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto refused = m.spawn(c.request);
        ASSERT_FALSE(refused.has_value());
        // Only the beginning is compared, since the last case leaves out the byte counts that
        // follow.
        EXPECT_TRUE(refused.error().starts_with(c.expected)) << refused.error();
        EXPECT_NE(refused.error().find("the system allows"), std::string::npos) << refused.error();
    }
}

TEST(PtyTest, UnknownPidIsAnError) {
    PtyManager m;
    // This manager has started nothing, so the number is unknown to it whether or not the system
    // has such a process.
    EXPECT_FALSE(m.write(999999, "x").has_value());
    EXPECT_FALSE(m.kill(999999).has_value());
    EXPECT_FALSE(read_once(m, 999999).has_value());
    EXPECT_FALSE(exit_of(m, 999999).has_value());
}

TEST(PtyTest, KillEndsTheProcessGroup) {
    PtyManager m;
    // The shell's child is in the same process group and dies with it.
    pid_t pid = spawn_ok(m, sh("sleep 60 & echo started; wait"));
    // The shell echoes only after it has started the sleep, so waiting for the word makes sure
    // both processes exist when the kill is sent.
    EXPECT_NE(read_all(m, pid, "started").text.find("started"), std::string::npos);
    ASSERT_TRUE(m.kill(pid).has_value());
    EXPECT_TRUE(read_all(m, pid).eof);
    // SIGKILL is 9, so the expected code is 137.
    EXPECT_EQ(exit_of(m, pid), 128 + SIGKILL);
    EXPECT_TRUE(m.kill(pid).has_value()) << "killing an ended process is harmless";
}

TEST(PtyTest, GrandchildHoldingTheTerminalDoesNotHang) {
    PtyManager m;
    // The sleep can hold the terminal open for 60 s, longer than the 20 s each wait allows, so EOF
    // has to come from the bounds on draining and not from the terminal closing.
    m.set_drain_bounds(100, 1000);
    // The background sleep ignores the hang-up and keeps the terminal open
    // after the shell exits.
    pid_t pid = spawn_ok(m, sh("trap '' HUP; sleep 60 & echo \"bg $!\"; echo done; exit 4"));
    Output out = read_all(m, pid);
    EXPECT_TRUE(out.eof) << out.error;
    EXPECT_NE(out.text.find("done"), std::string::npos);
    EXPECT_EQ(exit_of(m, pid), 4);
    // Finds the sleep's pid in the output to end it at the close of the test. Adding 3 skips "bg
    // ", and stoi stops at the \r after the digits. The sleep ignores only the hang-up, so SIGKILL
    // still works.
    auto at = out.text.find("bg ");
    ASSERT_NE(at, std::string::npos);
    ::kill(std::stoi(out.text.substr(at + 3)), SIGKILL);
}

TEST(PtyTest, MultiByteCharacterSplitAcrossWritesIsNotMangled) {
    PtyManager m;
    // The euro sign's three bytes arrive in two separate writes.
    pid_t pid = spawn_ok(m, sh("printf '\\342'; sleep 0.3; printf '\\202\\254 ok'"));
    Output out = read_all(m, pid);
    // Octal 342, 202 and 254 are the bytes E2, 82 and AC. Decoding each piece by itself would give
    // replacement characters instead of the euro sign.
    EXPECT_EQ(out.text, "\u20ac ok");
}

TEST(Utf8CarryTest, CarriesSplitSequencesAndReplacesInvalidBytes) {
    struct Case {
        std::vector<std::string> pieces;
        std::string expected;
    };
    const std::string euro = "\xE2\x82\xAC", emoji = "\xF0\x9F\x98\x80", fffd = "\xEF\xBF\xBD";
    // The number of replacement characters matters. E2 82 is a valid beginning, so when "a"
    // follows, the two bytes become one U+FFFD. In ED A0 80 the A0 may not follow ED, so no byte
    // belongs to a valid beginning and each gets its own, three in all; C0 AF gives two for the
    // same reason.
    for (const Case& c : {
             Case{{"a", "b"}, "ab"},
             Case{{"\xE2", "\x82", "\xAC"}, euro},
             Case{{"x\xF0\x9F", "\x98\x80y"}, "x" + emoji + "y"},
             Case{{"\xFF", "a"}, fffd + "a"},
             Case{{"\xE2\x82", "a"}, fffd + "a"},        // broken sequence
             Case{{"\xED\xA0\x80"}, fffd + fffd + fffd},  // surrogate
             Case{{"\xC0\xAF"}, fffd + fffd},            // overlong
             Case{{"ok\xE2\x82"}, "ok" + fffd},          // cut at the very end
         }) {
        // A new one for each case, because it holds unfinished bytes from one feed() to the next.
        Utf8Carry d;
        std::string got;
        for (const auto& p : c.pieces) got += d.feed(p);
        // Flushes what is still held: after "ok" E2 82 the last two bytes come out here as one
        // U+FFFD.
        got += d.finish();
        EXPECT_EQ(got, c.expected);
    }
}

TEST(PtyPluginTest, OperationsOverJson) {
    vantorel::host::PtyPlugin plugin;
    // Makes the callback interface look like a plain function. A timeout is folded into the same
    // result type as an error, so the checks below handle one type.
    auto call = [&](std::string_view op, Json args) {
        auto r = await<vantorel::host::PluginResult>([&](auto cb) { plugin.call(op, args, cb); });
        return r.value_or(std::unexpected(std::string("timed out")));
    };
    // The plugin does not read termName, encoding or handleFlowControl, so these must not make it
    // fail. The null cwd counts as not given.
    auto pid = call("spawn", Json{{"file", "cat"},
                                  {"args", Json::array()},
                                  {"termName", "Terminal"},
                                  {"cols", 80},
                                  {"rows", 24},
                                  {"cwd", nullptr},
                                  {"env", Json::object()},
                                  {"encoding", nullptr},
                                  {"handleFlowControl", nullptr}});
    ASSERT_TRUE(pid.has_value()) << pid.error();
    ASSERT_TRUE(pid->is_number_integer());
    EXPECT_EQ(call("resize", {{"pid", *pid}, {"cols", 100}, {"rows", 30}}), Json(nullptr));
    // Ctrl-D on an empty line ends cat's input, which is what lets the read loop below reach EOF
    // and the exit code be 0.
    EXPECT_EQ(call("write", {{"pid", *pid}, {"data", "\x04"}}), Json(nullptr));
    std::string out;
    for (;;) {
        auto r = call("read", {{"pid", *pid}});
        if (!r) {
            EXPECT_NE(r.error().find("EOF"), std::string::npos) << r.error();
            break;
        }
        out += r->get<std::string>();
    }
    EXPECT_EQ(call("exitstatus", {{"pid", *pid}}), Json(0));

    // Each of these is refused before the manager is called: no file, a number among the
    // arguments, a number as an environment value, a pid given as text, a negative width and an
    // unknown operation. For that reason the pid of 1 does no harm.
    for (auto [op, args] : std::vector<std::pair<std::string, Json>>{
             {"spawn", Json::object()},
             {"spawn", {{"file", "true"}, {"args", Json::array({1})}}},
             {"spawn", {{"file", "true"}, {"env", {{"A", 1}}}}},
             {"read", {{"pid", "12"}}},
             {"resize", {{"pid", 1}, {"cols", -1}, {"rows", 2}}},
             {"frobnicate", {{"pid", 1}}},
         }) {
        EXPECT_FALSE(call(op, args).has_value()) << op << " " << args.dump();
    }
    // A single text for `args` is one argument.
    auto single = call("spawn", {{"file", "echo"}, {"args", "one arg"}});
    ASSERT_TRUE(single.has_value());
    std::string text;
    for (;;) {
        auto r = call("read", {{"pid", *single}});
        if (!r) break;
        text += r->get<std::string>();
    }
    EXPECT_EQ(text, "one arg\r\n");
}
