#pragma once
// One call through the real dispatcher, waiting for its answer.
#include <gtest/gtest.h>

#include "lib/dispatcher.h"

namespace vantorel::testing {

inline CommandResult call_command(const char* name, Json args = Json::object(), CommandContext ctx = {}) {
    Dispatcher d(std::move(ctx));
    CommandResult out = std::unexpected(std::string("no answer"));
    EXPECT_TRUE(d.dispatch_command(name, std::move(args), [&](CommandResult r) { out = std::move(r); }));
    d.wait_idle();
    return out;
}

}  // namespace vantorel::testing
