/*
 * Checks the session helpers against real folders, a real socket file and GVariants written as
 * text, with no bus or display running. The name tests compare results for several spellings of
 * one folder and pass odd identifiers to GLib's own validity check. The bus and tray tests run
 * tables of cases through the deciding functions, each row naming or printing its inputs when it
 * fails. Tests that touch the disk work below a temp folder of their own and remove it at the end.
 */
#include "host/desktop_session.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <string>

namespace vantorel::host {
namespace {

namespace fs = std::filesystem;

TEST(ApplicationIdTest, SameDataMeetsOtherDataStaysApart) {
    // The process id in the folder name keeps test processes running side by side out of each
    // other's files.
    const fs::path base = fs::temp_directory_path() / ("vantorel-appid-" + std::to_string(::getpid()));
    fs::create_directories(base / "a" / "com.vantorel.desktop");
    fs::create_directories(base / "b" / "com.vantorel.desktop");
    // Lets base/link/... and base/a/... name one folder, which only resolving the link can show;
    // tidying the text would not be enough.
    fs::create_directory_symlink(base / "a", base / "link");
    const auto a = application_id("com.vantorel.desktop", base / "a" / "com.vantorel.desktop");

    EXPECT_TRUE(g_application_id_is_valid(a.c_str())) << a;
    // The final dot shows that the identifier came through whole and that a further element, the
    // digest, follows it.
    EXPECT_TRUE(a.starts_with("com.vantorel.desktop.")) << a;
    // Another spelling of the same folder: one instance.
    EXPECT_EQ(application_id("com.vantorel.desktop", base / "a" / "com.vantorel.desktop" / ""), a);
    // The folder b has to exist here, since the path is resolved through it before ".." steps
    // back.
    EXPECT_EQ(application_id("com.vantorel.desktop", base / "b" / ".." / "a" / "com.vantorel.desktop"), a);
    EXPECT_EQ(application_id("com.vantorel.desktop", base / "link" / "com.vantorel.desktop"), a);
    // Another home on the same bus: another instance.
    EXPECT_NE(application_id("com.vantorel.desktop", base / "b" / "com.vantorel.desktop"), a);
    // A folder not made yet still names one instance.
    EXPECT_EQ(application_id("com.vantorel.desktop", base / "new" / "x"),
              application_id("com.vantorel.desktop", base / "new" / "x"));
    fs::remove_all(base);
}

TEST(ApplicationIdTest, AnyIdentifierGivesAValidName) {
    // Among the results, before the digest is added: ".lead" gives "lead", "x y.z!" gives
    // "x_y.z_", and the empty one falls back to "app". A letter outside ASCII is replaced byte by
    // byte, so one letter can give two underscores.
    for (const char* identifier : {"com.vantorel.desktop", "com.example.1app", "a..b", ".lead", "x y.z!", "", "one",
                                   "ünï.code"}) {
        const auto id = application_id(identifier, "/home/u/.local/share/x");
        EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << identifier << " -> " << id;
    }
    // The cut to 200 characters drops ".b" and leaves only the letters, so the whole name has 222
    // characters.
    const auto long_id = application_id(std::string(400, 'a') + ".b", "/data");
    EXPECT_TRUE(g_application_id_is_valid(long_id.c_str())) << long_id;
}

TEST(SessionBusTest, ABusIsExpectedOnlyWhereOneCanBeReached) {
    const fs::path base = fs::temp_directory_path() / ("vantorel-bus-" + std::to_string(::getpid()));
    fs::create_directories(base / "with-bus");
    fs::create_directories(base / "with-file");
    fs::create_directories(base / "empty");
    // The per-user bus is a socket named "bus" in the runtime folder; a plain file of that name is none.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (base / "with-bus" / "bus").string();
    // The structure starts zeroed and the copy stops one byte short of the field, so the path
    // stays terminated.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    { std::ofstream(base / "with-file" / "bus") << "x"; }

    // An empty runtime_dir stands for an unset variable and is passed on as a null pointer. It is
    // a std::string because the rows build their paths from temporaries, which a plain pointer
    // would outlive.
    struct Case {
        const char* what;
        const char* address;
        std::string runtime_dir;
        bool dbus_launch;
        bool expected;
    };
    const Case cases[] = {
        {"an address the session gives", "unix:path=/run/user/1000/bus", "", false, true},
        {"a broken address, which GLib tries alone", "unix:path=/nonexistent", (base / "empty").string(), false, true},
        {"the per-user socket", nullptr, (base / "with-bus").string(), false, true},
        {"a file that is no socket", nullptr, (base / "with-file").string(), false, false},
        {"an empty runtime folder (xvfb-run over ssh)", nullptr, (base / "empty").string(), false, false},
        {"no runtime folder at all", nullptr, "", false, false},
        {"dbus-launch to start one", nullptr, (base / "empty").string(), true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(session_bus_expected(c.address, c.runtime_dir.empty() ? nullptr : c.runtime_dir.c_str(), c.dbus_launch),
                  c.expected)
            << c.what;
    ::close(listener);
    fs::remove_all(base);
}

TEST(TrayTest, TheIconShowsWhereTheIndicatorCanBeDrawn) {
    struct Case {
        TraySession session;
        bool shown;
    };
    // The fourth row guards the rule that a watcher decides alone: its missing host gives false
    // although an old-style tray is there. A plain "or" of the flags would pass the other rows and
    // fail this one.
    const Case cases[] = {
        {{.watcher = false, .host_registered = false, .xembed_tray = false}, false},  // a bare X server, GNOME as installed
        {{.watcher = true, .host_registered = true, .xembed_tray = false}, true},    // a panel with a StatusNotifier host
        {{.watcher = true, .host_registered = false, .xembed_tray = false}, false},  // a watcher nobody draws for
        {{.watcher = true, .host_registered = false, .xembed_tray = true}, false},   // the indicator does not fall back then
        {{.watcher = false, .host_registered = false, .xembed_tray = true}, true},   // an old-style tray only
    };
    for (const auto& c : cases)
        EXPECT_EQ(tray_icon_shown(c.session), c.shown)
            << c.session.watcher << c.session.host_registered << c.session.xembed_tray;
}

TEST(TrayTest, ReadsTheHostFlagFromThePropertyReply) {
    struct Case {
        const char* reply;  // GVariant text; nullptr for no reply
        bool registered;
    };
    // "(<true>,)" is a tuple holding a variant, the shape of a property reply. "(true,)" holds a
    // bare boolean and fails on the outer type, while "(<1>,)" and "(<'yes'>,)" pass that and fail
    // on the type inside.
    const Case cases[] = {
        {"(<true>,)", true}, {"(<false>,)", false}, {"(<'yes'>,)", false},
        {"(<1>,)", false},   {"(true,)", false},     {nullptr, false},
    };
    for (const auto& c : cases) {
        GVariant* reply = c.reply ? g_variant_ref_sink(g_variant_parse(nullptr, c.reply, nullptr, nullptr, nullptr)) : nullptr;
        if (c.reply) ASSERT_NE(reply, nullptr) << c.reply;
        EXPECT_EQ(host_registered_from_reply(reply), c.registered) << (c.reply ? c.reply : "none");
        if (reply) g_variant_unref(reply);
    }
}

}  // namespace
}  // namespace vantorel::host
