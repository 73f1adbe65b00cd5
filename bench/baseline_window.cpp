// The floor bench/startup measures the app against: one GTK window (1200x800)
// holding a WebKitGTK view that loads a one-line page from a custom scheme, with
// data folders of its own. Prints the same "[startup] load-finished" line as the
// app when VANTOREL_STARTUP_TRACE=1.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kPage[] = "<!doctype html><title>baseline</title><p>baseline</p>";

void on_request(WebKitURISchemeRequest* request, gpointer) {
    // The byte count leaves out the terminating NUL, which would otherwise be served as part of
    // the page. No destroy function is passed because kPage is static storage that the stream must
    // not free.
    GInputStream* body = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
    webkit_uri_scheme_request_finish(request, body, sizeof kPage - 1, "text/html");
    // The request keeps its own reference to the stream, so the local one is dropped here.
    g_object_unref(body);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    // The signal fires at several stages of a load and again for later loads; the flag lets just
    // the first finished one report.
    static bool reported = false;
    if (event != WEBKIT_LOAD_FINISHED || reported) return;
    reported = true;
    if (const char* trace = std::getenv("VANTOREL_STARTUP_TRACE"); trace && std::strcmp(trace, "1") == 0) {
        // Wall-clock microseconds since the Unix epoch, so another process can subtract its own
        // start time.
        std::printf("[startup] load-finished %lld\n", static_cast<long long>(g_get_real_time()));
        // Output to a pipe is block-buffered and the window stays open, so without the flush a
        // reader would wait for this line.
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), "vantorel-baseline", nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), "vantorel-baseline", nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                     "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(context, "baseline", on_request, nullptr, nullptr);

    GtkWidget* view = webkit_web_view_new_with_context(context);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "baseline://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    g_object_unref(context);
    return 0;
}
