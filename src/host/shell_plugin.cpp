/*
 * Builds three small plugins that answer front-end calls: one hands an address to the desktop's
 * opener, one acknowledges a close, and one restarts or ends the application. Each picks its
 * action by the operation name and answers through respond, with JSON null for success and an
 * error text otherwise. An address to open passes the settings switch, then may_open_with_system,
 * then open_with_system, which does not repeat those checks.
 */
#include <glib.h>

#include <regex>

#include "host/host_app.h"
#include "host/plugins.h"

namespace vantorel::host {

bool may_open_with_system(std::string_view url) {
    // mailto:, tel:, http:// and https:// addresses only.
    static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    return std::regex_search(url.begin(), url.end(), pattern);
}

// Success means only that xdg-open was started; what it then does with the address is not reported
// back.
std::expected<void, std::string> open_with_system(const std::string& url) {
    // The address is one argument of xdg-open; no shell sees it.
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
        std::string message = error->message;
        g_error_free(error);
        return std::unexpected("Failed to open " + url + ": " + message);
    }
    return {};
}

namespace {

class ShellPlugin final : public Plugin {
public:
    explicit ShellPlugin(bool open_allowed) : open_allowed_(open_allowed) {}
    std::string_view name() const override { return "shell"; }
    void call(std::string_view op, const Json& args, PluginResponder respond) override {
        if (op != "open") return respond(std::unexpected("shell: unknown operation " + std::string(op)));
        // Arguments that are no object give the end iterator, and the next test checks is_object
        // first, so they end in the missing-address error.
        auto path = args.is_object() ? args.find("path") : args.end();
        if (!args.is_object() || path == args.end() || !path->is_string())
            return respond(std::unexpected(std::string("shell open: missing address `path`")));
        if (auto with = args.find("with"); with != args.end() && !with->is_null())
            return respond(std::unexpected(std::string("shell open: choosing the program is not allowed")));
        const std::string url = path->get<std::string>();
        if (!open_allowed_ || !may_open_with_system(url))
            return respond(std::unexpected("shell open: the address is not allowed to be opened: " + url));
        if (auto opened = open_with_system(url); !opened) return respond(std::unexpected(opened.error()));
        respond(Json(nullptr));
    }

private:
    bool open_allowed_;
};

class ResourcesPlugin final : public Plugin {
public:
    std::string_view name() const override { return "resources"; }
    void call(std::string_view op, const Json&, PluginResponder respond) override {
        if (op != "close") return respond(std::unexpected("resources: unknown operation " + std::string(op)));
        // Plug-ins here own their resources and drop them themselves.
        respond(Json(nullptr));
    }
};

class ProcessPlugin final : public Plugin {
public:
    // Keeps its own copies of both callbacks, so the HostServices reference is not needed after
    // construction.
    explicit ProcessPlugin(const HostServices& host) : exit_(host.plugin.exit), restart_(host.restart) {}
    std::string_view name() const override { return "process"; }
    void call(std::string_view op, const Json& args, PluginResponder respond) override {
        if (op == "restart") {
            // An empty callback is skipped, and the call still answers null.
            if (restart_) restart_();
            return respond(Json(nullptr));
        }
        if (op == "exit") {
            // A missing `code`, or arguments that are no object, mean exit status 0.
            int code = args.is_object() ? args.value("code", 0) : 0;
            if (exit_) exit_(code);
            return respond(Json(nullptr));
        }
        respond(std::unexpected("process: unknown operation " + std::string(op)));
    }

private:
    std::function<void(int)> exit_;
    std::function<void()> restart_;
};

}  // namespace

// Opening stays refused unless the `shell` settings are an object whose `open` is true.
std::unique_ptr<Plugin> make_shell_plugin(const HostServices& host) {
    bool open = false;
    if (auto s = host.plugin_settings.find("shell"); s != host.plugin_settings.end() && s->is_object())
        open = s->value("open", false);
    return std::make_unique<ShellPlugin>(open);
}

std::unique_ptr<Plugin> make_resources_plugin(const HostServices&) { return std::make_unique<ResourcesPlugin>(); }

std::unique_ptr<Plugin> make_process_plugin(const HostServices& host) { return std::make_unique<ProcessPlugin>(host); }

}  // namespace vantorel::host
