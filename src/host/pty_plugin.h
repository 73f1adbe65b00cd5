/*
 * Declares a plugin that answers to the name "pty" and owns its PtyManager by value.
 */
#pragma once
// "plugin:pty|spawn", "read", "write", "resize", "kill", "exitstatus".
#include <memory>

#include "host/plugin.h"
#include "host/pty.h"

namespace vantorel::host {

class PtyPlugin : public Plugin {
public:
    std::string_view name() const override { return "pty"; }
    void call(std::string_view op, const Json& args, PluginResponder respond) override;

    // The reference leads into this plugin and must not outlive it.
    PtyManager& manager() { return manager_; }

private:
    PtyManager manager_;
};

std::unique_ptr<Plugin> make_pty_plugin(const PluginServices& services);

}  // namespace vantorel::host
