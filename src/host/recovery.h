#pragma once
// What the window does when its web process dies: reload the page once, but not in a loop.
// Plain logic, no GTK, so the decisions can be tested on their own.
#include <chrono>

namespace vantorel::host {

class ReloadGuard {
public:
    using Clock = std::chrono::steady_clock;
    enum class Action {
        reload,       // reload the page and tell the user
        show_notice,  // it died again right after a reload: a static page instead
        own_notice,   // the static page itself died: the window draws a notice of its own, with no web process
    };

    explicit ReloadGuard(Clock::duration window) : window_(window) {}

    Action on_terminated(Clock::time_point now) {
        if (gave_up_) return Action::own_notice;
        if (reloaded_ && now - last_reload_ < window_) {
            gave_up_ = true;
            return Action::show_notice;
        }
        reloaded_ = true;
        last_reload_ = now;
        return Action::reload;
    }

    // An app page began to load again (the static page's reload link): watch it as before.
    void on_app_page_committed() { gave_up_ = false; }

    // The user asked for the page again from the window's own notice: a fresh start.
    void reset() { *this = ReloadGuard(window_); }

private:
    Clock::duration window_;
    bool reloaded_ = false;
    Clock::time_point last_reload_{};
    bool gave_up_ = false;
};

}  // namespace vantorel::host
