#pragma once
// Host plug-ins answer "plugin:NAME|OP" calls after the permission check.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vantorel::host {

using PluginResult = std::expected<Json, std::string>;
// May be called from any thread, exactly once; the host marshals it to the main loop.
using PluginResponder = std::function<void(PluginResult)>;
// Sends one message on a page-side Channel; messages arrive in order.
using ChannelSend = std::function<void(const Json& message)>;

struct PluginServices {
    // Resolves a Channel argument (as the page serialised it) to its sender.
    std::function<ChannelSend(const Json& channel_arg)> channel;
    // Ends the application with this exit code.
    std::function<void(int)> exit;
};

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;  // "pty", "updater", ...
    virtual void call(std::string_view op, const Json& args, PluginResponder respond) = 0;
};

}  // namespace vantorel::host
