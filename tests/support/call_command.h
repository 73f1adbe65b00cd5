#pragma once
// One call through the real dispatcher, waiting for the answer.
#include <gtest/gtest.h>

#include "lib/dispatcher.h"

namespace vantorel::testing {

inline CommandResult call_command(std::string_view name, Json args = Json::object()) {
    Dispatcher d({});
    CommandResult out = std::unexpected(std::string("no answer"));
    EXPECT_TRUE(d.dispatch_command(name, std::move(args), [&](CommandResult r) { out = std::move(r); })) << name;
    d.wait_idle();
    return out;
}

}  // namespace vantorel::testing
