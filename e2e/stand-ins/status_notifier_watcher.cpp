// A stand-in for a desktop panel's tray: owns org.kde.StatusNotifierWatcher on the session bus
// and says whether a host draws the items (--no-host: none does). Prints "ready" once it owns the name.
// --own NAME: owns NAME instead, as another program holding a name the app wants, and answers nothing there.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>

namespace {

// GDBus parses this text into the interface description it uses to check incoming calls and answer
// introspection. The property names compared in on_get have to match the ones here.
constexpr const char* kXml = R"XML(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)XML";

// Set from the arguments before the main loop starts and read by on_get for each query.
bool host = true;

void on_call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
             GDBusMethodInvocation* invocation, gpointer) {
    // Both Register methods end here and get an empty reply, as neither declares an output. The
    // name passed in is not stored, so the item list stays empty.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char* property, GError**, gpointer) {
    if (std::strcmp(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(host);
    if (std::strcmp(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    // RegisteredStatusNotifierItems is the one declared property left at this point. It is
    // answered with an empty string array, and a length of 0 allows the null pointer.
    return g_variant_new_strv(nullptr, 0);
}

// The setter is null because each property in the XML is read-only.
const GDBusInterfaceVTable kVTable = {on_call, on_get, nullptr, {}};

void on_bus(GDBusConnection* bus, const char*, gpointer data) {
    auto* node = static_cast<GDBusNodeInfo*>(data);
    // GDBus runs this callback once it is connected but before it asks for the name, so the object
    // already answers when a client sees the name appear.
    g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &kVTable, nullptr, nullptr,
                                      nullptr);
}

void on_name(GDBusConnection*, const char*, gpointer) {
    std::printf("ready\n");
    // The process keeps running after this, so whoever waits on a pipe would not see the line
    // without the flush.
    std::fflush(stdout);
}

void on_lost(GDBusConnection*, const char*, gpointer loop) {
    std::fprintf(stderr, "status-notifier-watcher: the name is taken\n");
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}  // namespace

int main(int argc, char** argv) {
    const char* name = "org.kde.StatusNotifierWatcher";
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-host") == 0) host = false;
        else if (std::strcmp(argv[i], "--own") == 0 && i + 1 < argc) name = argv[++i];
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name(G_BUS_TYPE_SESSION, name, G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                   on_lost, node, nullptr);
    g_main_loop_run(loop);
    return 1;
}
