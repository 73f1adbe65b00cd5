/*
 * Tests SecretsPlugin against a real gnome-keyring on a private D-Bus session bus, against a bus
 * address where nothing listens, and with malformed arguments. A scenario that needs a bus runs in
 * an EXPECT_EXIT child: with_private_keyring redirects the environment, starts the bus and then
 * the keyring daemon, waits for the first answer, runs a check function and stops both. The check
 * returns an empty text or the first failure, which run_isolated turns into the exit status the
 * parent expects. call_sync bridges the plugin's callbacks to this straight-line style.
 */
#include "host/secrets_plugin.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "support/temp_home.h"

// Handed to posix_spawnp in start, so the daemons inherit the HOME, XDG and bus settings made with
// setenv beforehand.
extern char** environ;

namespace vantorel::host {
namespace {

using vantorel::testing::TempDir;

// Blocks the calling thread until the plugin responds. The promise lives on this stack frame and
// is captured by reference, which works because get() does not return before the responder has set
// it; a call that is never answered would hang here.
PluginResult call_sync(SecretsPlugin& plugin, std::string_view op, const Json& args) {
    std::promise<PluginResult> done;
    auto answer = done.get_future();
    plugin.call(op, args, [&done](PluginResult r) { done.set_value(std::move(r)); });
    return answer.get();
}

// The exit status of the shell's `command -v` tells whether the program can be found; callers pass
// fixed program names.
bool on_path(const char* program) {
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Starts a program in its own process group; stdin from the given text when not empty.
pid_t start(const std::vector<std::string>& argv, const std::string& input = {}) {
    // Both ends stay at -1 and no redirection is set up when there is no input, so the child then
    // keeps the test's own stdin.
    int pipe_fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty()) {
        if (pipe(pipe_fds) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
        // The child must not keep the write end: as long as any copy of it is open, reading stdin
        // to its end would never finish.
        posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // With no group id set, the child leads a new group whose id equals its pid. stop relies on
    // that when it signals the negative pid.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end in a null pointer. The other entries borrow the strings in argv,
    // which outlive the spawn call.
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns an error number directly, zero for success, and looks the program up in
    // PATH.
    if (posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (!input.empty()) {
        close(pipe_fds[0]);
        if (write(pipe_fds[1], input.data(), input.size()) < 0) pid = -1;
        // Closing the last write end is what gives the child its end of input after the text.
        close(pipe_fds[1]);
    }
    return pid;
}

// Signals the whole group, so helpers the program started end too, then reaps the leader. The
// guard matters: a failed start yields -1, which would turn into signalling process 1, and 0 would
// signal the test's own group.
void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The names the bus at `address` would start on demand, joined by blanks.
std::string activatable_names(const std::string& address) {
    // Opens a connection of its own instead of the shared session-bus one, so this probe leaves no
    // process-wide connection behind. Failures come back as text in parentheses, which can never
    // equal the single bus name the caller compares with.
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        std::string text = error->message;
        g_error_free(error);
        return "(no connection: " + text + ")";
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    std::string names;
    if (reply) {
        GVariantIter* iter = nullptr;
        const gchar* name = nullptr;
        // The iterator hands out names borrowed from the reply, so each is copied into the result
        // before the reply is released.
        g_variant_get(reply, "(as)", &iter);
        while (g_variant_iter_next(iter, "&s", &name)) names += (names.empty() ? "" : " ") + std::string(name);
        g_variant_iter_free(iter);
        g_variant_unref(reply);
    } else {
        names = std::string("(no answer: ") + error->message + ")";
        g_error_free(error);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return names;
}

// Runs `check` against a private session bus with gnome-keyring; `unlock` creates an unlocked
// login keyring (the default collection). Returns an empty text on success, else what went wrong.
std::string with_private_keyring(bool unlock, const std::function<std::string(SecretsPlugin&)>& check) {
    // Declared first and therefore destroyed last, after both daemons have been stopped on the
    // normal path.
    TempDir dir;
    auto runtime = dir / "run";
    std::filesystem::create_directories(runtime);
    // create_directories applies the umask, so the mode is set explicitly; a runtime directory is
    // meant to be open to its owner only.
    chmod(runtime.c_str(), 0700);
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("DISPLAY");
    std::string socket = (dir / "bus").string();
    std::string address = "unix:path=" + socket;
    // The environment has to point at the private bus before the first D-Bus use, because GLib
    // picks the session bus address up once and keeps that connection for the process.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    // No service folders: the bus can start nothing by itself. With the system's, a first call
    // made before the daemon below owns its name made the bus start a second, locked keyring.
    auto config = dir / "bus.conf";
    {
        std::FILE* f = std::fopen(config.c_str(), "w");
        if (!f) return "cannot write the bus configuration";
        std::fprintf(f, R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)",
                     address.c_str());
        std::fclose(f);
    }
    // --nofork keeps the bus as a direct child, so the pid returned here is the one to signal and
    // reap.
    pid_t bus = start({"dbus-daemon", "--config-file=" + config.string(), "--nofork"});
    // Polls for the socket for up to 200 × 25 ms, about five seconds; its existence is the sign
    // that the bus is listening.
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) usleep(25'000);
    if (!std::filesystem::exists(socket)) {
        stop(bus);
        return "the private session bus did not start";
    }
    // A bus without service folders still lists its own name, so exactly that one name is
    // expected.
    if (auto names = activatable_names(address); names != "org.freedesktop.DBus") {
        stop(bus);
        return "the private bus can start services: " + names;
    }
    // --unlock reads the login keyring's password from stdin and creates it unlocked.
    pid_t keyring = unlock ? start({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                                   "test-password")
                           : start({"gnome-keyring-daemon", "--foreground", "--components=secrets"});
    std::string failure;
    {
        // The inner block destroys the plugin before the daemons it talks to are stopped.
        SecretsPlugin plugin(std::chrono::seconds(20));
        // Wait until the service answers (the daemon registers its name a moment after start).
        PluginResult first = std::unexpected(std::string("not tried"));
        for (int i = 0; i < 80; ++i) {
            first = call_sync(plugin, "get", {{"key", "access_token"}});
            // Tests for an answer, not for a value: a JSON null for the missing key already counts
            // and ends the wait.
            if (first) break;
            usleep(100'000);
        }
        if (!first) failure = "get never answered: " + first.error();
        else if (!first->is_null()) failure = "a missing secret should read as null";
        else failure = check(plugin);
    }
    // Reverse order of starting, as the keyring daemon is a client of the bus.
    stop(keyring);
    stop(bus);
    return failure;
}

// Walks one unlocked keyring through set, get, overwrite and delete. Later steps build on the
// state left by earlier ones, so the order matters: refresh_token must still hold "r2" when
// access_token has been deleted.
std::string store_read_delete(SecretsPlugin& plugin) {
    std::string failure;
    // Only the first mismatch is kept, since later ones are often just its consequences; the
    // remaining steps still run.
    auto expect = [&failure](bool ok, const std::string& what) {
    if (!ok && failure.empty()) failure = what;
    };
    // Non-ASCII text and a length beyond 2000 bytes show that the value survives storage
    // unchanged.
    const std::string value = "tok-é-\xe2\x9c\x93-" + std::string(2000, 'x');
    auto set = call_sync(plugin, "set", {{"key", "access_token"}, {"value", value}});
    // The message is built even on success, so error() is read only when there is one; reading it
    // from a successful result is undefined.
    expect(set.has_value(), "set failed: " + (set ? std::string() : set.error()));
    auto got = call_sync(plugin, "get", {{"key", "access_token"}});
    expect(got && *got == Json(value), "get after set returned another value");

    call_sync(plugin, "set", {{"key", "refresh_token"}, {"value", "r1"}});
    call_sync(plugin, "set", {{"key", "refresh_token"}, {"value", "r2"}});
    auto overwritten = call_sync(plugin, "get", {{"key", "refresh_token"}});
    expect(overwritten && *overwritten == Json("r2"), "a second set should replace the first");

    auto removed = call_sync(plugin, "delete", {{"key", "access_token"}});
    expect(removed && removed->is_null(), "delete failed");
    auto after = call_sync(plugin, "get", {{"key", "access_token"}});
    expect(after && after->is_null(), "a deleted secret still reads back");
    auto again = call_sync(plugin, "delete", {{"key", "access_token"}});
    expect(again.has_value(), "deleting a missing secret should succeed");
    auto other = call_sync(plugin, "get", {{"key", "refresh_token"}});
    expect(other && *other == Json("r2"), "delete removed another key");

    // Calls queued back to back answer in order.
    std::vector<std::string> order;
    // The responders run on the plugin's worker thread while this function waits, hence the lock
    // around the list.
    std::mutex order_mutex;
    // Only the second call fulfils this promise. With answers in order, the first entry is already
    // in the list by then.
    std::promise<void> last;
    plugin.call("set", {{"key", "access_token"}, {"value", "a"}}, [&](PluginResult) {
        std::lock_guard lock(order_mutex);
        order.push_back("set");
    });
    plugin.call("get", {{"key", "access_token"}}, [&](PluginResult r) {
        std::lock_guard lock(order_mutex);
        order.push_back(r && *r == Json("a") ? "get-a" : "get-other");
        last.set_value();
    });
    last.get_future().wait();
    expect((order == std::vector<std::string>{"set", "get-a"}), "queued calls answered out of order");
    return failure;
}

// Needs a keyring daemon started without --unlock, so that no default collection exists. The exact
// error text is compared, which tells this refusal apart from a timeout or a missing service.
std::string set_without_default_keyring(SecretsPlugin& plugin) {
    auto set = call_sync(plugin, "set", {{"key", "access_token"}, {"value", "v"}});
    if (set) return "set succeeded without a default keyring";
    if (set.error() != "Secret Service unavailable: no default keyring") return "unexpected error: " + set.error();
    return {};
}

// Ends the child without returning to the test framework or running static destructors, so the
// scenario alone decides the exit status. Objects local to the scenario are already destroyed at
// this point.
void run_isolated(const std::function<std::string()>& scenario) {
    std::string failure = scenario();
    if (!failure.empty()) std::fprintf(stderr, "FAILED: %s\n", failure.c_str());
    std::_Exit(failure.empty() ? 0 : 1);
}

// Each scenario runs in a child process of its own: D-Bus connections are process-wide singletons.
class SecretsPluginTest : public ::testing::Test {
protected:
    // In this style the child re-executes the test binary instead of only forking, so it starts
    // without threads or GLib state from the parent. Code ahead of EXPECT_EXIT runs again in the
    // child.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SecretsPluginTest, StoresReadsAndDeletesWithGnomeKeyring) {
    // Skipping keeps machines without these daemons from reporting a failure.
    if (!on_path("dbus-daemon") || !on_path("gnome-keyring-daemon")) GTEST_SKIP() << "no dbus-daemon or gnome-keyring";
    EXPECT_EXIT(run_isolated([] { return with_private_keyring(true, store_read_delete); }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(SecretsPluginTest, WithoutADefaultKeyringASetFailsInsteadOfPrompting) {
    if (!on_path("dbus-daemon") || !on_path("gnome-keyring-daemon")) GTEST_SKIP() << "no dbus-daemon or gnome-keyring";
    EXPECT_EXIT(run_isolated([] { return with_private_keyring(false, set_without_default_keyring); }),
                ::testing::ExitedWithCode(0), "");
}

// Points the bus address at a socket path that does not exist, so it needs no daemon and is never
// skipped.
TEST_F(SecretsPluginTest, FailsEveryOperationWhenNoServiceAnswers) {
    EXPECT_EXIT(
        {
            TempDir dir;
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
            unsetenv("DISPLAY");
            SecretsPlugin plugin(std::chrono::seconds(10));
            bool all_failed = true;
            for (auto [op, args] : std::vector<std::pair<std::string, Json>>{
                     {"get", {{"key", "access_token"}}},
                     {"set", {{"key", "access_token"}, {"value", "v"}}},
                     {"delete", {{"key", "access_token"}}}}) {
                auto r = call_sync(plugin, op, args);
                // rfind with position 0 is a prefix test: the reason after the colon may vary, the
                // category may not.
                if (r || r.error().rfind("Secret Service unavailable: ", 0) != 0) {
                    std::fprintf(stderr, "FAILED: %s did not fail as unavailable\n", op.c_str());
                    all_failed = false;
                }
            }
            std::_Exit(all_failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Runs in the test process itself, with no bus prepared: each of these calls has to be answered
// from its arguments alone. The table covers an unknown operation, absent or wrongly typed
// arguments, and keys of a refused form.
TEST(SecretsPluginArgs, RejectsBadCallsBeforeTouchingTheService) {
    SecretsPlugin plugin;
    struct Case {
        std::string op;
        Json args;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {"list", Json::object({{"key", "a"}}), "Unknown secrets operation: list"},
             {"get", Json::object(), "Missing argument key"},
             {"get", Json::object({{"key", 5}}), "Missing argument key"},
             {"get", Json::array(), "Missing argument key"},
             {"get", Json::object({{"key", "../x"}}), "Invalid secret key: ../x"},
             {"get", Json::object({{"key", ""}}), "Invalid secret key: "},
             {"set", Json::object({{"key", "a"}}), "Missing argument value"},
             {"set", Json::object({{"key", "a"}, {"value", nullptr}}), "Missing argument value"},
         }) {
        auto r = call_sync(plugin, c.op, c.args);
        // Stops at the first accepted call, because the next line may read error() only from a
        // failed result.
        ASSERT_FALSE(r.has_value()) << c.op << " " << c.args.dump();
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(plugin.name(), "secrets");
}

}  // namespace
}  // namespace vantorel::host
