#pragma once
// Keeps the front end's session tokens in the desktop's Secret Service (libsecret over D-Bus).
// Operations: get {key} -> text or null; set {key, value} -> null; delete {key} -> null.
// They run in order on a worker thread; a Secret Service that does not answer in time fails the call.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "host/plugin.h"

namespace vantorel::host {

class SecretsPlugin : public Plugin {
public:
    explicit SecretsPlugin(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    ~SecretsPlugin() override;
    SecretsPlugin(const SecretsPlugin&) = delete;
    SecretsPlugin& operator=(const SecretsPlugin&) = delete;

    std::string_view name() const override { return "secrets"; }
    void call(std::string_view op, const Json& args, PluginResponder respond) override;

private:
    void run();

    std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace vantorel::host
