/*
 * Turns named operations with JSON arguments into calls on a PtyManager, and the outcomes back
 * into JSON results or error texts. The argument readers throw ArgError on a missing or ill-typed
 * value; call() catches it and answers with its text, so such a request stops before the manager.
 * Spawn, write, resize and kill are answered before call() returns, while read and exitstatus
 * leave the answer to a callback given to the manager.
 */
#include "host/pty_plugin.h"

#include <fmt/format.h>

#include <limits>

namespace vantorel::host {

namespace {

struct ArgError {
    std::string text;
};

// An explicit null counts as absent, and a non-object `args` as having no members, so callers need
// one null test. The pointer leads into `args` and is valid only while that lives unchanged.
const Json* member(const Json& args, const char* key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    if (it == args.end() || it->is_null()) return nullptr;
    return &*it;
}

template <typename T>
T integer(const Json& args, const char* key) {
    const Json* v = member(args, key);
    if (!v || !v->is_number_integer())
        throw ArgError{fmt::format("invalid args `{}`: expected an integer", key)};
    auto n = v->get<long long>();
    // The range is tested before the narrowing cast: for a uint16_t, 70000 is refused instead of
    // wrapping to 4464, and -1 instead of becoming 65535.
    if (n < static_cast<long long>(std::numeric_limits<T>::min()) ||
        n > static_cast<long long>(std::numeric_limits<T>::max()))
        throw ArgError{fmt::format("invalid args `{}`: {} is out of range", key, n)};
    return static_cast<T>(n);
}

template <typename T>
std::optional<T> opt_integer(const Json& args, const char* key) {
    // Only absence or null gives nullopt. A value of the wrong type or out of range still throws
    // from integer().
    if (!member(args, key)) return std::nullopt;
    return integer<T>(args, key);
}

std::string text(const Json& args, const char* key) {
    const Json* v = member(args, key);
    if (!v || !v->is_string()) throw ArgError{fmt::format("invalid args `{}`: expected a string", key)};
    return v->get<std::string>();
}

PtySpawnRequest spawn_request(const Json& args) {
    PtySpawnRequest req;
    req.file = text(args, "file");
    if (const Json* a = member(args, "args")) {
        // A lone string becomes exactly one argument and is not split at spaces.
        if (a->is_string()) {
            req.args.push_back(a->get<std::string>());
        } else if (a->is_array()) {
            for (const auto& item : *a) {
                if (!item.is_string()) throw ArgError{"invalid args `args`: expected a list of strings"};
                req.args.push_back(item.get<std::string>());
            }
        } else {
            throw ArgError{"invalid args `args`: expected a list of strings"};
        }
    }
    req.cols = opt_integer<std::uint16_t>(args, "cols");
    req.rows = opt_integer<std::uint16_t>(args, "rows");
    if (member(args, "cwd")) req.cwd = text(args, "cwd");
    if (const Json* e = member(args, "env")) {
        if (!e->is_object()) throw ArgError{"invalid args `env`: expected an object of strings"};
        for (const auto& [k, v] : e->items()) {
            if (!v.is_string()) throw ArgError{fmt::format("invalid args `env`: value of {} is not a string", k)};
            req.env.emplace_back(k, v.get<std::string>());
        }
    }
    return req;
}

// Success carries no value here, so it is answered as JSON null.
PluginResult done(std::expected<void, std::string> r) {
    if (!r) return std::unexpected(r.error());
    return Json(nullptr);
}

}  // namespace

void PtyPlugin::call(std::string_view op, const Json& args, PluginResponder respond) {
    try {
        if (op == "spawn") {
            auto pid = manager_.spawn(spawn_request(args));
            if (!pid) return respond(std::unexpected(pid.error()));
            return respond(Json(*pid));
        }
        if (op == "read") {
            // The lambda keeps its own copy of the responder, so it stays usable if the answer
            // comes after call() has returned. A bad pid throws before the manager is entered, and
            // the catch below answers it.
            return manager_.read(integer<pid_t>(args, "pid"), [respond](auto r) {
                if (!r) return respond(std::unexpected(r.error()));
                respond(Json(std::move(*r)));
            });
        }
        if (op == "exitstatus") {
            return manager_.exit_status(integer<pid_t>(args, "pid"), [respond](auto r) {
                if (!r) return respond(std::unexpected(r.error()));
                respond(Json(*r));
            });
        }
        // The two readers run in an unspecified order, so when both pid and data are bad either
        // error may be the one reported.
        if (op == "write") return respond(done(manager_.write(integer<pid_t>(args, "pid"), text(args, "data"))));
        if (op == "resize")
            return respond(done(manager_.resize(integer<pid_t>(args, "pid"), integer<std::uint16_t>(args, "cols"),
                                                integer<std::uint16_t>(args, "rows"))));
        if (op == "kill") return respond(done(manager_.kill(integer<pid_t>(args, "pid"))));
        respond(std::unexpected(fmt::format("Unknown operation: pty|{}", op)));
    } catch (const ArgError& e) {
        respond(std::unexpected(e.text));
    }
}

std::unique_ptr<Plugin> make_pty_plugin(const PluginServices&) { return std::make_unique<PtyPlugin>(); }

}  // namespace vantorel::host
