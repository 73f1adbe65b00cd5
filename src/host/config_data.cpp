// The configuration files, carried in the executable as they are in config/.
#include "host/app_context.h"

#ifndef VANTOREL_CONFIG_DIR
#error "VANTOREL_CONFIG_DIR must name the config folder"
#endif

#define VANTOREL_EMBED(symbol, file)                                           \
    asm(".section .rodata\n"                                                   \
        ".balign 16\n"                                                         \
        ".global " #symbol "\n" #symbol ":\n"                                  \
        ".incbin \"" VANTOREL_CONFIG_DIR "/" file "\"\n"                       \
        ".global " #symbol "_end\n" #symbol "_end:\n"                          \
        ".byte 0\n"                                                            \
        ".previous\n")

VANTOREL_EMBED(vantorel_app_config, "app.json");
VANTOREL_EMBED(vantorel_permission_set, "permissions/main.json");
VANTOREL_EMBED(vantorel_window_icon, "icons/icon.png");

// Arrays, not pointers: each name then stands for the address of its label. C linkage keeps the
// names as the assembler wrote them.
extern "C" const char vantorel_app_config[], vantorel_app_config_end[];
extern "C" const char vantorel_permission_set[], vantorel_permission_set_end[];
extern "C" const char vantorel_window_icon[], vantorel_window_icon_end[];

namespace vantorel::host {

// The view points straight at the embedded bytes, so it stays valid for the whole run.
std::string_view embedded_app_config() {
    return {vantorel_app_config, static_cast<size_t>(vantorel_app_config_end - vantorel_app_config)};
}
std::string_view embedded_permission_set() {
    return {vantorel_permission_set, static_cast<size_t>(vantorel_permission_set_end - vantorel_permission_set)};
}
std::string_view embedded_window_icon_png() {
    return {vantorel_window_icon, static_cast<size_t>(vantorel_window_icon_end - vantorel_window_icon)};
}

}  // namespace vantorel::host
