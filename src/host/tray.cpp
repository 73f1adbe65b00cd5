#include <libayatana-appindicator/app-indicator.h>

#include <fstream>

#include "host/host_app.h"

namespace vantorel::host {
namespace {

void on_show(GtkMenuItem*, gpointer data) { show_main_window(*static_cast<HostApp*>(data)); }
void on_quit(GtkMenuItem*, gpointer data) { exit_application(*static_cast<HostApp*>(data), 0); }

}  // namespace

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
