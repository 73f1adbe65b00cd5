/*
 * Works out, from the environment and from GLib values, what the process can count on in its
 * desktop session. The session_bus_expected without arguments collects the inputs and hands them
 * to the other form, which decides, so a test can supply its own. A name for the bus is made of a
 * cleaned identifier and a digest of the data folder, and the tray answer rests on flags the
 * caller has filled in.
 */
#include "host/desktop_session.h"

#include <gio/gio.h>

namespace vantorel::host {

bool session_bus_expected(const char* address, const char* runtime_dir, bool dbus_launch_found) {
    if (address) return true;  // even an empty or broken one: GLib tries it and nothing else
    if (runtime_dir && *runtime_dir) {
        std::error_code ec;
        if (std::filesystem::is_socket(std::filesystem::path(runtime_dir) / "bus", ec)) return true;
    }
    return dbus_launch_found;
}

bool session_bus_expected() {
    gchar* launcher = g_find_program_in_path("dbus-launch");
    const bool found = launcher != nullptr;
    g_free(launcher);
    return session_bus_expected(g_getenv("DBUS_SESSION_BUS_ADDRESS"), g_getenv("XDG_RUNTIME_DIR"), found);
}

std::string application_id(std::string_view identifier, const std::filesystem::path& data_dir) {
    // An element holds only [A-Za-z0-9_-] and does not start with a digit.
    std::string id;
    // Set while nothing has been added since the last dot: "a..b" becomes "a.b", and "1app"
    // becomes "_1app".
    bool element_start = true;
    for (char c : identifier) {
        const bool ok = g_ascii_isalnum(c) || c == '_' || c == '-';
        if (c == '.') {
            if (!element_start) id += '.';
            element_start = true;
            continue;
        }
        if (element_start && g_ascii_isdigit(c)) id += '_';
        id += ok ? c : '_';
        element_start = false;
    }
    // The bus allows 255 characters.
    if (id.size() > 200) id.resize(200);
    while (!id.empty() && id.back() == '.') id.pop_back();
    if (id.empty()) id = "app";
    // The same folder reached through a link or a "./.." spelling is the same data.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::weakly_canonical(data_dir, ec);
    if (ec) folder = data_dir.lexically_normal();
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.c_str(), static_cast<gssize>(text.size()));
    // The letters in front keep this element from starting with a digit of the digest. At most 200
    // + 6 + 16 = 222 characters result.
    id += ".data_";
    id.append(digest, 16);
    g_free(digest);
    return id;
}

bool tray_icon_shown(const TraySession& session) {
    return session.watcher ? session.host_registered : session.xembed_tray;
}

bool host_registered_from_reply(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) return false;
    GVariant* value = nullptr;
    // "v" hands out a new reference, released below.
    g_variant_get(reply, "(v)", &value);
    const bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    return registered;
}

}  // namespace vantorel::host
