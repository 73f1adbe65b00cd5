#pragma once
// Carries the page's calls to the dispatcher or to a plug-in, and their answers back.
// Free of GTK and WebKit: the web view glue feeds it message texts and runs its posts.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/permissions.h"
#include "host/plugin.h"
#include "dispatch/dispatcher.h"

namespace vantorel::host {

inline constexpr std::string_view kAppOrigin = "vantorel://localhost";
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
// The key of the one-member object the page's script sends a byte array as.
inline constexpr std::string_view kBytesMarker = "__vantorel_bytes__";

// True for the app origin's own pages ("vantorel://localhost" or a path below it).
bool is_app_page(std::string_view uri);

// One call as the page's script posts it: {"cmd", "args"?, "body"? (Base64), "headers"?}.
// Nesting deeper than kMaxCallNesting and repeated keys are refused; an argument
// sent as {kBytesMarker: Base64} arrives as binary.
struct BridgeCall {
    std::string name;
    Json args = Json::object();
    std::optional<std::vector<std::uint8_t>> body;
    Json headers = Json::object();
    std::string key;  // the top frame's key, which the bridge script alone knows
    // "replyBy": "address": the answer waits to be fetched once, and the page is given its path.
    bool reply_by_address = false;
};

// Where the page fetches an answer kept for it: a long list read as bytes never becomes one huge
// string on the page's thread, which the message reply costs (a second for 16 MB).
inline constexpr std::string_view kReplyPath = "/__reply/";

// Answers waiting to be fetched, each once, by a random name. The oldest go when too many wait,
// so a page that never fetches its answers cannot fill the memory.
class ReplyStore {
public:
    static constexpr std::size_t kMaxWaiting = 16;
    // An answer is fetched in parts of at most this many bytes: each part costs the page's
    // thread a moment of its own, with frames drawn between them.
    static constexpr std::size_t kPart = 1 << 20;
    struct Part {
        std::string bytes;
        std::size_t total;  // the whole answer's size
    };
    std::string put(std::string wire);
    // The part from `offset`; the answer is forgotten once its last part is taken.
    std::optional<Part> take(std::string_view name, std::size_t offset = 0);

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> waiting_;
};
std::expected<BridgeCall, std::string> parse_bridge_message(std::string_view text);

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// 32 hex digits from the system's random source, for Bridge::require_key.
std::string new_bridge_key();

// The channel id inside "__CHANNEL__:ID", or nullopt.
std::optional<std::uint64_t> parse_channel_arg(const Json& arg);

class Bridge {
public:
    // Runs a function on the main loop (later, in order of posting).
    using Post = std::function<void(std::function<void()>)>;
    // Wire text of the JSON result, or the error text. Always called on the main loop.
    using Reply = std::function<void(std::expected<std::string, std::string>)>;
    // Delivers one channel envelope ({"index", "message"} or {"index", "end": true}) to the page.
    using ChannelSink = std::function<void(std::uint64_t id, const Json& envelope)>;

    Bridge(Dispatcher& dispatcher, const PermissionSet& permissions, Post post, ChannelSink sink,
           std::string window_label = "main");

    void add_plugin(std::unique_ptr<Plugin> plugin);
    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

    // Services handed to plug-ins; valid while the bridge lives.
    ChannelSend channel(const Json& channel_arg);

    // Calls must carry this key. Only the bridge script of the top frame holds it, so a
    // framed page (which can still reach the message handler) is refused.
    void require_key(std::string key) { key_ = std::move(key); }

    // One message from the page. `page_uri` is the main frame's address; anything not
    // from the app origin, or without the top frame's key, is refused. `reply` is
    // called exactly once, on the main loop.
    void handle(std::string_view page_uri, std::string_view message, Reply reply);
    // The part from `offset` of the answer kept at `path` (below kReplyPath); nullopt for any other path.
    std::optional<ReplyStore::Part> take_reply(std::string_view path, std::size_t offset = 0);

private:
    void call_plugin(const PluginOp& op, BridgeCall call, std::function<void(CommandResult)> respond);

    Dispatcher& dispatcher_;
    const PermissionSet& permissions_;
    Post post_;
    ChannelSink sink_;
    std::string window_label_;
    std::string key_;
    std::shared_ptr<ReplyStore> replies_ = std::make_shared<ReplyStore>();
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::map<std::string, Plugin*, std::less<>> by_name_;
};

}  // namespace vantorel::host
