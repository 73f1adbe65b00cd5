#pragma once
// What the desktop session offers the application: the name it is unique under on the
// session bus, and whether a tray shows its icon. Plain logic over GLib values, no display.
#include <glib.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vantorel::host {

// Whether the session has a bus to reach: the address it gives, the per-user bus socket in the
// runtime folder, or one GLib would start itself with dbus-launch (the only other way it has).
// Without any, asking for the bus only fails, and every library that asks warns that
// dbus-launch could not be run.
bool session_bus_expected(const char* address, const char* runtime_dir, bool dbus_launch_found);
// The same for this process: its environment and its PATH.
bool session_bus_expected();

// The unique-application name for one per-user data folder: two starts on the same data
// meet as one instance, starts on other data (another home) stay apart.
std::string application_id(std::string_view identifier, const std::filesystem::path& data_dir);

// What answered when the tray was looked for.
struct TraySession {
    bool watcher = false;          // a StatusNotifierWatcher owns its name on the session bus
    bool host_registered = false;  // ...and says a host (a panel that draws the items) is registered
    bool xembed_tray = false;      // an old-style system tray owns the screen's tray selection
};

// The indicator registers with a watcher when there is one and falls back to the old-style
// tray only when there is none, so that is the tray that counts.
bool tray_icon_shown(const TraySession& session);

// IsStatusNotifierHostRegistered from the reply "(v)" of org.freedesktop.DBus.Properties.Get;
// false for any other shape.
bool host_registered_from_reply(GVariant* reply);

}  // namespace vantorel::host
