#include <gdk/gdkx.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>
#include <fstream>

#include "host/desktop_session.h"
#include "host/host_app.h"

namespace vantorel::host {
namespace {

void on_show(GtkMenuItem*, gpointer data) { show_main_window(*static_cast<HostApp*>(data)); }
void on_quit(GtkMenuItem*, gpointer data) { exit_application(*static_cast<HostApp*>(data), 0); }

// An old-style system tray: a program owns the screen's tray selection.
bool xembed_tray_present() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    const int screen = gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display));
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display),
                              gdk_x11_get_xatom_by_name_for_display(display, selection.c_str())) != None;
}

struct TrayQuery {
    std::function<void(bool)> done;
};

void on_host_property(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<TrayQuery> query(static_cast<TrayQuery*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    TraySession session;
    // Any answer but "nobody has that name" means a watcher is there, drawn for or not.
    session.watcher = reply || !(g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                                 g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
    session.host_registered = host_registered_from_reply(reply);
    if (error) g_error_free(error);
    if (reply) g_variant_unref(reply);
    session.xembed_tray = xembed_tray_present();
    query->done(tray_icon_shown(session));
}

// Asks the session, without starting anything, whether a tray shows the icon now.
void find_tray(std::function<void(bool)> done) {
    GDBusConnection* bus = session_bus_expected() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
    if (!bus) return done(tray_icon_shown({.xembed_tray = xembed_tray_present()}));
    g_dbus_connection_call(bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, on_host_property,
                           new TrayQuery{std::move(done)});
    g_object_unref(bus);
}

}  // namespace

void close_main_window(HostApp& app) {
    if (app.closing) return;
    app.closing = true;
    // Where a tray shows the icon the window only hides, and the tray's menu shows it again
    // or quits; where none does, closing the window is the way out.
    find_tray([&app](bool shown) {
        app.closing = false;
        if (!shown) {
            std::fprintf(stderr, "the window was closed and no tray shows the icon: quitting\n");
            exit_application(app, 0);
        }
        gtk_widget_hide(app.window);
    });
}

std::expected<void, std::string> setup_tray(HostApp& app) {
    GtkWidget* show = gtk_menu_item_new_with_label("Show Vantorel");
    GtkWidget* quit = gtk_menu_item_new_with_label("Quit");
    GtkWidget* menu = gtk_menu_new();
    if (!show || !quit || !menu) return std::unexpected(std::string("cannot create the tray menu"));
    gtk_widget_set_name(show, "show");
    gtk_widget_set_name(quit, "quit");
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), show);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
    g_signal_connect(show, "activate", G_CALLBACK(on_show), &app);
    g_signal_connect(quit, "activate", G_CALLBACK(on_quit), &app);
    gtk_widget_show_all(menu);

    // The indicator takes its image from a file: a copy of the window icon.
    std::error_code ec;
    const auto icon_dir = app.context.cache_dir / "tray";
    std::filesystem::create_directories(icon_dir, ec);
    {
        std::ofstream out(icon_dir / "vantorel-tray.png", std::ios::binary | std::ios::trunc);
        out.write(app.context.icon.png.data(), static_cast<std::streamsize>(app.context.icon.png.size()));
    }
    AppIndicator* indicator =
        app_indicator_new(app.context.identifier.c_str(), "vantorel-tray", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator) return std::unexpected(std::string("cannot create the tray icon"));
    app_indicator_set_icon_theme_path(indicator, icon_dir.c_str());
    app_indicator_set_icon_full(indicator, "vantorel-tray", app.context.product_name.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    // No left-click event exists here: the secondary activation (middle click) shows the window.
    app_indicator_set_secondary_activate_target(indicator, show);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    app.indicator = indicator;
    app.tray_menu = menu;
    return {};
}

}  // namespace vantorel::host
