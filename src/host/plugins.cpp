/*
 * Builds the plug-in list and passes its ownership to the caller; the pty and updater factories
 * get only the PluginServices part of the host services, SecretsPlugin gets nothing, and the other
 * factories get the whole struct.
 */
#include "host/plugins.h"

#include "host/pty_plugin.h"
#include "host/secrets_plugin.h"
#include "host/updater_plugin.h"

namespace vantorel::host {

// One line per plug-in, in registration order.
std::vector<std::unique_ptr<Plugin>> create_plugins(const HostServices& host) {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(make_shell_plugin(host));
    plugins.push_back(make_dialog_plugin(host));
    plugins.push_back(make_fs_plugin(host));
    plugins.push_back(make_pty_plugin(host.plugin));
    plugins.push_back(make_updater_plugin(host.plugin));
    plugins.push_back(make_process_plugin(host));
    plugins.push_back(make_resources_plugin(host));
    plugins.push_back(std::make_unique<SecretsPlugin>());
    return plugins;
}

}  // namespace vantorel::host
