#pragma once
// One call through a fresh dispatcher, waiting for its answer.
#include <gtest/gtest.h>

#include "lib/dispatcher.h"

namespace vantorel::testing {

inline CommandResult call_command(std::string_view name, Payload args = Json::object()) {
    Dispatcher d({});
    CommandResult out = std::unexpected(std::string("no answer"));
    EXPECT_TRUE(d.dispatch_command(name, std::move(args), [&](CommandResult r) { out = std::move(r); })) << name;
    d.wait_idle();
    return out;
}

}  // namespace vantorel::testing
