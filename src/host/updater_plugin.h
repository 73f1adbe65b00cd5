/*
 * Declares a plugin that turns the blocking update functions into operations answered from worker
 * threads.
 */
#pragma once
// "plugin:updater|check" and "plugin:updater|download_and_install".
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/plugin.h"
#include "host/updater.h"

namespace vantorel::host {

class UpdaterPlugin : public Plugin {
public:
    UpdaterPlugin(PluginServices services, updater::Config config);
    ~UpdaterPlugin() override;  // cancels a running download and waits for the workers

    std::string_view name() const override { return "updater"; }
    void call(std::string_view op, const Json& args, PluginResponder respond) override;

private:
    void run(std::function<void()> work);

    PluginServices services_;
    updater::Config config_;
    // Set once, by the destructor, and never reset.
    std::atomic<bool> cancel_{false};
    std::atomic<bool> installing_{false};
    // Guards releases_, next_rid_ and workers_; config_ is only read once the constructor is done.
    std::mutex mutex_;
    std::map<std::int64_t, std::shared_ptr<const updater::Release>> releases_;  // by rid
    std::int64_t next_rid_ = 1;
    struct Worker {
        std::thread thread;
        // Shared with the thread, since a Worker moves within the vector while its thread may
        // still have to write the flag.
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers_;
};

std::unique_ptr<Plugin> make_updater_plugin(const PluginServices& services);

}  // namespace vantorel::host
