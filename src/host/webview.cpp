/*
 * Builds the GTK window around a WebKitGTK view and connects the two through signal handlers that
 * share one HostApp, passed to them as a pointer. create_main_window sets up the web context, the
 * page's script channel, the view and the window, then starts the first load. From then on page
 * requests are answered from the asset table or the bridge's kept replies, script messages go to
 * the bridge, and navigation is filtered address by address. When the web process dies, the reload
 * guard picks a reload, a static HTML notice or a notice drawn with GTK widgets, and later load
 * events clean up after that choice.
 */
#include <libsoup/soup.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "build_config.h"
#include "host/host_app.h"

namespace vantorel::host {
namespace {

constexpr const char* kScheme = "vantorel";
// The signal detail in create_main_window, "script-message-with-reply-received::vantorel", repeats
// this name as a literal. Change both together, or messages arrive under a name nobody listens to.
constexpr const char* kHandlerName = "vantorel";

// ---- the app origin: files from the embedded table -------------------------------
// An answer the page fetches by the address its call was given, once; "?drop" when it gives up.
void serve_kept_reply(WebKitURISchemeRequest* request, HostApp& app, const std::string& path, std::size_t offset,
                      bool drop) {
    // A drop leaves part empty, so the request itself ends in the not-found error below. The same
    // error answers an address the bridge has no reply for, and a request made while there is no
    // bridge.
    if (drop && app.bridge) app.bridge->drop_reply(path);
    auto part = app.bridge && !drop ? app.bridge->take_reply(path, offset) : std::nullopt;
    if (!part) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such reply");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const std::string total = std::to_string(part->total);
    // The bytes move to the heap because WebKit may read the stream after this function has
    // returned. The GBytes points into this string and deletes it when its last reference goes, so
    // a large answer is not copied again.
    auto* held = new std::string(std::move(part->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, "application/json; charset=utf-8");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", "application/json; charset=utf-8");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // This is the size of the whole reply, while the stream length given above covers only the
    // part being sent. The two differ when an answer is fetched in pieces.
    soup_message_headers_append(headers, "X-Reply-Size", total.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response holds the stream and the stream holds the bytes, so dropping these three
    // references frees nothing that WebKit still has to read.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<HostApp*>(data);
    // The ENCODED flag leaves percent escapes in the path and query as they came, so the lookups
    // below see the raw spelling. An address that does not parse gives null, which makes own_host
    // false and ends in the "unknown host" error.
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    const bool own_host = uri && g_strcmp0(g_uri_get_host(uri), "localhost") == 0;
    // Path, offset and drop flag are all taken out before the GUri is released; query points into
    // it and must not be used after that.
    std::string path = uri ? g_uri_get_path(uri) : "";
    // A kept answer's part: "?from=N".
    const char* query = uri ? g_uri_get_query(uri) : nullptr;
    std::size_t from = 0;
    // Skips the five characters of "from=" and reads decimal digits, so "from=4096" gives 4096.
    // With no digits the result is 0, the start of the reply, and text after the digits is
    // ignored.
    if (query && std::string_view(query).starts_with("from=")) from = std::strtoull(query + 5, nullptr, 10);
    const bool drop = query && std::string_view(query) == "drop";
    if (uri) g_uri_unref(uri);
    if (!own_host) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // Reply addresses are tested before the asset table, so an embedded file whose path began with
    // kReplyPath could not be reached.
    if (path.starts_with(kReplyPath)) {
        serve_kept_reply(request, *app, path, from, drop);
        return;
    }
    auto asset = resolve_asset(*app->context.assets, path);
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const gsize size = asset->bytes.size();
    // g_bytes_new makes its own copy, so the response does not depend on how long the asset's
    // memory lives.
    GBytes* bytes = g_bytes_new(asset->bytes.data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    std::string type = asset->mime_type;
    // Text formats are labelled as UTF-8 and binary ones left alone: "text/html" becomes
    // "text/html; charset=utf-8", while "image/png" stays as it is.
    if (type.starts_with("text/") || type == "image/svg+xml" || type == "application/json") type += "; charset=utf-8";
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The policy is attached to every asset answer, whatever its type. Kept replies are sent
    // without it, as they are JSON data and not documents.
    soup_message_headers_append(headers, "Content-Security-Policy", app->context.content_security_policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// ---- the bridge --------------------------------------------------------------------
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* app = static_cast<HostApp*>(data);
    // The answer may come after this handler has returned, so the reply gets a reference of its
    // own, which the callback below gives back.
    webkit_script_message_reply_ref(reply);
    const char* page = app->view ? webkit_web_view_get_uri(app->view) : nullptr;
    // Read in place: a message may carry tens of megabytes.
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    const std::string_view message = text ? std::string_view(text) : std::string_view();
    // The reply is made in the message's own context, held until the answer comes: a value of
    // a context of our own lives in another VM, and WebKit crashed freeing such replies.
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    // The callback owns one reference to the reply and one to the context and releases both at its
    // end, so the bridge has to call it exactly once: a second call would use freed objects, and
    // no call would keep them alive and leave the page waiting. It captures nothing from the stack
    // by reference, so it may run later.
    app->bridge->handle(page ? page : "", message, [reply, context](std::expected<std::string, std::string> answer) {
        if (answer) {
            JSCValue* result = jsc_value_new_string(context, answer->c_str());
            webkit_script_message_reply_return_value(reply, result);
            g_object_unref(result);
        } else {
            webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
        }
        g_object_unref(context);
        webkit_script_message_reply_unref(reply);
    });
    g_free(text);  // the bridge has read what it needs before handle returns
    // TRUE tells WebKit that the reply is taken care of here, even if it has not been sent yet.
    return TRUE;
}

// ---- navigation: the view never leaves the app origin -----------------------------
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Returning FALSE leaves a decision to WebKit's default handling; TRUE means it was settled
    // here. Responses are checked as well as navigations because a navigation to the framed site
    // is allowed below without asking which frame it is for.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // The site may load inside a frame, never as the window's own page.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        const char* raw = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        const std::string uri = raw ? raw : "";
        // about:blank has to pass because the crash notice is loaded as HTML without a base
        // address, and WebKit gives such a document that address.
        if (is_app_page(uri) || uri == "about:blank") return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::string uri = webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
    // New-window requests are left out even for the app's own pages, so no second view is opened;
    // they fall through to the system browser test and are then ignored.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_app_page(uri) || uri == "about:blank")) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // The framed developer page and where it leads on the same site; the response check
    // above keeps the window itself on the app's pages.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && may_show_in_frame(uri, VANTOREL_SITE_URL)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Outside addresses a user follows go to the system browser; nothing else loads.
    const bool followed = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                          webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    // A script redirect or a form submission to an outside address does not count as followed, so
    // it is dropped without opening anything.
    if (followed && may_open_with_system(uri)) {
        // A failure to open the address is only logged; the view ignores the navigation either
        // way.
        if (auto opened = open_with_system(uri); !opened) std::fprintf(stderr, "%s\n", opened.error().c_str());
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// ---- a dead web process ----------------------------------------------------------------
// The page reloaded after its web process died finds this mark (one of two fixed words) and
// tells the user what happened.
void set_recovery_mark(HostApp& app, WebKitWebProcessTerminationReason reason) {
    WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(app.view);
    if (app.recovery_mark) webkit_user_content_manager_remove_script(ucm, app.recovery_mark);
    // The memory limit has its own word and any other reason is reported as 'crashed'. Ends
    // requested through the API do not get this far, as on_web_process_terminated returns early
    // for them.
    const char* script = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "window.__VANTOREL_RECOVERED__ = 'memory';"
                                                                           : "window.__VANTOREL_RECOVERED__ = 'crashed';";
    // Injection at document start sets the mark before the page's own scripts run, so it must be
    // registered before the load begins. The handle is kept in HostApp because clear_recovery_mark
    // needs the same object to remove it.
    app.recovery_mark = webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, app.recovery_mark);
}

// Unregisters the script and gives up the reference held in HostApp. With no mark set it does
// nothing, so callers need not check, and on_load_changed can call it after each finished load.
void clear_recovery_mark(HostApp& app) {
    if (!app.recovery_mark) return;
    webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(app.view), app.recovery_mark);
    webkit_user_script_unref(app.recovery_mark);
    app.recovery_mark = nullptr;
}

// Shown when the page died again right after a reload: no script, both languages, and a link
// that tries once more.
constexpr const char* kCrashNotice = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Vantorel</title>
<style>
body { font: 15px/1.5 system-ui, sans-serif; margin: 0; padding: 48px; background: #fff; color: #111; }
main { max-width: 36rem; }
h1 { font-size: 20px; margin: 0 0 12px; }
p { margin: 0 0 12px; }
a { color: inherit; font-weight: 600; }
section + section { margin-top: 32px; }
@media (prefers-color-scheme: dark) { body { background: #111; color: #eee; } }
</style></head>
<body><main id="web-process-notice">
<section lang="en">
<h1>The window stopped working again</h1>
<p>Vantorel's page stopped working right after it was reloaded, so it was not reloaded once more.</p>
<p><a href="vantorel://localhost/">Reload the page</a></p>
<p>If this keeps happening, quit Vantorel and start it again: choose Quit in its tray icon's menu or, where no tray icon shows, close the window.</p>
</section>
<section lang="zh-CN">
<h1>窗口再次停止工作</h1>
<p>Vantorel 的页面在重新加载后又立即停止工作，因此没有再次重新加载。</p>
<p><a href="vantorel://localhost/">重新加载页面</a></p>
<p>如果反复出现，请退出 Vantorel 后重新启动：在托盘图标的菜单中选择“退出”；没有托盘图标时，关闭窗口即可退出。</p>
</section>
</main></body></html>
)HTML";

// When even the static page's process died, the window draws the notice itself: its button
// needs no web process to work.
constexpr const char* kOwnNoticeText =
    "The window stopped working again.\n"
    "Reload the page, or quit Vantorel and start it again: choose Quit in its tray icon's menu or, "
    "where no tray icon shows, close the window.\n\n"
    "窗口再次停止工作。\n"
    "请重新加载页面，或退出 Vantorel 后重新启动：在托盘图标的菜单中选择“退出”；没有托盘图标时，关闭窗口即可退出。";

// Starts over as if nothing had died: the guard forgets the earlier ends and the mark is removed,
// so the page does not report a recovery. The load goes to the root of the app origin, not to the
// page that was open before.
void on_own_notice_reload(GtkButton*, gpointer data) {
    auto* app = static_cast<HostApp*>(data);
    std::fprintf(stderr, "reloading the page from the window's own notice\n");
    app->reload_guard.reset();
    clear_recovery_mark(*app);
    gtk_stack_set_visible_child_name(GTK_STACK(app->stack), "page");
    gtk_widget_grab_focus(GTK_WIDGET(app->view));
    // on_view_note holds a pointer to a string literal and does not own it. on_load_changed prints
    // it once, when the next load finishes.
    app->on_view_note = "the page is on view again";
    webkit_web_view_load_uri(app->view, (std::string(kAppOrigin) + "/").c_str());
}

void show_own_notice(HostApp& app) {
    GtkStack* stack = GTK_STACK(app.stack);
    GtkWidget* button = nullptr;
    // The notice is built on the first call and found by its name in the stack afterwards, so
    // repeated crashes do not add widgets or connect the button twice.
    if (GtkWidget* shown = gtk_stack_get_child_by_name(stack, "notice")) {
        button = GTK_WIDGET(g_object_get_data(G_OBJECT(shown), "reload"));
    } else {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
        gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
        gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
        GtkWidget* label = gtk_label_new(kOwnNoticeText);
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
        gtk_label_set_selectable(GTK_LABEL(label), TRUE);
        button = gtk_button_new_with_label("Reload the page · 重新加载页面");
        gtk_widget_set_halign(button, GTK_ALIGN_START);
        g_signal_connect(button, "clicked", G_CALLBACK(on_own_notice_reload), &app);
        gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
        // Remembers the button on its box so that a later call can focus it. No reference is
        // taken, as the box keeps its child alive.
        g_object_set_data(G_OBJECT(box), "reload", button);
        // GtkStack switches only to a child that is itself visible, so the box has to be shown
        // before it is made the current one.
        gtk_widget_show_all(box);
        gtk_stack_add_named(stack, box, "notice");
    }
    gtk_stack_set_visible_child_name(stack, "notice");
    // With the focus on the button, the keyboard alone is enough to reload.
    gtk_widget_grab_focus(button);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* app = static_cast<HostApp*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // ended on purpose
    std::fprintf(stderr, "the web process %s\n",
                 reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit" : "crashed");
    // The guard gets the time of this end and chooses the step. The steps need less and less of
    // the web process: a full page, then static HTML, then plain widgets.
    switch (app->reload_guard.on_terminated(ReloadGuard::Clock::now())) {
    case ReloadGuard::Action::reload: {
        const char* current = webkit_web_view_get_uri(view);
        // The user stays on the current page if it belongs to the app. Any other address, such as
        // about:blank, is replaced by the root of the app origin. The address is copied because
        // the view owns the string and is about to load something new.
        const std::string page = current && is_app_page(current) ? std::string(current) : std::string(kAppOrigin) + "/";
        set_recovery_mark(*app, reason);
        webkit_web_view_load_uri(view, page.c_str());
        break;
    }
    case ReloadGuard::Action::show_notice:
        std::fprintf(stderr, "it ended again right after the reload: showing a notice instead of reloading\n");
        // The static notice runs no script that could read the mark.
        clear_recovery_mark(*app);
        app->on_view_note = "the notice is on view";
        webkit_web_view_load_html(view, kCrashNotice, nullptr);
        break;
    case ReloadGuard::Action::own_notice:
        std::fprintf(stderr, "it ended while showing the notice: the window shows its own notice\n");
        show_own_notice(*app);
        break;
    }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* app = static_cast<HostApp*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
        // A new document: the answers kept for the one before will never be fetched.
        if (app->bridge) app->bridge->page_replaced();
        const char* uri = webkit_web_view_get_uri(view);
        if (uri && is_app_page(uri)) app->reload_guard.on_app_page_committed();
        return;
    }
    // WebKit sends the finished event after a failed load too, so what follows is not proof that a
    // page was shown.
    if (event != WEBKIT_LOAD_FINISHED) return;
    // The reloaded page has read its mark; a later reload is an ordinary one.
    clear_recovery_mark(*app);
    // The exchange empties the note while printing it, so later loads do not repeat the line.
    if (app->on_view_note) std::fprintf(stderr, "%s\n", std::exchange(app->on_view_note, nullptr));
    // Start-up measurement (bench/startup): the wall-clock time the entry page finished loading.
    static bool reported = false;
    if (reported) return;
    // Set before the environment is looked at, so only the first finished load of the process can
    // be reported, whether or not tracing is on.
    reported = true;
    if (const char* trace = std::getenv("VANTOREL_STARTUP_TRACE"); trace && std::strcmp(trace, "1") == 0) {
        // g_get_real_time counts microseconds since the Unix epoch, so the reader can subtract a
        // start time taken in another process.
        std::printf("[startup] load-finished %lld\n", static_cast<long long>(g_get_real_time()));
        // stdout is buffered when it goes to a pipe; without the flush a waiting reader would get
        // the line late.
        std::fflush(stdout);
    }
}

gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
    close_main_window(*static_cast<HostApp*>(data));
    // TRUE stops GTK's default handler, which would destroy the window along with the view and the
    // stack. What closing means is left to close_main_window.
    return TRUE;
}

// Runs when the page closes itself, for example with window.close(). It takes the same path as the
// window's close button, except that under automation exit_application is called first with status
// 0.
void on_view_close(WebKitWebView*, gpointer data) {
    auto* app = static_cast<HostApp*>(data);
    if (app->automation) exit_application(*app, 0);
    close_main_window(*app);
}

// ---- automation (end-to-end tests only) ---------------------------------------------
GtkWidget* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    // The session asks for a new view but is given the application's one existing view, after
    // show_main_window, so tests drive the same window a user would have.
    auto* app = static_cast<HostApp*>(data);
    show_main_window(*app);
    return GTK_WIDGET(app->view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* app = static_cast<HostApp*>(data);
    // The driver compares this name and version with the capabilities a test asks for, so they
    // come from the application's own context and not from fixed text.
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->context.product_name.c_str());
    webkit_application_info_set_version(info, app->context.package.major, app->context.package.minor,
                                        app->context.package.patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), app);
}

}  // namespace

// Returns an error text if the web context or the view cannot be made; in the second case
// app.web_context is already set. The handlers keep the address of app, so it must stay in place
// and outlive the view and the window.
std::expected<void, std::string> create_main_window(HostApp& app) {
    const AppContext& ctx = app.context;

    // Local storage and caches persist in the per-user folders named after the identifier.
    const std::string data_dir = (ctx.data_dir / "webview").string();
    const std::string cache_dir = (ctx.cache_dir / "webview").string();
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                     "base-cache-directory", cache_dir.c_str(), nullptr);
    app.web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    if (!app.web_context) return std::unexpected(std::string("cannot create the web view's context"));
    // The scheme has to be registered before the first load, since the entry page itself is
    // fetched through it.
    webkit_web_context_register_uri_scheme(app.web_context, kScheme, on_scheme_request, &app, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(app.web_context);
    // Counting as secure keeps WebKit from treating the app's pages like plain HTTP ones, and the
    // CORS registration lets cross-origin requests to the scheme go through the normal CORS
    // checks.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    if (app.automation) {
        webkit_web_context_set_automation_allowed(app.web_context, TRUE);
        g_signal_connect(app.web_context, "automation-started", G_CALLBACK(on_automation_started), &app);
    }

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    // The bridge script carries the bridge key and is injected only into the top frame, so a site
    // shown inside a frame does not receive it. Document start puts it ahead of the page's own
    // scripts.
    WebKitUserScript* script =
        webkit_user_script_new(bridge_user_script(app.bridge_key).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
    // The signal is connected before the handler is registered, so a message cannot arrive while
    // nobody is listening.
    g_signal_connect(ucm, "script-message-with-reply-received::vantorel", G_CALLBACK(on_script_message), &app);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName, nullptr);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    // A script cannot open a window without a user action; requests that do come from one still
    // pass through on_decide_policy.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    // The context, the content manager and the automation flag can be set only while the view is
    // being constructed, which is why they are passed here and everything they need is prepared
    // above.
    GObject* view = static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context,
                                                       "user-content-manager", ucm, "settings", settings,
                                                       "is-controlled-by-automation", app.automation, nullptr));
    // The view holds its own references to both objects, so the local ones can go even when the
    // next check fails.
    g_object_unref(ucm);
    g_object_unref(settings);
    if (!view) return std::unexpected(std::string("cannot create the web view"));
    app.view = WEBKIT_WEB_VIEW(view);
    g_signal_connect(app.view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
    g_signal_connect(app.view, "close", G_CALLBACK(on_view_close), &app);
    g_signal_connect(app.view, "load-changed", G_CALLBACK(on_load_changed), &app);
    g_signal_connect(app.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &app);

    const WindowConfig& w = ctx.window;
    app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(app.window), w.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(app.window), w.width, w.height);
    GdkGeometry hints{};
    hints.min_width = w.min_width;
    hints.min_height = w.min_height;
    // Only the minimum size is flagged as valid, so GTK ignores the zeroed remaining fields of
    // hints.
    gtk_window_set_geometry_hints(GTK_WINDOW(app.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (w.center) gtk_window_set_position(GTK_WINDOW(app.window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(app.window), w.resizable);
    gtk_window_set_decorated(GTK_WINDOW(app.window), w.decorations);
    gtk_window_set_role(GTK_WINDOW(app.window), w.label.c_str());
    if (!ctx.icon.rgba.empty()) {
        GBytes* pixels = g_bytes_new(ctx.icon.rgba.data(), ctx.icon.rgba.size());
        // The icon is raw RGBA with 8 bits per channel and no padding between rows, so a row takes
        // width * 4 bytes: 128 for an icon 32 pixels wide. The buffer must hold height rows of
        // that size.
        GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, ctx.icon.width,
                                                    ctx.icon.height, ctx.icon.width * 4);
        gtk_window_set_icon(GTK_WINDOW(app.window), icon);
        g_object_unref(icon);
        g_bytes_unref(pixels);
    }
    // The page, and the window's own notice for when no page can be shown.
    app.stack = gtk_stack_new();
    // Adding the view also takes over the floating reference it was created with. The name "page"
    // is the one on_own_notice_reload switches back to.
    gtk_stack_add_named(GTK_STACK(app.stack), GTK_WIDGET(app.view), "page");
    gtk_container_add(GTK_CONTAINER(app.window), app.stack);
    g_signal_connect(app.window, "delete-event", G_CALLBACK(on_window_delete), &app);

    // Under automation the test session navigates itself.
    // The entry page is served at the origin's root, so the router starts on "/".
    const std::string start = w.url == "index.html" ? std::string(kAppOrigin) + "/" : std::string(kAppOrigin) + "/" + w.url;
    if (!app.automation) webkit_web_view_load_uri(app.view, start.c_str());
    gtk_widget_grab_focus(GTK_WIDGET(app.view));
    // A window configured as hidden is still fully built and its page already loading; it is just
    // not shown here.
    if (w.visible) gtk_widget_show_all(app.window);
    return {};
}

}  // namespace vantorel::host
