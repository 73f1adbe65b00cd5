#pragma once
// One call through a fresh dispatcher, waiting for its answer.
#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"

namespace vantorel::testing {

inline CommandResult call_command(std::string_view name, Payload args, CommandContext context = {}) {
    Dispatcher d(std::move(context));
    CommandResult out = std::unexpected(std::string("no answer"));
    EXPECT_TRUE(d.dispatch_command(name, std::move(args), [&](CommandResult r) { out = std::move(r); })) << name;
    d.wait_idle();
    // An answer written straight to wire text reads back as the document it stands for.
    if (out && is_wire_text(*out)) out = Json::parse(to_wire(*out));
    return out;
}

inline CommandResult call_command(std::string_view name, Json args = Json::object(), CommandContext context = {}) {
    return call_command(name, Payload(std::move(args)), std::move(context));
}

}  // namespace vantorel::testing
