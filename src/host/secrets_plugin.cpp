/*
 * Looks up, stores and deletes named secrets through libsecret for callers that pass JSON. call()
 * checks the operation and its arguments on the caller's thread and answers bad ones there; good
 * ones become jobs in a queue. A single worker thread takes them in order and makes the blocking
 * libsecret calls, so their answers are given on that thread. mutex_ guards the queue and the stop
 * flag, and a Deadline cancels a job's call when its time is up.
 */
#include "host/secrets_plugin.h"

#include <libsecret/secret.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "host/desktop_session.h"

namespace vantorel::host {
namespace {

const SecretSchema* token_schema() {
    // Static, so the returned pointer stays valid. Stored items are matched by the schema name and
    // the `key` attribute, so changing either would make existing ones impossible to find. The
    // entry with a null name ends the attribute list.
    static const SecretSchema schema = {
        "com.vantorel.desktop.Secret",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

enum class Op { Get, Set, Delete };

std::optional<Op> parse_op(std::string_view op) {
    if (op == "get") return Op::Get;
    if (op == "set") return Op::Set;
    if (op == "delete") return Op::Delete;
    return std::nullopt;
}

// Keys are names the front end chooses, never paths or free text.
bool valid_key(const std::string& key) {
    if (key.empty() || key.size() > 64) return false;
    // Plain ranges do not depend on the locale as islower() would. Capitals, dots, slashes and
    // spaces are all refused.
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    return true;
}

// Accepts a null error, and leaves freeing a real one to the caller.
std::string unavailable(GError* error) {
    std::string text = "Secret Service unavailable: ";
    text += error && error->message ? error->message : "unknown error";
    return text;
}

// Cancels the call in flight when it outlives the deadline (a prompt nobody answers, a stuck bus).
class Deadline {
public:
    Deadline(GCancellable* cancellable, std::chrono::milliseconds timeout)
        : cancellable_(cancellable), watcher_([this, timeout] {
              std::unique_lock lock(mutex_);
              // This is false only if the time ran out with done_ still unset; the predicate also
              // covers stray wake-ups. expired_ is set before the cancel, so a call that fails
              // because of it finds expired() true.
              if (!done_cv_.wait_for(lock, timeout, [this] { return done_; })) {
                  expired_ = true;
                  g_cancellable_cancel(cancellable_);
              }
          }) {}
    // Setting done_ under the lock keeps the watcher from missing it between its test and its
    // wait. The lock must be released before the join, or the watcher could not wake up and
    // finish.
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        watcher_.join();
    }
    bool expired() {
        std::lock_guard lock(mutex_);
        return expired_;
    }

private:
    // Not owned, so it has to outlive this object.
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    bool expired_ = false;
    // Declared last because the thread starts at once and uses the members above, which must
    // already exist.
    std::thread watcher_;
};

bool has_default_collection(GCancellable* cancellable, GError** error) {
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, error);
    if (!service) return false;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, error);
    g_object_unref(service);
    // Null without an error means that no collection has the default alias; with an error the
    // lookup itself failed. run_op reports the two differently.
    if (!collection) return false;
    g_object_unref(collection);
    return true;
}

PluginResult run_op(Op op, const std::string& key, const std::string& value, std::chrono::milliseconds timeout) {
    // Without a session bus libsecret would only have GLib try, and fail, to start one.
    if (!session_bus_expected()) return std::unexpected(std::string("Secret Service unavailable: no session bus"));
    // Created outside the block below, so it outlives the Deadline whose thread may cancel it.
    std::unique_ptr<GCancellable, decltype(&g_object_unref)> cancellable(g_cancellable_new(), g_object_unref);
    GError* error = nullptr;
    // Null is the answer for a successful set or delete, and also for a get that finds no item.
    PluginResult result = Json(nullptr);
    bool expired = false;
    bool missing_default = false;
    {
        Deadline deadline(cancellable.get(), timeout);
        switch (op) {
            case Op::Get: {
                gchar* found = secret_password_lookup_sync(token_schema(), cancellable.get(), &error, "key",
                                                           key.c_str(), nullptr);
                if (found) {
                    // Copied first, because the text belongs to libsecret and has to be returned
                    // through its own free function.
                    result = Json(std::string(found));
                    secret_password_free(found);
                }
                break;
            }
            case Op::Set: {
                // Without a default keyring, storing would ask the user to create one through a prompt
                // that may never show (no prompter in the session); report the service as unusable instead.
                if (!has_default_collection(cancellable.get(), &error)) {
                    if (!error) missing_default = true;
                    break;
                }
                std::string label = "Vantorel Desktop " + key;
                // Storing under a key that already exists replaces the old item. The final null
                // ends the attribute list.
                secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                           cancellable.get(), &error, "key", key.c_str(), nullptr);
                break;
            }
            case Op::Delete:
                // Clearing an item that is not there is not an error.
                secret_password_clear_sync(token_schema(), cancellable.get(), &error, "key", key.c_str(), nullptr);
                break;
        }
        expired = deadline.expired();
    }
    if (missing_default) return std::unexpected(std::string("Secret Service unavailable: no default keyring"));
    // Being expired only chooses the wording. A call that succeeded just as the time ran out has
    // no error, and its result stands.
    if (error) {
        std::string text = expired ? std::string("Secret Service unavailable: no answer in time") : unavailable(error);
        g_error_free(error);
        return std::unexpected(text);
    }
    return result;
}

}  // namespace

SecretsPlugin::SecretsPlugin(std::chrono::milliseconds timeout) : timeout_(timeout), worker_([this] { run(); }) {}

SecretsPlugin::~SecretsPlugin() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Jobs already queued are still run before the worker ends, so this can block while they wait
    // for the service.
    worker_.join();
}

void SecretsPlugin::call(std::string_view op_name, const Json& args, PluginResponder respond) {
    auto op = parse_op(op_name);
    if (!op) return respond(std::unexpected("Unknown secrets operation: " + std::string(op_name)));
    if (!args.is_object() || !args.contains("key") || !args["key"].is_string())
        return respond(std::unexpected(std::string("Missing argument key")));
    std::string key = args["key"].get<std::string>();
    if (!valid_key(key)) return respond(std::unexpected("Invalid secret key: " + key));
    std::string value;
    if (*op == Op::Set) {
        if (!args.contains("value") || !args["value"].is_string())
            return respond(std::unexpected(std::string("Missing argument value")));
        value = args["value"].get<std::string>();
    }
    {
        std::lock_guard lock(mutex_);
        // The job holds its own copies of everything it needs, since `args` may be gone by the
        // time it runs.
        jobs_.push_back([op = *op, key = std::move(key), value = std::move(value), respond = std::move(respond),
                         timeout = timeout_] { respond(run_op(op, key, value, timeout)); });
    }
    wake_.notify_one();
}

// One worker keeps the calls in the order they came, so a sign-out never overtakes its sign-in.
void SecretsPlugin::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Waking with an empty queue means stopping. While jobs remain the loop goes on even
            // after the stop flag is set, so each one gets its answer.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run without the lock, so call() can queue more while this one blocks, even from inside a
        // responder.
        job();
    }
}

}  // namespace vantorel::host
