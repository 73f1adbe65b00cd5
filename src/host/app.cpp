#include <libayatana-appindicator/app-indicator.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "build_config.h"
#include "host/desktop_session.h"
#include "host/host_app.h"
#include "host/plugins.h"

namespace vantorel::host {
namespace {

struct ContextThread {
    std::optional<AppContext> context;
    std::string error;
};

void* context_thread_entry(void* arg) {
    auto* out = static_cast<ContextThread*>(arg);
    try {
        out->context = context_thread_main();
    } catch (const std::exception& e) {
        out->error = e.what();
    } catch (...) {
        out->error = "unknown error";
    }
    return nullptr;
}

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

// Built on a thread of its own with an 8 MiB stack; the main thread waits for it.
AppContext build_context_on_large_stack() {
    ContextThread result;
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8 * 1024 * 1024) != 0 ||
        pthread_create(&thread, &attr, context_thread_entry, &result) != 0)
        fatal("unable to create thread with 8MiB stack");
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    if (!result.context) fatal("failed to create the generated application context: " + result.error);
    return std::move(*result.context);
}

void on_dispatch_done(gpointer data) { delete static_cast<std::function<void()>*>(data); }

gboolean on_dispatch(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

}  // namespace

void post_to_main(std::function<void()> fn) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, on_dispatch, new std::function<void()>(std::move(fn)),
                               on_dispatch_done);
}

void show_main_window(HostApp& app) {
    if (!app.window) return;
    gtk_widget_show(app.window);
    gtk_window_present(GTK_WINDOW(app.window));
}

void exit_application(HostApp& app, int code) {
    (void)app;
    // Commands still running are abandoned; the web processes end with the UI process.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

namespace {

// The bus answers its own calls at once; a copy that does not answer within this is stopped or
// busy, and no start waits longer on it.
constexpr int kBusTimeoutMs = 3000;

// org.gtk.Application's object path for an application id.
std::string object_path(std::string_view id) {
    std::string path = "/";
    for (char c : id) path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

// Another copy holds the data folder: ask it on the bus to show its window, then end either way.
[[noreturn]] void hand_over_to_running_copy(HostApp& app, const std::string& id) {
    if (!session_bus_expected()) {
        std::fprintf(stderr, "%s already runs on this data folder (%s); without a session bus this start cannot "
                             "bring its window to the front, so it ends here\n",
                     app.context.product_name.c_str(), app.context.data_dir.c_str());
        exit_application(app, 0);
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) {
        GVariantBuilder platform;
        g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
        if (const char* startup = std::getenv("DESKTOP_STARTUP_ID"))
            g_variant_builder_add(&platform, "{sv}", "desktop-startup-id", g_variant_new_string(startup));
        GVariant* reply = g_dbus_connection_call_sync(bus, id.c_str(), object_path(id).c_str(), "org.gtk.Application",
                                                      "Activate", g_variant_new("(a{sv})", &platform), nullptr,
                                                      G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr, nullptr);
        if (reply) {
            g_variant_unref(reply);
            std::printf("already running: showed its window\n");
            exit_application(app, 0);
        }
    }
    std::fprintf(stderr, "%s already runs on this data folder (%s); it did not answer on the session bus (it may "
                         "be stopped or busy), so its window could not be brought to the front\n",
                 app.context.product_name.c_str(), app.context.data_dir.c_str());
    exit_application(app, 0);
}

// Without a session bus the tray's libraries say at every start, each in its own words, that
// they cannot reach it; this start has said so once.
void quiet_missing_bus_warnings() {
    auto drop_bus_warning = +[](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
        if (message && std::strstr(message, "session bus")) return;
        g_log_default_handler(domain, level, message, nullptr);
    };
    for (const char* domain : {"libayatana-appindicator", "LIBDBUSMENU-GLIB"})
        g_log_set_handler(domain, G_LOG_LEVEL_WARNING, drop_bus_warning, nullptr);
}

// This copy holds the data folder: own the name on the session bus so later starts can show its
// window. The name is asked for without queueing, so one held elsewhere costs no wait.
void answer_later_starts(HostApp& app, const std::string& id) {
    if (!session_bus_expected()) {
        std::fprintf(stderr, "[instance] no session bus: a later start on this data folder says that this copy "
                             "runs, and cannot bring its window to the front\n");
        quiet_missing_bus_warnings();
        return;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GVariant* reply = bus ? g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "RequestName",
                                                        g_variant_new("(su)", id.c_str(), 4u /* do not queue */),
                                                        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs,
                                                        nullptr, &error)
                          : nullptr;
    if (!reply) {
        std::fprintf(stderr, "[instance] running without the session bus: %s\n", error ? error->message : "");
        if (error) g_error_free(error);
        return;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer != 1 && answer != 4) {  // neither the primary owner nor already it
        std::fprintf(stderr, "[instance] another process holds %s on the session bus; a later start finds this "
                             "copy by its data folder alone\n", id.c_str());
        return;
    }
    // The name is already ours, so registering finds this copy the primary one and does not wait.
    GApplication* instance = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(instance, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                         show_main_window(*static_cast<HostApp*>(data));
                     }),
                     &app);
    if (!g_application_register(instance, nullptr, &error) || g_application_get_is_remote(instance)) {
        std::fprintf(stderr, "[instance] running without the session bus: %s\n", error ? error->message : "");
        if (error) g_error_free(error);
        g_object_unref(instance);
        return;
    }
    app.instance = instance;
}

}  // namespace

// One running copy per user's data folder: a lock in the folder decides, with or without a
// session bus; the bus, where there is one, lets a later start show the running window.
static void become_the_only_instance(HostApp& app) {
    const std::string id = application_id(app.context.identifier, app.context.data_dir);
    app.instance_lock = platform::InstanceLock::take(app.context.data_dir / "instance.lock");
    switch (app.instance_lock.outcome()) {
        case platform::InstanceLock::Outcome::held_elsewhere:
            hand_over_to_running_copy(app, id);
        case platform::InstanceLock::Outcome::failed:
            std::fprintf(stderr, "[instance] the data folder cannot be locked (%s); other copies are not kept out\n",
                         app.instance_lock.error().message().c_str());
            break;
        case platform::InstanceLock::Outcome::held:
            break;
    }
    answer_later_starts(app, id);
}

void restart_application(HostApp& app) {
    // The new copy must find the bus name and the data folder's lock free, or it would hand over
    // to this copy and end.
    if (app.instance) {
        GVariant* released = g_dbus_connection_call_sync(
            g_application_get_dbus_connection(app.instance), "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", g_application_get_application_id(app.instance)),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (released) g_variant_unref(released);
    }
    app.instance_lock.release();
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        // After an update replaced the executable, the link names the old,
        // unlinked file; the installed program is at the same path.
        constexpr std::string_view deleted = " (deleted)";
        if (std::string_view(self, n).ends_with(deleted)) self[n - deleted.size()] = '\0';
        gchar* argv[] = {self, nullptr};
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
            std::fprintf(stderr, "[restart] %s\n", error->message);
            g_error_free(error);
        }
    }
    exit_application(app, 0);
}

void run() {
    // 1-3. The builder: plug-ins in their order, the command handler and the hooks.
    static HostApp app;
    app.automation = [] {
        const char* v = std::getenv("VANTOREL_AUTOMATION");
        return v && std::string_view(v) == "1";
    }();

    // 4. The application context, on its own thread.
    app.context = build_context_on_large_stack();

    // 5. Build the application.
    if (!gtk_init_check(nullptr, nullptr)) fatal("error while running application: cannot open the display");
    g_set_prgname(app.context.identifier.c_str());
    g_set_application_name(app.context.product_name.c_str());
    become_the_only_instance(app);

    auto permissions = app.context.permissions;
    CommandContext command_context{
        .site_origin = VANTOREL_SITE_URL,
        .save_path_allowed = [permissions](const std::string& p) { return permissions->picked_in_save_dialog(p); },
    };
    app.dispatcher = std::make_unique<Dispatcher>(std::move(command_context));
    app.bridge = std::make_unique<Bridge>(
        *app.dispatcher, *app.context.permissions, post_to_main,
        [](std::uint64_t id, const Json& envelope) {
            if (!app.view || !is_app_page(webkit_web_view_get_uri(app.view) ? webkit_web_view_get_uri(app.view) : ""))
                return;
            std::string js = "window.__VANTOREL__&&window.__VANTOREL__.__deliver(" + std::to_string(id) + "," +
                             to_wire(envelope) + ")";
            webkit_web_view_evaluate_javascript(app.view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        },
        app.context.window.label);
    app.bridge_key = new_bridge_key();
    app.bridge->require_key(app.bridge_key);
    app.bridge->sweep_replies_with([](std::chrono::milliseconds delay, std::function<void()> fn) {
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), on_dispatch,
                           new std::function<void()>(std::move(fn)), on_dispatch_done);
    });

    HostServices services;
    services.plugin.channel = [](const Json& arg) { return app.bridge->channel(arg); };
    services.plugin.exit = [](int code) { exit_application(app, code); };
    services.permissions = app.context.permissions.get();
    services.main_window = [] { return app.window ? GTK_WINDOW(app.window) : nullptr; };
    services.restart = [] { restart_application(app); };
    services.plugin_settings = app.context.plugin_settings;
    for (auto& plugin : create_plugins(services)) app.bridge->add_plugin(std::move(plugin));

    // 6. Once the loop runs: the window "main", then the setup hook.
    // The tray waits for the entry page's first load, so it does not hold up the
    // main loop while the page is being put on screen; under automation the test
    // session navigates itself and the tray comes at once.
    post_to_main([] {
        if (auto made = create_main_window(app); !made) fatal("error while setting up the application: " + made.error());
        static void (*add_tray)() = [] {
            if (auto tray = setup_tray(app); !tray) fatal("error while setting up the application: " + tray.error());
        };
        if (app.automation) return add_tray();
        static gulong handler = 0;
        auto on_load = +[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
            if (event != WEBKIT_LOAD_FINISHED) return;
            g_signal_handler_disconnect(view, handler);
            add_tray();
        };
        handler = g_signal_connect(app.view, "load-changed", G_CALLBACK(on_load), nullptr);
    });
    gtk_main();
    exit_application(app, 0);
}

}  // namespace vantorel::host
