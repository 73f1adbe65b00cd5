/*
 * Plays tables of web process deaths through a ReloadGuard and checks the action it picks at each
 * one. Every case starts with a new guard and a 30 s window and runs its steps in order, so an
 * outcome depends on the steps before it. The times are computed, not read from the clock, so
 * nothing has to wait.
 */
#include "host/recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantorel::host {
namespace {

using namespace std::chrono_literals;
using Action = ReloadGuard::Action;

TEST(ReloadGuardTest, DecidesWhatADeadWebProcessLeadsTo) {
    struct Step {
        ReloadGuard::Clock::duration at;  // since the start
        bool app_page_before = false;     // an app page committed just before this death
        Action expected;
        bool reset_before = false;  // the window's own notice asked for the page again
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Loading an app page lifts the giving-up but keeps the time of the last reload. In the last
    // case that time is still 0 s, so a death at 5 s is within 30 s and shows the notice again,
    // while a link followed at 60 s reloads. A reset forgets the time too, so the death at 4 s
    // reloads.
    const std::vector<Case> cases = {
        {"a first death reloads", {{0s, false, Action::reload}}},
        {"deaths far apart reload each time", {{0s, false, Action::reload}, {31s, true, Action::reload},
                                               {70s, true, Action::reload}}},
        {"a death right after the reload shows the notice",
         {{0s, false, Action::reload}, {2s, true, Action::show_notice}}},
        {"the notice page dying too is left alone, however long after",
         {{0s, false, Action::reload}, {2s, true, Action::show_notice}, {3s, false, Action::own_notice},
          {300s, false, Action::own_notice}}},
        {"the notice's reload link arms the guard again",
         {{0s, false, Action::reload}, {2s, true, Action::show_notice}, {60s, true, Action::reload},
          {61s, true, Action::show_notice}}},
        {"the window's own notice starts over: the next death reloads",
         {{0s, false, Action::reload}, {2s, true, Action::show_notice}, {3s, false, Action::own_notice},
          {4s, true, Action::reload, true}, {5s, true, Action::show_notice}}},
        {"following the link at once and dying again still does not loop",
         {{0s, false, Action::reload}, {2s, true, Action::show_notice}, {5s, true, Action::show_notice}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReloadGuard guard(30s);
        const auto start = ReloadGuard::Clock::time_point{} + 1000s;
        for (const auto& step : c.steps) {
            // The reset comes before the page commit, the order in which a page asked for again
            // would load.
            if (step.reset_before) guard.reset();
            if (step.app_page_before) guard.on_app_page_committed();
            EXPECT_EQ(guard.on_terminated(start + step.at), step.expected) << "at " << step.at.count();
        }
    }
}

}  // namespace
}  // namespace vantorel::host
