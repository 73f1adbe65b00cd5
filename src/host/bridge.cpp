/*
 * Takes text messages from the page, checks where they come from, runs the named command or plugin
 * operation and sends back one answer per call. Bridge::handle parses the message, lifting large
 * Base64 values out first, then dispatches it with a responder backed by a shared PendingReply. An
 * answer is posted directly or, if the page asked for an address, put in ReplyStore and fetched in
 * parts through take_reply. Channels carry numbered messages beside those answers. ReplyStore
 * guards its state with a mutex, and methods ending in _locked expect the caller to hold it.
 */
#include "host/bridge.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <mutex>

namespace vantorel::host {
namespace {

// Sends the end marker once the last holder of the channel lets it go.
struct ChannelState {
    ChannelState(std::uint64_t id, Bridge::Post post, Bridge::ChannelSink sink)
        : id(id), post(std::move(post)), sink(std::move(sink)) {}
    // The end marker carries the number of messages sent: after messages 0, 1 and 2 its index is
    // 3, so a receiver can tell whether some are still on their way.
    ~ChannelState() {
        Json end = {{"index", next.load()}, {"end", true}};
        // The lambda copies sink and id because this object is gone by the time a posted task
        // runs.
        post([sink = sink, id = id, end = std::move(end)] { sink(id, end); });
    }
    // Call with `order` held, as Bridge::channel does.
    void send(const Json& message) {
        Json envelope = {{"index", next.fetch_add(1)}, {"message", message}};
        post([sink = sink, id = id, envelope = std::move(envelope)] { sink(id, envelope); });
    }
    std::uint64_t id;
    Bridge::Post post;
    Bridge::ChannelSink sink;
    std::atomic<std::uint64_t> next{0};
    std::mutex order;  // keeps index and posting in the same order across threads
};

}  // namespace

bool is_app_page(std::string_view uri) {
    if (!uri.starts_with(kAppOrigin)) return false;
    uri.remove_prefix(kAppOrigin.size());
    // The origin must end here or be followed by a path. Without this test a longer host name or
    // an added port that starts with the same characters would pass.
    return uri.empty() || uri.front() == '/';
}

// Accepts the standard alphabet with or without padding and returns nullopt for other characters,
// including whitespace and an "=" in the middle. Empty text gives an empty vector.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    // One table lookup per character: messages may carry tens of megabytes.
    static constexpr auto kValues = [] {
        std::array<std::int8_t, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
        return t;
    }();
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // One leftover character carries 6 bits, too few for a byte, so no valid encoding has this
    // length.
    if (text.size() % 4 == 1) return std::nullopt;
    // Exact once padding is gone: 7 characters give 7 * 3 / 4 = 5 bytes, three from the full group
    // and two from the three characters left.
    std::vector<std::uint8_t> out(text.size() * 3 / 4);
    std::size_t o = 0, i = 0;
    auto value = [&](std::size_t k) { return kValues[static_cast<unsigned char>(text[k])]; };
    for (; i + 4 <= text.size(); i += 4) {
        const int a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
        // An invalid character maps to -1, whose sign bit survives the OR, so one test covers four
        // characters.
        if ((a | b | c | d) < 0) return std::nullopt;
        const std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
        out[o++] = static_cast<std::uint8_t>(v >> 16);
        out[o++] = static_cast<std::uint8_t>(v >> 8);
        out[o++] = static_cast<std::uint8_t>(v);
    }
    std::uint32_t acc = 0;
    int bits = 0;
    for (; i < text.size(); ++i) {
        const int v = value(i);
        if (v < 0) return std::nullopt;
        // The tail of two or three characters: two give 12 bits, of which the upper 8 become a
        // byte and the last 4 are dropped.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[o++] = static_cast<std::uint8_t>((acc >> bits) & 0xFF);
        }
    }
    out.resize(o);
    return out;
}

namespace {

// The message text with each marked Base64 value lifted out and decoded: the
// JSON reader takes seconds over a string of tens of megabytes. Each lifted
// {"__vantorel_bytes__":"..."} becomes {"__vantorel_bytes__":N}, N indexing `blobs`.
struct Lifted {
    std::string text;
    std::vector<std::vector<std::uint8_t>> blobs;
};

// Returns nullopt when the marker does not occur, and the caller then parses the original text.
// The scan tracks strings so that marker-like text inside a string value is left alone.
std::optional<Lifted> lift_byte_values(std::string_view text) {
    // Matches the form without spaces only. An object spelled with spaces stays in the text and is
    // decoded later by decode_byte_args.
    const std::string open = fmt::format("{{\"{}\":\"", kBytesMarker);
    if (text.find(open) == std::string_view::npos) return std::nullopt;
    Lifted out;
    out.text.reserve(1024);
    bool in_string = false;
    // Start of the input not yet copied to out.text; text between lifted values is appended in
    // whole runs.
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character, so an escaped quotation mark does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
            continue;
        }
        // Outside every string a quotation mark is never escaped, so this is a
        // real object with that one key whose value is a string.
        if (c != '{' || text.compare(i, open.size(), open) != 0) continue;
        const std::size_t start = i + open.size();
        // Base64 has neither quotation marks nor backslashes, so the first quotation mark ends a
        // valid value. A value with an escape in it fails to decode and stays in place.
        const std::size_t end = text.find('"', start);
        if (end == std::string_view::npos || end + 1 >= text.size() || text[end + 1] != '}') continue;
        auto bytes = base64_decode(text.substr(start, end - start));
        if (!bytes) continue;  // left in place; reported when the arguments are read
        out.text.append(text.substr(copied, i - copied));
        out.text += fmt::format("{{\"{}\":{}}}", kBytesMarker, out.blobs.size());
        out.blobs.push_back(std::move(*bytes));
        // Resumes after the closing quotation mark and brace. i stops one earlier because the loop
        // adds one.
        copied = end + 2;
        i = end + 1;
    }
    out.text.append(text.substr(copied));
    return out;
}

// An argument the page's script sent as {"__vantorel_bytes__": Base64} goes on
// as the same bytes, held compactly instead of as an array of numbers.
// Error: the key of a malformed one.
std::expected<void, std::string> decode_byte_args(Json& args, std::vector<std::vector<std::uint8_t>>& lifted) {
    // Looks at the direct members of args; a marker nested deeper is left as it is.
    if (!args.is_object()) return {};
    for (auto& [key, value] : args.items()) {
        if (!value.is_object() || value.size() != 1) continue;
        auto marked = value.find(kBytesMarker);
        if (marked == value.end()) continue;
        // A number is an index made by lift_byte_values. One that is out of range falls through to
        // the string test and is reported as malformed.
        if (marked->is_number_unsigned() && marked->get<std::uint64_t>() < lifted.size()) {
            value = Json::binary(std::move(lifted[marked->get<std::size_t>()]));
            continue;
        }
        if (!marked->is_string()) return std::unexpected(key);
        auto bytes = base64_decode(marked->get_ref<const std::string&>());
        if (!bytes) return std::unexpected(key);  // the argument at fault
        value = Json::binary(std::move(*bytes));
    }
    return {};
}

}  // namespace


namespace {
// Compares without stopping at the first difference, so timing tells nothing of the key.
bool same_key(std::string_view given, std::string_view key) {
    // A length mismatch sets diff from the start and the OR below cannot clear it. The loop length
    // depends on the real key alone, with missing characters counted as 0.
    unsigned char diff = given.size() == key.size() ? 0 : 1;
    for (std::size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(key[i] ^ (i < given.size() ? given[i] : 0));
    return diff == 0;
}
}  // namespace

// Sets the timer function and at once schedules for answers already waiting. Without a timer, idle
// answers go only when put or take next sweeps.
void ReplyStore::sweep_with(Later later) {
    std::lock_guard lock(mutex_);
    later_ = std::move(later);
    schedule_locked(now_());
}

void ReplyStore::erase_locked(std::vector<Waiting>::iterator it) {
    // The size has to be subtracted before the erase invalidates the iterator; bytes_ stays the
    // sum of the waiting wire sizes.
    bytes_ -= it->wire.size();
    waiting_.erase(it);
}

void ReplyStore::sweep_locked(Clock::time_point now) {
    // The limit itself counts as idle, matching the timer, which is due at exactly touched +
    // kMaxIdle or just after.
    std::erase_if(waiting_, [&](const Waiting& w) { return now - w.touched >= kMaxIdle; });
    bytes_ = 0;
    for (const auto& w : waiting_) bytes_ += w.wire.size();
}

// One timer at a time, due when the answer touched longest ago turns idle.
void ReplyStore::schedule_locked(Clock::time_point now) {
    if (!later_ || sweep_pending_ || waiting_.empty()) return;
    auto oldest = waiting_.front().touched;
    for (const auto& w : waiting_) oldest = std::min(oldest, w.touched);
    // Rounded up, so 1.2 ms left becomes 2 ms. Rounding down would fire the timer before the
    // answer counts as idle.
    auto delay = std::chrono::ceil<std::chrono::milliseconds>(oldest + kMaxIdle - now);
    sweep_pending_ = true;
    // The weak pointer keeps a pending timer from prolonging the store's life. sweep takes mutex_,
    // still held here, so later_ has to run the callback after this call rather than within it.
    later_(std::max(delay, std::chrono::milliseconds(0)), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->sweep();
    });
}

void ReplyStore::sweep() {
    std::lock_guard lock(mutex_);
    // Cleared first, or schedule_locked would see a timer pending and never set the next one.
    sweep_pending_ = false;
    const auto now = now_();
    sweep_locked(now);
    schedule_locked(now);
}

// Stores an answer and returns the random name it can be fetched by. Fails if the answer alone
// exceeds the limit or if its page has been replaced; a call without a page number skips that
// second check.
std::expected<std::string, std::string> ReplyStore::put(std::string wire, std::optional<std::uint64_t> page) {
    if (wire.size() > max_bytes_) {
        const std::size_t mb = std::size_t{1} << 20;
        // A limit of 2097152 reads as "2 MB", while one that is not a whole number of megabytes is
        // given in bytes.
        return std::unexpected(fmt::format("the answer is larger than {}", max_bytes_ % mb == 0 ? fmt::format("{} MB", max_bytes_ / mb)
                                                                                               : fmt::format("{} bytes", max_bytes_)));
    }
    std::string name = new_bridge_key();
    std::lock_guard lock(mutex_);
    // Tested under the same lock that new_page takes, so an answer finished late cannot slip in
    // after the store was cleared for a new page.
    if (page && *page != page_) return std::unexpected(std::string("the page that asked for the answer was replaced"));
    const auto now = now_();
    sweep_locked(now);
    // Makes room by dropping the answers stored first, even if they are being read. It ends
    // because the size test above lets any accepted answer fit into an empty store.
    while (!waiting_.empty() && (waiting_.size() >= kMaxWaiting || bytes_ + wire.size() > max_bytes_))
        erase_locked(waiting_.begin());
    // Must come before the next line, which moves wire away.
    bytes_ += wire.size();
    waiting_.push_back({name, std::move(wire), now});
    schedule_locked(now);
    return name;
}

// Returns the part at offset together with the total size, so a reader knows when it is done.
// Handing out the last part removes the answer; it cannot be read twice.
std::optional<ReplyStore::Part> ReplyStore::take(std::string_view name, std::size_t offset) {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    sweep_locked(now);
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.name == name; });
    if (it == waiting_.end()) return std::nullopt;
    if (offset > it->wire.size()) {
        erase_locked(it);  // a reader that lost its place will not find it again
        return std::nullopt;
    }
    // An answer of kPart + 10 bytes takes two reads: kPart bytes at offset 0, then 10 at offset
    // kPart. An offset equal to the size gives an empty part.
    Part part{it->wire.substr(offset, kPart), it->wire.size()};
    // Restarts the idle time, so a long answer survives as long as its parts keep being fetched.
    it->touched = now;
    if (offset + part.bytes.size() >= it->wire.size()) erase_locked(it);
    return part;
}

void ReplyStore::drop(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.name == name; });
    if (it != waiting_.end()) erase_locked(it);
}

// Counting up and clearing under one lock makes put refuse answers that belong to the earlier
// page.
void ReplyStore::new_page() {
    std::lock_guard lock(mutex_);
    ++page_;
    waiting_.clear();
    bytes_ = 0;
}

std::uint64_t ReplyStore::page() const {
    std::lock_guard lock(mutex_);
    return page_;
}

// What follows the prefix is the name put returned; other paths give nullopt.
std::optional<ReplyStore::Part> Bridge::take_reply(std::string_view path, std::size_t offset) {
    if (!path.starts_with(kReplyPath)) return std::nullopt;
    return replies_->take(path.substr(kReplyPath.size()), offset);
}

void Bridge::drop_reply(std::string_view path) {
    if (path.starts_with(kReplyPath)) replies_->drop(path.substr(kReplyPath.size()));
}

// 16 random bytes as 32 hex digits, also used for the names in ReplyStore. Throws if the system
// gives no random bytes.
std::string new_bridge_key() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            // getrandom can be interrupted by a signal or return fewer bytes than asked, so the
            // loop goes on until the array is full.
            if (errno == EINTR) continue;
            throw std::runtime_error("no random source for the bridge key");
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key += kHex[b >> 4];
        key += kHex[b & 15];
    }
    return key;
}

std::expected<BridgeCall, std::string> parse_bridge_message(std::string_view text) {
    auto lifted = lift_byte_values(text);
    std::vector<std::vector<std::uint8_t>> blobs;
    if (lifted) {
        // text now views the string inside `lifted`, which therefore has to stay alive to the end
        // of this function.
        text = lifted->text;
        blobs = std::move(lifted->blobs);
    }
    auto parsed = parse_call_json(text);
    if (!parsed) {
        const CallJsonError& e = parsed.error();
        // where holds the path to the error, so where[1] is the argument at fault.
        if (e.where.size() >= 2 && e.where[0] == "args") {
            // Name the command as the argument reader would; the nesting is
            // known to be shallow here, so a plain parse is safe.
            Json loose = Json::parse(text, nullptr, false);
            // Stays empty if the text does not parse or cmd is not a string; the message then
            // names an empty command.
            std::string name;
            if (loose.is_object() && loose.contains("cmd") && loose["cmd"].is_string()) name = loose["cmd"];
            return std::unexpected(fmt::format("invalid args `{}` for command `{}`: {}", e.where[1], name, e.cause));
        }
        if (e.not_json) return std::unexpected(std::string("malformed IPC message"));
        return std::unexpected(fmt::format("malformed IPC message: {}", e.cause));
    }
    Json& message = *parsed;
    if (!message.is_object()) return std::unexpected(std::string("malformed IPC message"));
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return std::unexpected(std::string("malformed IPC message"));
    BridgeCall call;
    call.name = cmd->get<std::string>();
    // A null args counts as absent and leaves the default in place.
    if (auto a = message.find("args"); a != message.end() && !a->is_null()) call.args = std::move(*a);
    if (auto ok = decode_byte_args(call.args, blobs); !ok)
        return std::unexpected(
            fmt::format("invalid args `{}` for command `{}`: malformed Base64 bytes", ok.error(), call.name));
    // Headers, key and replyBy are optional, and a value of the wrong type is ignored. A body of
    // the wrong type, by contrast, rejects the message.
    if (auto h = message.find("headers"); h != message.end() && h->is_object()) call.headers = std::move(*h);
    if (auto k = message.find("key"); k != message.end() && k->is_string()) call.key = k->get<std::string>();
    if (auto r = message.find("replyBy"); r != message.end() && r->is_string() && *r == "address") call.reply_by_address = true;
    if (auto b = message.find("body"); b != message.end() && !b->is_null()) {
        if (!b->is_string()) return std::unexpected(std::string("malformed IPC message"));
        call.body = base64_decode(b->get<std::string>());
        if (!call.body) return std::unexpected(std::string("malformed IPC message"));
    }
    return call;
}

std::optional<std::uint64_t> parse_channel_arg(const Json& arg) {
    if (!arg.is_string()) return std::nullopt;
    std::string_view text = arg.get_ref<const std::string&>();
    if (!text.starts_with(kChannelPrefix)) return std::nullopt;
    text.remove_prefix(kChannelPrefix.size());
    std::uint64_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The number has to fill the rest of the text: 12 passes, while 12x stops early, a sign or
    // empty text does not parse, and a value beyond 64 bits reports a range error.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return id;
}

Bridge::Bridge(Dispatcher& dispatcher, const PermissionSet& permissions, Post post, ChannelSink sink,
               std::string window_label)
    : dispatcher_(dispatcher), permissions_(permissions), post_(std::move(post)), sink_(std::move(sink)),
      window_label_(std::move(window_label)) {}

void Bridge::add_plugin(std::unique_ptr<Plugin> plugin) {
    // The raw pointer is taken before the unique_ptr is moved; it stays valid because plugins_
    // owns the same object.
    by_name_.emplace(std::string(plugin->name()), plugin.get());
    plugins_.push_back(std::move(plugin));
}

// An argument that names no channel gives an empty ChannelSend. Copies of a returned one share a
// state, so the end marker waits for the last copy to go.
ChannelSend Bridge::channel(const Json& channel_arg) {
    auto id = parse_channel_arg(channel_arg);
    if (!id) return {};
    auto state = std::make_shared<ChannelState>(*id, post_, sink_);
    return [state](const Json& message) {
        // Without the lock one thread could take index 0, another take 1 and post first.
        std::lock_guard lock(state->order);
        state->send(message);
    };
}

namespace {

// One call's answer: delivered once, from the main loop. A handler that drops its
// responder without answering still settles the page's promise.
struct PendingReply {
    PendingReply(Bridge::Post post, Bridge::Reply reply) : post(std::move(post)), reply(std::move(reply)) {}
    ~PendingReply() {
        // test_and_set returns the earlier value, so this runs just when answer was never called.
        if (!answered.test_and_set())
            post([reply = std::move(reply)] { reply(std::unexpected(std::string("the call ended without an answer"))); });
    }
    void answer(CommandResult result) {
        // The first answer wins and later ones are dropped. This lets handle report an exception
        // even if the handler had already responded.
        if (answered.test_and_set()) return;
        std::expected<std::string, std::string> wire =
            result ? std::expected<std::string, std::string>(to_wire(std::move(*result)))
                   : std::unexpected(std::move(result.error()));
        // Successful answers alone go to the store, and the page gets their address in place of
        // the text. If storing fails, the call fails with the reason.
        if (wire && kept) {
            auto name = kept->put(std::move(*wire), page);
            if (name) wire = std::string(kReplyPath) + *name;
            else wire = std::unexpected(fmt::format("Failed to hand over the answer of {}: {}", command, name.error()));
        }
        post([reply = reply, wire = std::move(wire)]() mutable { reply(std::move(wire)); });
    }
    Bridge::Post post;
    Bridge::Reply reply;
    std::shared_ptr<ReplyStore> kept;  // set when the page fetches the answer by its address
    std::uint64_t page = 0;            // the page that asked, as the store counts them
    std::string command;
    std::atomic_flag answered;
};

}  // namespace

// The page address is checked before the message is parsed, the key after, since the key is part
// of the message. Each way out responds, or leaves it to the PendingReply destructor.
void Bridge::handle(std::string_view page_uri, std::string_view message, Reply reply) {
    auto pending = std::make_shared<PendingReply>(post_, std::move(reply));
    auto respond = [pending](CommandResult result) { pending->answer(std::move(result)); };

    if (!is_app_page(page_uri)) {
        respond(std::unexpected(std::string("IPC calls are only answered for the application's own pages")));
        return;
    }
    auto call = parse_bridge_message(message);
    if (!call) {
        respond(std::unexpected(call.error()));
        return;
    }
    // An empty key_ turns this check off.
    if (!key_.empty() && !same_key(call->key, key_)) {
        respond(std::unexpected(std::string("IPC calls are only answered for the application's own top frame")));
        return;
    }
    // Set before dispatch because a handler may answer at once. The page number is taken now so
    // that put notices a page change while the call runs. Refusals above are sent directly.
    if (call->reply_by_address) {
        pending->kept = replies_;
        pending->page = replies_->page();
        pending->command = call->name;
    }
    if (call->name.starts_with("plugin:")) {
        auto op = parse_plugin_op(call->name);
        if (!op) {
            respond(std::unexpected(not_found_text(call->name)));
            return;
        }
        call_plugin(*op, std::move(*call), respond);
        return;
    }
    // A raw body takes the place of the arguments, which a command then does not receive.
    Payload payload = call->body ? Payload(std::move(*call->body)) : Payload(std::move(call->args));
    std::string name = call->name;
    bool known = false;
    try {
        known = dispatcher_.dispatch_command(name, std::move(payload), respond);
    } catch (const std::exception& e) {
        respond(std::unexpected(fmt::format("Failed to run {}: {}", name, e.what())));
        return;
    }
    // A name the dispatcher does not know has had no handler to answer it, so the refusal is sent
    // here.
    if (!known) respond(std::unexpected(not_found_text(name)));
}

void Bridge::call_plugin(const PluginOp& op, BridgeCall call, std::function<void(CommandResult)> respond) {
    Json args = std::move(call.args);
    if (call.body) {
        // A raw body travels with its request headers, as the file write sends it.
        args = Json::object();
        args["headers"] = std::move(call.headers);
        args["body"] = Json::binary(std::move(*call.body));
    } else if (!call.headers.empty() && args.is_object()) {
        args["headers"] = std::move(call.headers);
    }
    // Checked once args has its final form, so the permission rules see exactly what the plugin
    // receives. A forbidden operation is refused before the plugin is even looked up.
    if (auto allowed = permissions_.check(window_label_, op, args); !allowed) {
        respond(std::unexpected(allowed.error()));
        return;
    }
    auto it = by_name_.find(op.plugin);
    if (it == by_name_.end()) {
        respond(std::unexpected(fmt::format("plugin:{}|{} is not available in this application", op.plugin, op.op)));
        return;
    }
    try {
        // A plugin may keep respond and answer later. An exception becomes an error answer, unless
        // one was already given.
        it->second->call(op.op, args, respond);
    } catch (const std::exception& e) {
        respond(std::unexpected(fmt::format("plugin:{}|{} failed: {}", op.plugin, op.op, e.what())));
    }
}

}  // namespace vantorel::host
