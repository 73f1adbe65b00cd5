#pragma once
// The fixed data the host needs before it can open a window, built once at start-up.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/assets.h"
#include "host/permissions.h"
#include "base/json.h"

namespace vantorel::host {

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    bool center = true;
    bool resizable = true;
    bool decorations = true;
    bool visible = true;
    bool focus = true;
    bool drag_drop = true;
};

struct PackageInfo {
    std::string name;
    std::string version;
    int major = 0, minor = 0, patch = 0;
    std::string author;
    std::string description;
    std::string package_name;
};

struct WindowIcon {
    std::string png;  // the image as stored
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

struct AppContext {
    std::string product_name;
    std::string identifier;
    std::string version;
    std::string description;
    WindowConfig window;
    Json plugin_settings;  // plug-in name -> JSON value
    std::vector<std::string> bundle_icons;
    const EmbeddedAssetTable* assets = nullptr;
    PackageInfo package;
    std::shared_ptr<PermissionSet> permissions;
    WindowIcon icon;
    std::filesystem::path data_dir;   // per-user data folder named after the identifier
    std::filesystem::path cache_dir;
    std::string content_security_policy;
};

// Parses the embedded configuration and permission set; throws on a malformed constant.
AppContext build_app_context();
// Runs on the start-up thread with the large stack.
AppContext context_thread_main();

// Pieces of build_app_context, exposed for tests.
WindowConfig parse_window_config(const Json& window);
PackageInfo parse_package_info(const Json& config);
std::string origin_of(std::string_view url);
// A frame may load a page of the maker's site (same scheme, host and port), nothing else.
bool may_show_in_frame(std::string_view uri, std::string_view site_url);
// `frame_origin` is the one origin a frame may show (the maker's site); none when empty.
std::string build_content_security_policy(const std::vector<std::string>& script_hashes,
                                          const std::vector<std::string>& connect_origins,
                                          const std::vector<std::string>& image_origins,
                                          const std::string& frame_origin = {});

std::string_view embedded_app_config();
std::string_view embedded_permission_set();
std::string_view embedded_window_icon_png();

}  // namespace vantorel::host
