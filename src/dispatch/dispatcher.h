#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"

namespace vantorel {

using CommandResult = std::expected<Json, std::string>;
// Called exactly once per recognised call, from the dispatching thread or a pool thread.
using Responder = std::function<void(CommandResult)>;

// A call carries a JSON argument object, or raw bytes (which no command accepts).
using Payload = std::variant<Json, std::vector<std::uint8_t>>;

enum class ArgType {
    Text,
    Path,              // text naming a file or folder: no NUL character
    AbsPath,           // a Path that is absolute (where the command writes or creates)
    TextList,
    SkillFileEntries,  // [[relative path, content], ...]
    SyncFiles,         // [SyncFile, ...]
    SyncMetaRecord,    // SyncMeta object
    Bytes,             // [0..255, ...], or the bridge's compact binary form
    OptText,
    OptI32,
    OptU64,
    OptBool,
};

struct ArgSpec {
    std::string_view key;
    ArgType type;
    Json fallback = nullptr;  // default of an optional argument; null means none
};

enum class Mode { AtOnce, Task };

// What bodies may need from outside the core. The host fills it in.
struct CommandContext {
    std::string site_origin;  // maker's web site; the agent endpoint hangs off it
    // True when the user picked this path in a save dialog during this run.
    std::function<bool(const std::string&)> save_path_allowed;
};

// Extracted, type-checked argument values in table order (defaults filled in).
class Args {
public:
    explicit Args(std::vector<Json> values) : values_(std::move(values)) {}
    const std::string& text(std::size_t i) const { return values_.at(i).get_ref<const std::string&>(); }
    std::vector<std::string> texts(std::size_t i) const { return values_.at(i).get<std::vector<std::string>>(); }
    std::optional<std::string> opt_text(std::size_t i) const;
    std::int32_t i32(std::size_t i) const { return values_.at(i).get<std::int32_t>(); }
    std::uint64_t u64(std::size_t i) const { return values_.at(i).get<std::uint64_t>(); }
    bool boolean(std::size_t i) const { return values_.at(i).get<bool>(); }
    std::vector<std::uint8_t> bytes(std::size_t i) const;
    std::vector<std::pair<std::string, std::string>> file_entries(std::size_t i) const;
    const Json& json(std::size_t i) const { return values_.at(i); }

private:
    std::vector<Json> values_;
};

using Handler = CommandResult (*)(const Args&, const CommandContext&);

struct CommandSpec {
    std::string_view name;
    Mode mode;
    std::vector<ArgSpec> args;
    Handler handler;
};

// The whole table, assembled from each subsystem's group.
const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command(std::string_view name);

// Argument extraction with the wire's exact error texts; exposed for tests. The
// values are moved out of the payload, so large texts are never copied.
std::expected<Args, std::string> extract_args(const CommandSpec& spec, Payload payload);

// Calls from outside (the page's bridge, the command line) nest at most this deep.
inline constexpr std::size_t kMaxCallNesting = 128;

// A fault in a call's JSON text: the cause, and the object keys that lead from
// the top to the object holding it (empty at the top or for a syntax fault).
struct CallJsonError {
    std::string cause;
    std::vector<std::string> where;
    bool not_json = false;  // a syntax fault, not a refusal
};

// Parses a call's JSON text as it comes from outside. Nesting deeper than
// kMaxCallNesting is refused before anything is built (deep values would
// exhaust the stack when copied), and so is a key repeated within one object
// (which would otherwise let the last one win silently).
std::expected<Json, CallJsonError> parse_call_json(std::string_view text);

class Dispatcher {
public:
    explicit Dispatcher(CommandContext context, unsigned threads = 0);
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // True when the name is a command; the answer then goes through the responder
    // (before returning for at-once commands, later from a task for the others).
    // False, with nothing sent, for an unknown name.
    bool dispatch_command(std::string_view name, Payload payload, Responder responder);

    // Blocks until every spawned task has answered. Used by tools and tests.
    void wait_idle();

    const CommandContext& context() const { return *context_; }

private:
    struct Pool;
    std::shared_ptr<const CommandContext> context_;
    std::unique_ptr<Pool> pool_;
};

std::string not_found_text(std::string_view name);

}  // namespace vantorel
