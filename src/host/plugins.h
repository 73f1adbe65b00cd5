#pragma once
// Creates the host plug-ins in their registration order.
#include <functional>
#include <memory>
#include <vector>

#include "host/permissions.h"
#include "host/plugin.h"

typedef struct _GtkWindow GtkWindow;

namespace vantorel::host {

struct HostServices {
    PluginServices plugin;                     // what every plug-in may use
    PermissionSet* permissions = nullptr;      // dialogs add the paths the user picks
    std::function<GtkWindow*()> main_window;   // parent of dialogs; may be null
    std::function<void()> restart;             // starts a fresh copy, ends this one
    Json plugin_settings = Json::object();     // plug-in name -> settings from the configuration
};

std::vector<std::unique_ptr<Plugin>> create_plugins(const HostServices& host);

// The host's own plug-ins.
std::unique_ptr<Plugin> make_shell_plugin(const HostServices& host);
std::unique_ptr<Plugin> make_dialog_plugin(const HostServices& host);
std::unique_ptr<Plugin> make_fs_plugin(const HostServices& host);
std::unique_ptr<Plugin> make_process_plugin(const HostServices& host);
std::unique_ptr<Plugin> make_resources_plugin(const HostServices& host);

}  // namespace vantorel::host
