#pragma once
// The running desktop application: window, web view, tray and bridge. GTK-facing.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "host/app_context.h"
#include "host/bridge.h"
#include "host/recovery.h"
#include "platform/instance_lock.h"
#include "dispatch/dispatcher.h"

typedef struct _AppIndicator AppIndicator;

namespace vantorel::host {

struct HostApp {
    AppContext context;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<Bridge> bridge;
    std::string bridge_key;  // random per run; only the top frame's bridge script knows it
    bool automation = false;

    GtkWidget* window = nullptr;
    GtkWidget* stack = nullptr;  // the web view, or the window's own notice when the page cannot be shown
    WebKitWebContext* web_context = nullptr;
    WebKitWebView* view = nullptr;
    // A dead web process reloads the page once; a second death right after shows a static notice.
    ReloadGuard reload_guard{std::chrono::seconds(30)};
    WebKitUserScript* recovery_mark = nullptr;  // present only while the reloaded page loads
    const char* on_view_note = nullptr;  // logged once what the host loaded after a dead web process is on view
    bool closing = false;  // a close is waiting to learn whether a tray shows the icon
    platform::InstanceLock instance_lock;  // held: this is the one running copy for this user's data
    GApplication* instance = nullptr;      // its name on the session bus, where there is one
    AppIndicator* indicator = nullptr;
    GtkWidget* tray_menu = nullptr;
};

// Creates the window "main" with its web view; loads the entry page unless automated.
std::expected<void, std::string> create_main_window(HostApp& app);
// The setup hook: the tray icon and its menu.
std::expected<void, std::string> setup_tray(HostApp& app);

void show_main_window(HostApp& app);
// Closing the window: hides it where a tray shows the icon, else quits.
void close_main_window(HostApp& app);
// Ends the process with this code without waiting for running commands.
[[noreturn]] void exit_application(HostApp& app, int code);
// Starts a fresh copy of the executable, then ends this one.
void restart_application(HostApp& app);

// Runs a function on the main loop.
void post_to_main(std::function<void()> fn);

// The script that gives the top frame window.__VANTOREL__; its calls carry `frame_key`.
std::string bridge_user_script(std::string_view frame_key);

// The address pattern for opening with the system (http(s), mailto, tel).
bool may_open_with_system(std::string_view url);
std::expected<void, std::string> open_with_system(const std::string& url);

// Starts the application; returns only by ending the process.
[[noreturn]] void run();

}  // namespace vantorel::host
