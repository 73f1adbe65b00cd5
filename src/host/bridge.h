#pragma once
// Carries the page's calls to the dispatcher or to a plug-in, and their answers back.
// Free of GTK and WebKit: the web view glue feeds it message texts and runs its posts.
#include <atomic>
#include <chrono>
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

// Answers waiting to be fetched, each once, by a random name. What waits is bounded in number,
// in bytes and in time: the oldest go when too many or too much wait, one that nobody takes a part
// of for kMaxIdle goes, and all go when the page that asked for them is replaced (a reload), so a
// page that never fetches its answers, fails half-way or goes away cannot fill the memory.
class ReplyStore : public std::enable_shared_from_this<ReplyStore> {
public:
    using Clock = std::chrono::steady_clock;
    // Runs a function on the main loop after a delay.
    using Later = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

    static constexpr std::size_t kMaxWaiting = 16;
    // Room for the largest list the catalog commands take (64 MB) twice over.
    static constexpr std::size_t kMaxBytes = std::size_t{128} << 20;
    // A page fetches its answer as soon as its call settles.
    static constexpr std::chrono::seconds kMaxIdle{30};
    // An answer is fetched in parts of at most this many bytes: each part costs the page's
    // thread a moment of its own, with frames drawn between them.
    static constexpr std::size_t kPart = 1 << 20;
    struct Part {
        std::string bytes;
        std::size_t total;  // the whole answer's size
        bool operator==(const Part&) const = default;
    };

    explicit ReplyStore(std::function<Clock::time_point()> now = Clock::now, std::size_t max_bytes = kMaxBytes)
        : now_(std::move(now)), max_bytes_(max_bytes) {}
    // Idle answers are swept by `later`; without one only puts and takes sweep.
    void sweep_with(Later later);

    // The answer's name; an error when the answer alone is larger than the bound, or when it was
    // asked for by a page (`page`, from page()) that has since been replaced.
    std::expected<std::string, std::string> put(std::string wire, std::optional<std::uint64_t> page = std::nullopt);
    // The part from `offset`; the answer is forgotten once its last part is taken.
    std::optional<Part> take(std::string_view name, std::size_t offset = 0);
    // Forgets one answer, as the page asks when it gives up reading it.
    void drop(std::string_view name);
    // The page was replaced: what waits for it is forgotten, and so is what its calls still answer.
    void new_page();
    std::uint64_t page() const;
    // Forgets answers nobody has taken a part of for kMaxIdle.
    void sweep();

private:
    struct Waiting {
        std::string name;
        std::string wire;
        Clock::time_point touched;
    };
    void sweep_locked(Clock::time_point now);
    void schedule_locked(Clock::time_point now);
    void erase_locked(std::vector<Waiting>::iterator it);

    std::function<Clock::time_point()> now_;
    std::size_t max_bytes_;
    Later later_;
    mutable std::mutex mutex_;
    std::vector<Waiting> waiting_;
    std::size_t bytes_ = 0;
    std::uint64_t page_ = 0;
    bool sweep_pending_ = false;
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
    // Forgets the answer kept at `path`: the page gave up reading it.
    void drop_reply(std::string_view path);
    // The main frame now holds another page (a reload): answers kept for the old one go.
    void page_replaced() { replies_->new_page(); }
    // How idle answers are swept: `later` runs a function on the main loop after a delay.
    void sweep_replies_with(ReplyStore::Later later) { replies_->sweep_with(std::move(later)); }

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
