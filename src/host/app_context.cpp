/*
 * Turns the constants embedded in the program, together with the user's home and XDG folders, into
 * the one AppContext the host reads at start-up. build_app_context parses the configuration first
 * and assembles the content security policy last, because that needs the asset table set earlier.
 * The parsers and the icon decoder throw on bad input and nothing here catches, so one malformed
 * constant stops the whole build.
 */
#include "host/app_context.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "build_config.h"
#include "platform/platform.h"

namespace vantorel::host {
namespace {

// The whole text has to be consumed, so "7-beta" stops at the dash and throws instead of passing
// as 7. Empty text and values too large for an int throw too.
int parse_number(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        throw std::runtime_error("not a semantic version: " + std::string(text));
    return value;
}

WindowIcon decode_icon(std::string_view png) {
    WindowIcon icon;
    icon.png = std::string(png);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GError* error = nullptr;
    // Closing tells the loader that no more data follows and can still report an error, so it must
    // succeed before the pixbuf is used.
    bool ok = loader && gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &error) &&
              gdk_pixbuf_loader_close(loader, &error);
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (!pixbuf) {
        std::string message = error ? error->message : "unknown image error";
        if (error) g_error_free(error);
        if (loader) g_object_unref(loader);
        throw std::runtime_error("the window icon cannot be read: " + message);
    }
    // Either branch yields a reference owned here, so the one unref below fits both. The pixbuf
    // itself belongs to the loader, which is therefore released last.
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? g_object_ref(pixbuf) : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    icon.width = gdk_pixbuf_get_width(rgba);
    icon.height = gdk_pixbuf_get_height(rgba);
    // Rows may be padded beyond width * 4 bytes, so they are copied one by one: 16 pixels give 64
    // bytes, whatever the stride.
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    for (int y = 0; y < icon.height; ++y)
        icon.rgba.insert(icon.rgba.end(), pixels + y * stride, pixels + y * stride + icon.width * 4);
    g_object_unref(rgba);
    g_object_unref(loader);
    return icon;
}

// A relative or empty value counts as unset and the folder below home is used. With no home folder
// either, the result is an empty path.
std::filesystem::path xdg_dir(const char* variable, const char* fallback_below_home) {
    if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
    auto home = platform::home_dir();
    return home ? *home / fallback_below_home : std::filesystem::path();
}

}  // namespace

// The fields read with at() are required and throw when missing; those read with value() fall back
// to the default given here.
WindowConfig parse_window_config(const Json& w) {
    WindowConfig c;
    c.label = w.at("label").get<std::string>();
    c.url = w.at("url").get<std::string>();
    c.title = w.at("title").get<std::string>();
    c.width = w.at("width").get<int>();
    c.height = w.at("height").get<int>();
    c.min_width = w.value("minWidth", 0);
    c.min_height = w.value("minHeight", 0);
    c.center = w.value("center", true);
    c.resizable = w.value("resizable", true);
    c.decorations = w.value("decorations", true);
    c.visible = w.value("visible", true);
    c.focus = w.value("focus", true);
    c.drag_drop = w.value("dragDropEnabled", true);
    if (c.label.empty() || c.width <= 0 || c.height <= 0) throw std::runtime_error("invalid window configuration");
    return c;
}

// The version is cut at its first two dots: "0.2.7" has them at 1 and 3, which gives 0, 2 and 7. A
// third dot stays in the last piece and makes parse_number throw.
PackageInfo parse_package_info(const Json& config) {
    const Json& p = config.at("package");
    PackageInfo info;
    info.name = p.at("name").get<std::string>();
    info.version = p.at("version").get<std::string>();
    info.author = p.at("author").get<std::string>();
    info.package_name = p.at("packageName").get<std::string>();
    info.description = config.at("description").get<std::string>();
    std::string_view v = info.version;
    auto dot1 = v.find('.');
    auto dot2 = dot1 == std::string_view::npos ? dot1 : v.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) throw std::runtime_error("not a semantic version: " + info.version);
    info.major = parse_number(v.substr(0, dot1));
    info.minor = parse_number(v.substr(dot1 + 1, dot2 - dot1 - 1));
    info.patch = parse_number(v.substr(dot2 + 1));
    return info;
}

// The search for the end starts behind "://", whose slashes would otherwise cut the origin short.
// Without a path, query or fragment the whole address is returned; without "://" the result is
// empty.
std::string origin_of(std::string_view url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return {};
    auto path = url.find_first_of("/?#", scheme_end + 3);
    return std::string(url.substr(0, path));
}

// The empty check has to come first: "about:blank" also has an empty origin and would otherwise
// match a site address that has none.
bool may_show_in_frame(std::string_view uri, std::string_view site_url) {
    const std::string site = origin_of(site_url);
    if (site.empty() || origin_of(uri) != site) return false;
    // The origin must end where the address's authority ends ("https://site.test.evil" is another host).
    return uri.size() == site.size() || uri[site.size()] == '/' || uri[site.size()] == '?' || uri[site.size()] == '#';
}

std::string build_content_security_policy(const std::vector<std::string>& script_hashes,
                                          const std::vector<std::string>& connect_origins,
                                          const std::vector<std::string>& image_origins,
                                          const std::string& frame_origin) {
    // Puts a space before each item, so a list can follow 'self' directly and an empty one adds
    // nothing.
    auto join = [](const std::vector<std::string>& items) {
        std::string out;
        for (const auto& i : items)
            if (!i.empty() && out.find(i) == std::string::npos) out += " " + i;
        return out;
    };
    // Scripts only from the bundle (plus the hashed inline theme script); styles may be
    // inline because components set style attributes; images also from outside (avatars).
    return "default-src 'self'; script-src 'self'" + join(script_hashes) +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https:" + join(image_origins) +
           "; font-src 'self' data:; connect-src 'self'" + join(connect_origins) +
           "; frame-src " + (frame_origin.empty() ? std::string("'none'") : frame_origin) +
           "; object-src 'none'; base-uri 'none'; form-action 'none'";
}

AppContext build_app_context() {
    AppContext ctx;
    const Json config = Json::parse(embedded_app_config());
    ctx.product_name = config.at("productName").get<std::string>();
    ctx.identifier = config.at("identifier").get<std::string>();
    ctx.version = config.at("version").get<std::string>();
    ctx.description = config.at("description").get<std::string>();
    ctx.window = parse_window_config(config.at("window"));
    for (const auto& icon : config.at("bundle").at("icon")) ctx.bundle_icons.push_back(icon.get<std::string>());

    ctx.plugin_settings = config.value("plugins", Json::object());
    // Set after the configuration is read, so the build's endpoint and key replace an "updater"
    // entry found there.
    ctx.plugin_settings["updater"] = {{"endpoints", Json::array({VANTOREL_UPDATE_ENDPOINT})},
                                      {"pubkey", VANTOREL_UPDATE_PUBKEY}};

    ctx.assets = &embedded_asset_table();
    ctx.package = parse_package_info(config);

    // The data folder must be known before the permission set is built, since $APPDATA stands for
    // it there.
    ctx.data_dir = xdg_dir("XDG_DATA_HOME", ".local/share") / ctx.identifier;
    ctx.cache_dir = xdg_dir("XDG_CACHE_HOME", ".cache") / ctx.identifier;
    std::map<std::string, std::filesystem::path> vars{{"$APPDATA", ctx.data_dir}};
    if (auto home = platform::home_dir()) vars.emplace("$HOME", *home);
    ctx.permissions = std::make_shared<PermissionSet>(Json::parse(embedded_permission_set()), std::move(vars));

    ctx.icon = decode_icon(embedded_window_icon_png());

    const std::vector<std::string> outside = {origin_of(VANTOREL_SITE_URL), origin_of(VANTOREL_API_URL_DEFAULT),
                                              origin_of(VANTOREL_GITHUB_API_URL),
                                              origin_of(VANTOREL_GITHUB_RAW_URL)};
    // The page also PUTs package files to the storage's signed addresses: that one origin, not any host.
    std::vector<std::string> connect = outside;
    connect.push_back(origin_of(VANTOREL_UPLOAD_ORIGIN));
    ctx.content_security_policy =
        build_content_security_policy(embedded_asset_csp_hashes(*ctx.assets, "/index.html"), connect, outside,
                                      origin_of(VANTOREL_SITE_URL));
    return ctx;
}

// What is thrown here reaches context_thread_entry, which keeps the message for the waiting main
// thread to print before it exits.
AppContext context_thread_main() { return build_app_context(); }

}  // namespace vantorel::host
