/*
 * Shows GTK file choosers and message boxes for the page and answers each request once the user
 * has responded. A call picks the kind of dialog from its operation name, builds it from the JSON
 * options, and returns while the dialog is still open. The responder waits in a heap record handed
 * to the "response" signal; the handler reads the result, destroys the dialog, answers, and frees
 * the record. Paths chosen in a file dialog are also recorded in the permission set before the
 * page learns of them.
 */
#include <gtk/gtk.h>

#include <filesystem>

#include "host/plugins.h"
#include "platform/platform.h"

namespace vantorel::host {
namespace {

// Takes the options either nested, as {"options": {...}}, or directly as the arguments. The result
// refers into args or to the static object, so it must not be used after args is gone.
const Json& options_of(const Json& args) {
    static const Json empty = Json::object();
    if (!args.is_object()) return empty;
    auto it = args.find("options");
    return it != args.end() && it->is_object() ? *it : args;
}

// A value of another type counts as missing: {"title": 5} gives the fallback rather than an
// exception.
std::string text_option(const Json& o, const char* key, std::string fallback = {}) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool bool_option(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

// Malformed entries are skipped one by one, so a bad filter does not cost the others. An extension
// "json" becomes the pattern "*.json". The chooser takes over each filter added to it, so there is
// nothing to release here.
void add_filters(GtkFileChooser* chooser, const Json& o) {
    auto filters = o.find("filters");
    if (filters == o.end() || !filters->is_array()) return;
    for (const auto& f : *filters) {
        if (!f.is_object()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, text_option(f, "name").c_str());
        if (auto exts = f.find("extensions"); exts != f.end() && exts->is_array())
            for (const auto& e : *exts)
                if (e.is_string()) gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// What a dialog has to remember between being shown and being answered. Created with new, passed
// as the signal's data, and deleted by the response handler, so the handler must not run twice for
// one record.
struct PendingDialog {
    PluginResponder respond;
    PermissionSet* permissions;
    bool directory = false;
    bool multiple = false;
    bool save = false;
    bool boolean_answer = false;
    GtkWidget** open_question = nullptr;  // cleared when this box, a question, closes
};

void on_file_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    // Stays null when the user cancels or closes the dialog. Otherwise two picks with multiple set
    // give ["/a", "/b"], and a single pick without it gives "/a" as a plain string.
    Json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        // Both the list and the strings in it belong to the caller: each string is freed in the
        // loop, after it has been copied, and the list itself afterwards.
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        Json picked = Json::array();
        for (GSList* f = files; f; f = f->next) {
            std::string path = static_cast<char*>(f->data);
            // What the user picks joins the file scope for the rest of the run.
            if (pending->permissions) pending->permissions->record_picked(path, pending->directory, pending->save);
            picked.push_back(path);
            g_free(f->data);
        }
        g_slist_free(files);
        if (pending->multiple) answer = picked;
        else if (!picked.empty()) answer = picked[0];
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
    pending->respond(answer);
    delete pending;
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    // Cleared before the answer goes out, since the page may ask its next question as soon as it
    // has it. A pointer left behind would have that question refused in favour of a destroyed box.
    if (pending->open_question && *pending->open_question == GTK_WIDGET(dialog)) *pending->open_question = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Cancel, No and closing the box by its window button all count as no.
    bool yes = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
    pending->respond(pending->boolean_answer ? Json(yes) : Json(nullptr));
    delete pending;
}

// An absent or unknown kind shows as information.
GtkMessageType message_type(const Json& o) {
    std::string kind = text_option(o, "kind", "info");
    if (kind == "warning") return GTK_MESSAGE_WARNING;
    if (kind == "error") return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

class DialogPlugin final : public Plugin {
public:
    explicit DialogPlugin(const HostServices& host) : host_(host) {}
    std::string_view name() const override { return "dialog"; }

    void call(std::string_view op, const Json& args, PluginResponder respond) override {
        // File dialogs accept nested options; the message operations read their fields from the
        // arguments themselves. Only confirm and ask are questions, with a true or false answer,
        // while message answers null.
        if (op == "open" || op == "save") return file_dialog(op == "save", options_of(args), std::move(respond));
        if (op == "message") return message_dialog(args, GTK_BUTTONS_OK, false, std::move(respond));
        if (op == "confirm") return message_dialog(args, GTK_BUTTONS_OK_CANCEL, true, std::move(respond));
        if (op == "ask") return message_dialog(args, GTK_BUTTONS_YES_NO, true, std::move(respond));
        respond(std::unexpected("dialog: unknown operation " + std::string(op)));
    }

private:
    // May be null before there is a main window; GTK then shows the dialog without a parent.
    GtkWindow* parent() const { return host_.main_window ? host_.main_window() : nullptr; }

    void file_dialog(bool save, const Json& o, PluginResponder respond) {
        auto* pending = new PendingDialog{std::move(respond), host_.permissions};
        pending->save = save;
        // Saving names a single file, so directory and multiple are ignored for it even when the
        // page sets them.
        pending->directory = !save && bool_option(o, "directory");
        pending->multiple = !save && bool_option(o, "multiple");
        const GtkFileChooserAction action = save                 ? GTK_FILE_CHOOSER_ACTION_SAVE
                                            : pending->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                 : GTK_FILE_CHOOSER_ACTION_OPEN;
        std::string title = text_option(o, "title", save ? "Save File" : pending->directory ? "Select Folder" : "Open File");
        GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent(), action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                        save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_select_multiple(chooser, pending->multiple);
        if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // Start in the home folder rather than the "Recent" list, unless told otherwise.
        if (auto home = platform::home_dir()) gtk_file_chooser_set_current_folder(chooser, home->c_str());
        // For a save, "/home/u/out.json" opens /home/u with "out.json" typed in, unless that path
        // is itself a folder, which is then opened. A relative "out.json" only fills in the name
        // and leaves the starting folder as it was.
        if (std::string def = text_option(o, "defaultPath"); !def.empty()) {
            std::filesystem::path p(def);
            std::error_code ec;
            if (std::filesystem::is_directory(p, ec)) {
                gtk_file_chooser_set_current_folder(chooser, def.c_str());
            } else {
                if (p.has_parent_path() && p.is_absolute())
                    gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
                if (save) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
                else if (p.is_absolute()) gtk_file_chooser_set_filename(chooser, def.c_str());
            }
        }
        add_filters(chooser, o);
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        // The signal carries the record, and control returns to the caller right after the dialog
        // is shown; the answer comes later from the main loop.
        g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
        gtk_widget_show(dialog);
    }

    void message_dialog(const Json& args, GtkButtonsType buttons, bool boolean_answer, PluginResponder respond) {
        // A question is modal for the page too: clicks that reach the page without passing the
        // window system's grab (automation, say) ask nothing more while one is open.
        if (boolean_answer && open_question_) {
            // The open box is brought forward and the new question gets the answer No at once,
            // without a record being made. Plain messages skip this check and can still appear.
            gtk_window_present(GTK_WINDOW(open_question_));
            return respond(Json(false));
        }
        // One arm is a temporary, so the expression yields a new object even when args is used;
        // the reference keeps it alive to the end of the function.
        const Json& o = args.is_object() ? args : Json::object();
        std::string message = text_option(o, "message");
        std::string title = text_option(o, "title");
        auto* pending = new PendingDialog{std::move(respond), host_.permissions};
        pending->boolean_answer = boolean_answer;
        // The text goes through "%s" so that a percent sign from the page is not read as a format.
        // With a title, the title is the headline and the message the smaller text below; without
        // one, the message is the headline.
        GtkWidget* dialog = gtk_message_dialog_new(parent(), GTK_DIALOG_MODAL, message_type(o), buttons, "%s",
                                                   title.empty() ? message.c_str() : title.c_str());
        if (!title.empty())
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Vantorel Desktop" : title.c_str());
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons == GTK_BUTTONS_YES_NO ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
        // Over the window and holding its input until answered.
        if (GtkWindow* owner = parent()) gtk_window_set_transient_for(GTK_WINDOW(dialog), owner);
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
        if (boolean_answer) {
            open_question_ = dialog;
            // The handler clears the member through this pointer, so the plugin has to outlive the
            // box.
            pending->open_question = &open_question_;
        }
        g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
        gtk_widget_show(dialog);
    }

    HostServices host_;
    GtkWidget* open_question_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin(const HostServices& host) { return std::make_unique<DialogPlugin>(host); }

}  // namespace vantorel::host
