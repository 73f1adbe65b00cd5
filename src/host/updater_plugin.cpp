/*
 * Answers the two updater operations by running their blocking work on worker threads, so call()
 * does not wait for the network. A check stores the offered release under a number, the rid, and
 * an install names that rid to get the release back, so a check has to come first. Download events
 * go out through the channel given with the install, and the outcome through the responder. The
 * mutex covers the worker list and the stored releases, while atomics carry cancellation and the
 * one-install rule.
 */
#include "host/updater_plugin.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace vantorel::host {

UpdaterPlugin::UpdaterPlugin(PluginServices services, updater::Config config)
    : services_(std::move(services)), config_(std::move(config)) {
    // Off the main thread: the executable's folder may be a large one.
    run([path = config_.install_path] { updater::sweep_update_leftovers(path); });
}

UpdaterPlugin::~UpdaterPlugin() {
    cancel_ = true;
    // The list is taken out under the lock but joined without it: a check worker locks mutex_ to
    // store its release and could not finish while this thread held it.
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers)
        if (w.thread.joinable()) w.thread.join();
}

void UpdaterPlugin::run(std::function<void()> work) {
    std::vector<Worker> finished;
    {
        std::lock_guard lock(mutex_);
        // Ended workers move to the back and then out of the list. Destroying a std::thread that
        // is still joinable would terminate the process, so they are kept for the joins below.
        auto ended = std::partition(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.done->load(); });
        std::move(ended, workers_.end(), std::back_inserter(finished));
        workers_.erase(ended, workers_.end());
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([work = std::move(work), done] {
                                work();
                                *done = true;
                            }),
                            done});
    }
    // done is set as a worker's last step, so these joins are short.
    for (auto& w : finished) w.thread.join();
}

void UpdaterPlugin::call(std::string_view op, const Json& args, PluginResponder respond) {
    if (op == "check") {
        return run([this, respond] {
            auto found = updater::check(config_);
            if (!found) return respond(std::unexpected(found.error()));
            if (!*found) return respond(Json(nullptr));
            auto release = std::make_shared<const updater::Release>(std::move(**found));
            std::int64_t rid;
            {
                std::lock_guard lock(mutex_);
                rid = next_rid_++;
                // Stored for the life of the plugin, so an install that failed can be tried again
                // with the same rid.
                releases_[rid] = release;
            }
            respond(Json{{"rid", rid},
                         {"currentVersion", release->current_version},
                         {"version", release->version.text()},
                         {"date", release->date ? Json(*release->date) : Json(nullptr)},
                         {"body", release->notes ? Json(*release->notes) : Json(nullptr)},
                         {"rawJson", release->raw}});
        });
    }
    if (op == "download_and_install") {
        if (!args.is_object() || !args.contains("rid") || !args["rid"].is_number_integer())
            return respond(std::unexpected(std::string("invalid args `rid`: expected an integer")));
        if (!args.contains("onEvent") || !services_.channel)
            return respond(std::unexpected(std::string("invalid args `onEvent`: expected a channel")));
        ChannelSend send = services_.channel(args["onEvent"]);
        if (!send) return respond(std::unexpected(std::string("invalid args `onEvent`: expected a channel")));
        std::shared_ptr<const updater::Release> release;
        {
            std::lock_guard lock(mutex_);
            auto it = releases_.find(args["rid"].get<std::int64_t>());
            if (it != releases_.end()) release = it->second;
        }
        if (!release) return respond(std::unexpected(fmt::format("No pending update with rid {}", args["rid"].dump())));
        // Taken after the argument checks, so a refused call never leaves the flag set; exchange
        // lets only one of two simultaneous calls see false.
        if (installing_.exchange(true))
            return respond(std::unexpected(std::string("An update is already being installed")));
        return run([this, respond, send, release] {
            updater::DownloadEvents events{
                [send](std::optional<std::uint64_t> length) {
                    send(Json{{"event", "Started"},
                              {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
                },
                [send](std::uint64_t chunk) {
                    send(Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
                },
                [send] { send(Json{{"event", "Finished"}}); }};
            auto done = updater::download_and_install(config_, *release, events, &cancel_);
            // Cleared before the answer, so a caller that retries on an error is not refused.
            installing_ = false;
            if (!done) return respond(std::unexpected(done.error()));
            respond(Json(nullptr));
        });
    }
    respond(std::unexpected(fmt::format("Unknown operation: updater|{}", op)));
}

std::unique_ptr<Plugin> make_updater_plugin(const PluginServices& services) {
    return std::make_unique<UpdaterPlugin>(services, updater::build_config());
}

}  // namespace vantorel::host
