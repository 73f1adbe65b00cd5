/*
 * Looks up a named call in the command table, checks and extracts its arguments, runs the handler
 * and passes the result to the caller's responder. Extraction turns the payload into values in the
 * order of the spec's arguments, and the handler reads them back by index. At-once commands run on
 * the calling thread, the others on a thread pool whose running count lets callers wait for idle.
 * A separate parser for call text refuses deep nesting and repeated keys before a payload is made.
 */
#include "dispatch/dispatcher.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <fmt/format.h>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "dispatch/command_groups.h"
#include "base/json_mismatch.h"

namespace vantorel {
namespace {

std::string invalid_type(const Json& v, std::string_view expected) { return invalid_type_text(v, expected); }
std::string invalid_value(const Json& v, std::string_view expected) { return invalid_value_text(v, expected); }

using Check = std::expected<void, std::string>;

// Integers only; fractions and other types are refused, out-of-range values too.
template <typename T>
Check check_integer(const Json& v, std::string_view expected) {
    // The parser stores non-negative integers as unsigned, and is_number_integer is true for those
    // too, so this branch comes first: read as int64, a value above 2^63-1 would turn negative.
    // For i32, 2147483648 lands here, exceeds 2147483647 and is an invalid value, not an invalid
    // type.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return std::unexpected(invalid_value(v, expected));
        return {};
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        // For an unsigned T the sign is tested before the cast, because -1 cast to uint64 becomes
        // 18446744073709551615 and would pass as a u64.
        if constexpr (std::is_unsigned_v<T>) {
            if (n < 0) return std::unexpected(invalid_value(v, expected));
            if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return std::unexpected(invalid_value(v, expected));
        } else {
            if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
                return std::unexpected(invalid_value(v, expected));
        }
        return {};
    }
    return std::unexpected(invalid_type(v, expected));
}

Check check_string(const Json& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
    return {};
}

Check check_sequence(const Json& v) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    return {};
}

struct FieldSpec {
    std::string_view name;
    enum { Str, U32, U64 } kind;
};

Check check_field(const FieldSpec& f, const Json& v) {
    return f.kind == FieldSpec::Str   ? check_string(v)
           : f.kind == FieldSpec::U32 ? check_integer<std::uint32_t>(v, "u32")
                                      : check_integer<std::uint64_t>(v, "u64");
}

// A record object: every listed field required, unknown ones ignored. Where allowed,
// also an array of exactly the fields' values in order.
Check check_record(const Json& v, std::span<const FieldSpec> fields, std::string_view what, bool allow_array = false) {
    if (allow_array && v.is_array()) {
        if (v.size() != fields.size())
            return std::unexpected(fmt::format("invalid length {}, expected {} with {} elements", v.size(), what,
                                               fields.size()));
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (Check c = check_field(fields[i], v[i]); !c) return c;
        return {};
    }
    if (!v.is_object()) return std::unexpected(invalid_type(v, what));
    for (const auto& f : fields) {
        auto it = v.find(f.name);
        if (it == v.end()) return std::unexpected(fmt::format("missing field `{}`", f.name));
        if (Check c = check_field(f, *it); !c) return c;
    }
    return {};
}

constexpr FieldSpec kSyncFileFields[] = {
    {"filepath", FieldSpec::Str}, {"content", FieldSpec::Str},
    {"content_hash", FieldSpec::Str}, {"file_size", FieldSpec::U64}};
// The order is also the layout of the array form: ["a","b",1,"t","u"] passes with 1 as version.
// Reordering the rows would change how such arrays are read.
constexpr FieldSpec kSyncMetaFields[] = {
    {"skill_id", FieldSpec::Str}, {"skill_slug", FieldSpec::Str}, {"version", FieldSpec::U32},
    {"synced_at", FieldSpec::Str}, {"platform_url", FieldSpec::Str}};

// Checks shape only and changes nothing. The accessors in Args rely on it: file_entries indexes
// e[0] and e[1] without a test because each entry was found here to be an array of two strings.
Check check_value(ArgType type, const Json& v) {
    switch (type) {
        case ArgType::Text:
        case ArgType::OptText: return check_string(v);
        case ArgType::Path:
        case ArgType::AbsPath: {
            if (auto c = check_string(v); !c) return c;
            const auto& text = v.get_ref<const std::string&>();
            // A NUL would cut the path short at the system call.
            if (text.find('\0') != std::string::npos)
                return std::unexpected(std::string("a path must not hold a NUL character"));
            // A relative path would land wherever the process's working folder is.
            if (type == ArgType::AbsPath && (text.empty() || text.front() != '/'))
                return std::unexpected(fmt::format("expected an absolute path, got \"{}\"", text));
            return {};
        }
        case ArgType::TextList:
            if (auto c = check_sequence(v); !c) return c;
            for (const auto& e : v)
                if (auto c = check_string(e); !c) return c;
            return {};
        case ArgType::SkillFileEntries:
            if (auto c = check_sequence(v); !c) return c;
            for (const auto& e : v) {
                if (!e.is_array()) return std::unexpected(invalid_type(e, "a tuple of size 2"));
                if (e.size() != 2) return std::unexpected(fmt::format("invalid length {}, expected a tuple of size 2", e.size()));
                for (const auto& s : e)
                    if (auto c = check_string(s); !c) return c;
            }
            return {};
        case ArgType::SyncFiles:
            if (auto c = check_sequence(v); !c) return c;
            for (const auto& e : v)
                if (auto c = check_record(e, kSyncFileFields, "struct SyncFile"); !c) return c;
            return {};
        case ArgType::SyncMetaRecord: return check_record(v, kSyncMetaFields, "struct SyncMeta", true);
        case ArgType::Bytes:
            if (v.is_binary()) return {};
            if (auto c = check_sequence(v); !c) return c;
            for (const auto& e : v)
                if (auto c = check_integer<std::uint8_t>(e, "u8"); !c) return c;
            return {};
        case ArgType::OptI32: return check_integer<std::int32_t>(v, "i32");
        case ArgType::OptU64: return check_integer<std::uint64_t>(v, "u64");
        case ArgType::OptBool:
            if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
            return {};
    }
    return std::unexpected(std::string("unsupported argument type"));
}

// These types take their fallback when the key is missing or null. A new optional ArgType left out
// of this list would be treated as required.
bool is_optional(ArgType t) {
    return t == ArgType::OptText || t == ArgType::OptI32 || t == ArgType::OptU64 || t == ArgType::OptBool;
}

std::string arg_error(std::string_view key, std::string_view command, std::string_view cause) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, cause);
}

// The order of the groups becomes the order of the table. Names and keys are string_views, so the
// text they point to must outlive the table.
std::vector<CommandSpec> assemble_table() {
    std::vector<CommandSpec> table;
    for (auto group : {builtin_commands, tool_install_commands, skill_file_commands, catalog_commands,
                       sync_commands, installer_commands}) {
        auto rows = group();
        std::move(rows.begin(), rows.end(), std::back_inserter(table));
    }
    return table;
}

// Argument errors return before the handler starts. Accessors of Args throw on a bad index or a
// mismatched type; inside the try, that becomes an error result as well.
CommandResult run_body(const CommandSpec& spec, Payload payload, const CommandContext& ctx) {
    auto args = extract_args(spec, std::move(payload));
    if (!args) return std::unexpected(args.error());
    try {
        return spec.handler(*args, ctx);
    } catch (const std::exception& e) {
        // A body should answer its own errors; never let one escape into the host.
        return std::unexpected(fmt::format("Failed to run {}: {}", spec.name, e.what()));
    }
}

}  // namespace

// Handles both forms that check_value admits for Bytes. From the binary form only the bytes are
// copied out, not the subtype.
std::vector<std::uint8_t> Args::bytes(std::size_t i) const {
    const Json& v = values_.at(i);
    if (v.is_binary()) return v.get_binary();
    return v.get<std::vector<std::uint8_t>>();
}

std::optional<std::string> Args::opt_text(std::size_t i) const {
    const Json& v = values_.at(i);
    if (v.is_null()) return std::nullopt;
    return v.get<std::string>();
}

std::vector<std::pair<std::string, std::string>> Args::file_entries(std::size_t i) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : values_.at(i)) out.emplace_back(e[0].get<std::string>(), e[1].get<std::string>());
    return out;
}

// Built on the first call; initialisation of a function-local static is thread-safe. The vector is
// const afterwards, so pointers into it stay valid, which queued tasks rely on for their spec.
const std::vector<CommandSpec>& command_table() {
    static const std::vector<CommandSpec> table = assemble_table();
    return table;
}

const CommandSpec* find_command(std::string_view name) {
    // No command name is shorter than 9 or longer than 31 bytes.
    if (name.size() < 9 || name.size() > 31) return nullptr;
    for (const auto& spec : command_table())
        if (spec.name == name) return &spec;
    return nullptr;
}

// Walks the spec's arguments, not the payload's keys: unknown keys are ignored, errors name the
// first bad argument in table order, and index i of the result matches spec.args[i]. That is why a
// missing optional argument still pushes a value.
std::expected<Args, std::string> extract_args(const CommandSpec& spec, Payload payload) {
    std::vector<Json> values;
    values.reserve(spec.args.size());
    // Null when the payload holds raw bytes. The refusal sits inside the loop, so a command
    // without arguments accepts bytes too.
    Json* object = std::get_if<Json>(&payload);
    for (const auto& arg : spec.args) {
        if (!object)
            return std::unexpected(arg_error(arg.key, spec.name,
                fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                            spec.name, arg.key)));
        Json* found = nullptr;
        // A JSON value that is no object counts as one without keys: [1] gives optional arguments
        // their fallbacks and makes the first required one missing.
        if (object->is_object()) {
            auto it = object->find(arg.key);
            if (it != object->end()) found = &*it;
        }
        if (!found) {
            if (!is_optional(arg.type))
                return std::unexpected(arg_error(arg.key, spec.name,
                    fmt::format("command {} missing required key {}", spec.name, arg.key)));
            values.push_back(arg.fallback);
            continue;
        }
        // Null for a required argument goes on to check_value, which reports an invalid type, not
        // a missing key.
        if (found->is_null() && is_optional(arg.type)) {
            values.push_back(arg.fallback);
            continue;
        }
        if (auto ok = check_value(arg.type, *found); !ok)
            return std::unexpected(arg_error(arg.key, spec.name, ok.error()));
        // check_record has confirmed the fields, so indexing cannot insert nulls. The array form
        // skips this block and is passed on as an array, so a handler may see either shape.
        if (arg.type == ArgType::SyncMetaRecord && found->is_object()) {
            // Only the five known fields go on; nothing else is copied.
            Json record = Json::object();
            for (const auto& f : kSyncMetaFields) record[std::string(f.name)] = (*found)[f.name];
            values.push_back(std::move(record));
            continue;
        }
        // A key named twice in the table would find its value moved away; none is.
        values.push_back(std::move(*found));
    }
    return Args(std::move(values));
}

namespace {

// Deepest nesting of arrays and objects in a JSON text; strings skipped.
// Stops counting once past `limit`.
std::size_t nesting_depth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') {
            if (++depth > deepest && (deepest = depth) > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

std::expected<Json, CallJsonError> parse_call_json(std::string_view text) {
    if (nesting_depth(text, kMaxCallNesting) > kMaxCallNesting)
        return std::unexpected(
            CallJsonError{fmt::format("the value nests deeper than {} levels", kMaxCallNesting), {}});
    // Per open object: the keys seen so far and the key it sits under.
    struct Level {
        std::unordered_set<std::string> keys;
        std::string under;
        bool is_object;
    };
    // Holds arrays as well as objects, so that each end event pops its own start.
    std::vector<Level> open;
    std::string last_key;
    std::optional<CallJsonError> fault;
    // The parser keeps going after a false return, which only discards the value at hand. Once a
    // fault is set, later events are therefore ignored and the first repeat is the one reported.
    auto callback = [&](int, Json::parse_event_t event, Json& parsed) -> bool {
        using E = Json::parse_event_t;
        if (fault) return false;
        switch (event) {
            // exchange hands the pending key to the new level and clears it, so an object inside
            // an array gets an empty name, not the array's.
            case E::object_start: open.push_back({{}, std::exchange(last_key, {}), true}); break;
            case E::array_start: open.push_back({{}, std::exchange(last_key, {}), false}); break;
            case E::object_end:
            case E::array_end:
                if (!open.empty()) open.pop_back();
                break;
            case E::key: {
                last_key = parsed.get<std::string>();
                auto& keys = open.back().keys;
                if (!keys.insert(last_key).second) {
                    CallJsonError e{fmt::format("duplicate field `{}`", last_key), {}};
                    // Starts at 1 because the top level sits under no key. For a repeated filepath
                    // in {"args":{"files":[{...}]}} the levels are named "", "args", "files" and
                    // "", giving args, files.
                    for (std::size_t i = 1; i < open.size(); ++i)
                        if (!open[i].under.empty()) e.where.push_back(open[i].under);
                    fault = std::move(e);
                    return false;
                }
                break;
            }
            case E::value: last_key.clear(); break;
        }
        return true;
    };
    Json value;
    try {
        value = Json::parse(text, callback, true);
    } catch (const std::exception& e) {
        // A repeat found before the syntax error wins: {"a":1,"a":2 is reported as a duplicate
        // though it is also unfinished.
        if (fault) return std::unexpected(std::move(*fault));
        return std::unexpected(CallJsonError{e.what(), {}, true});
    }
    if (fault) return std::unexpected(std::move(*fault));
    return value;
}

std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

struct Dispatcher::Pool {
    explicit Pool(unsigned threads) : pool(threads) {}
    asio::thread_pool pool;
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;
};

// hardware_concurrency may return 0 when the count is unknown; the max with 4 covers that.
Dispatcher::Dispatcher(CommandContext context, unsigned threads)
    : context_(std::make_shared<const CommandContext>(std::move(context))),
      pool_(std::make_unique<Pool>(threads ? threads : std::max(4u, std::thread::hardware_concurrency()))) {}

// Joining lets queued tasks finish, so their responders still run; the pool's own destructor would
// stop it first. Tasks hold a raw Pool pointer, so they must be done before pool_ is freed.
Dispatcher::~Dispatcher() {
    pool_->pool.join();
}

bool Dispatcher::dispatch_command(std::string_view name, Payload payload, Responder responder) {
    const CommandSpec* spec = find_command(name);
    if (!spec) return false;
    if (spec->mode == Mode::AtOnce) {
        responder(run_body(*spec, std::move(payload), *context_));
        return true;
    }
    {
        // Counted before posting, so wait_idle cannot see zero between the post and the task's
        // start.
        std::lock_guard lock(pool_->mutex);
        ++pool_->running;
    }
    asio::post(pool_->pool, [spec, payload = std::move(payload), responder = std::move(responder),
                             ctx = context_, pool = pool_.get()]() mutable {
        // Answering before the decrement means that wait_idle returns only after the answers are
        // out. A responder must not call wait_idle from a pool thread: its own call is still
        // counted, so the wait would not end.
        responder(run_body(*spec, std::move(payload), *ctx));
        std::lock_guard lock(pool->mutex);
        if (--pool->running == 0) pool->idle.notify_all();
    });
    return true;
}

void Dispatcher::wait_idle() {
    std::unique_lock lock(pool_->mutex);
    pool_->idle.wait(lock, [this] { return pool_->running == 0; });
}

}  // namespace vantorel
