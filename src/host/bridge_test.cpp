/*
 * Tests the bridge from the page's message text to the answer, with a real dispatcher, the
 * embedded permission set and a fake plug-in. The main loop is a queue: what the bridge posts
 * waits there until drain() runs it, so a test can tell an answer given at once from one that came
 * through the loop. send() takes the usual path of handle, wait for the workers, drain; tests of
 * late answers do these steps by hand. ReplyStore is also tested alone, with a small byte bound or
 * a clock the test moves, and the page script and the parsers are checked as plain text functions.
 */
#include "host/bridge.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

#include "host/app_context.h"
#include "host/host_app.h"
#include "support/temp_home.h"

namespace vantorel::host {
namespace {

using Answer = std::expected<std::string, std::string>;

// Records calls; answers with its arguments, or fails, or hands its responder out.
class EchoPlugin : public Plugin {
public:
    // The name is one the embedded permission set grants operations to, so calls to
    // plugin:dialog|... get past the permission check and arrive here.
    std::string_view name() const override { return "dialog"; }
    // The operation picks the behaviour: message throws, confirm answers with an error, save with
    // a "drop" argument returns without answering, ask parks the responder, and the rest echo what
    // they were given. A save without "drop" falls through to the echo, which the raw body test
    // relies on.
    void call(std::string_view op, const Json& args, PluginResponder respond) override {
        if (op == "message") throw std::runtime_error("boom");
        if (op == "confirm") return respond(std::unexpected(std::string("cancelled")));
        if (op == "save" && args.is_object() && args.contains("drop")) return;  // forgets to answer
        if (op == "ask") {
            // Keeping the responder keeps the call open. Were it destroyed here, the bridge would
            // settle the call with "the call ended without an answer", as it does for the dropped
            // save.
            later = std::move(respond);
            return;
        }
        respond(Json{{"op", op}, {"args", args}});
    }
    // Holds the responder of the latest ask; another ask replaces it.
    PluginResponder later;
};

// One bridge for window "main" whose posts land in a queue instead of a real main loop. Members
// are built in the order they are declared, so home comes before the permissions that take its
// path, and the dispatcher and permissions before the bridge that keeps references to them.
class BridgeTest : public ::testing::Test {
protected:
    BridgeTest()
        : permissions(Json::parse(embedded_permission_set()), {{"$HOME", home.path()}, {"$APPDATA", "/data/app"}}),
          dispatcher(CommandContext{}, 2),
          bridge(dispatcher, permissions, [this](std::function<void()> fn) { post(std::move(fn)); },
                 [this](std::uint64_t id, const Json& envelope) { delivered.emplace_back(id, envelope); }) {
        auto plugin = std::make_unique<EchoPlugin>();
        // Taken before the move, which leaves the unique_ptr empty. The bridge owns the plug-in
        // from then on, so the pointer is good for as long as the bridge lives.
        echo = plugin.get();
        bridge.add_plugin(std::move(plugin));
    }

    // Called from dispatcher workers and test threads as well as the test's own thread, hence the
    // lock.
    void post(std::function<void()> fn) {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(fn));
    }

    // Runs what was posted to the "main loop" so far.
    void drain() {
        // Goes on until the queue is empty, so functions posted by the ones it runs are run as
        // well. It does not wait for work still under way on another thread.
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mutex);
                if (queue.empty()) return;
                fn = std::move(queue.front());
                queue.pop_front();
            }
            // Runs outside the lock: a function that posts again would otherwise lock the same
            // std::mutex twice on one thread, which is undefined and commonly hangs.
            fn();
        }
    }

    std::vector<Answer> send(std::string_view message, std::string_view page = "vantorel://localhost/") {
        // Shared with the callback, so a reply that came after send() had returned would still
        // write to a live vector.
        auto answers = std::make_shared<std::vector<Answer>>();
        bridge.handle(page, message, [answers](Answer a) { answers->push_back(std::move(a)); });
        // Checked before drain(): even a refusal that needs no work has to go through the posted
        // queue.
        EXPECT_TRUE(answers->empty()) << "answered outside the main loop";
        // The order matters: the worker's answer must be in the queue before drain() looks, since
        // drain() returns at the first empty queue.
        dispatcher.wait_idle();
        drain();
        return *answers;
    }

    // For calls that must be answered exactly once. EXPECT is used since ASSERT needs a function
    // returning void, so the empty case has to yield an error of its own instead of reading
    // front() of an empty vector.
    Answer send_one(std::string_view message, std::string_view page = "vantorel://localhost/") {
        auto answers = send(message, page);
        EXPECT_EQ(answers.size(), 1u) << message;
        return answers.empty() ? Answer(std::unexpected(std::string("no answer"))) : answers.front();
    }

    testing::TempHome home;
    PermissionSet permissions;
    Dispatcher dispatcher;
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    std::vector<std::pair<std::uint64_t, Json>> delivered;
    Bridge bridge;
    EchoPlugin* echo = nullptr;
};

TEST_F(BridgeTest, CommandsGoToTheDispatcher) {
    auto answer = send_one(R"({"cmd":"check_path_exists","args":{"path":"/"}})");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // Compared as text: a reply is the JSON written out, so a boolean result arrives as the four
    // characters true.
    EXPECT_EQ(*answer, "true");
}

TEST_F(BridgeTest, RefusalsAndErrorsComeBackAsText) {
    struct Case {
        std::string message;
        std::string page;
        std::string error;
    };
    // The rows go through the checks in turn. plugin:broken has no "|" and is looked up as an
    // ordinary command. fs|stat fails at the grant, while window|title fails for want of a
    // registered plug-in. The address localhost.evil.example starts with the app origin but goes
    // on with something other than a path, so a bare prefix test would let it in.
    const Case cases[] = {
        {R"({"cmd":"x","args":{}})", "vantorel://localhost/", "Command x not found"},
        {R"({"cmd":"x"})", "vantorel://localhost/settings", "Command x not found"},
        {R"({"cmd":"plugin:broken"})", "vantorel://localhost/", "Command plugin:broken not found"},
        {R"({"cmd":"check_path_exists","args":{}})", "vantorel://localhost/",
         "invalid args `path` for command `check_path_exists`: command check_path_exists missing required key path"},
        {R"({"cmd":"check_path_exists","body":"AAE="})", "vantorel://localhost/",
         "invalid args `path` for command `check_path_exists`: command check_path_exists expected a value for key "
         "path but the IPC call used a bytes payload"},
        {R"({"cmd":"plugin:fs|stat","args":{"path":"/"}})", "vantorel://localhost/",
         "plugin:fs|stat not allowed: the operation is not granted to window \"main\""},
        {R"({"cmd":"plugin:window|title","args":{}})", "vantorel://localhost/",
         "plugin:window|title is not available in this application"},
        {R"({"cmd":"plugin:dialog|message","args":{}})", "vantorel://localhost/", "plugin:dialog|message failed: boom"},
        {R"({"cmd":"plugin:dialog|confirm","args":{}})", "vantorel://localhost/", "cancelled"},
        {R"({"cmd":"check_path_exists","args":{"path":"/"}})", "https://evil.example/",
         "IPC calls are only answered for the application's own pages"},
        {R"({"cmd":"check_path_exists","args":{"path":"/"}})", "vantorel://localhost.evil.example/",
         "IPC calls are only answered for the application's own pages"},
        {R"({"cmd":"check_path_exists","args":{"path":"/"}})", "", "IPC calls are only answered for the application's own pages"},
        {"not json", "vantorel://localhost/", "malformed IPC message"},
        {R"({"args":{}})", "vantorel://localhost/", "malformed IPC message"},
        {R"({"cmd":"x","body":"***"})", "vantorel://localhost/", "malformed IPC message"},
    };
    for (const auto& c : cases) {
        auto answer = send_one(c.message, c.page);
        // ASSERT, not EXPECT: reading error() of an answer that holds a value is undefined.
        ASSERT_FALSE(answer.has_value()) << c.message;
        EXPECT_EQ(answer.error(), c.error) << c.message;
    }
}

TEST_F(BridgeTest, PluginCallsCarryTheirArgumentsOrRawBody) {
    auto plain = send_one(R"({"cmd":"plugin:dialog|open","args":{"options":{"directory":true}}})");
    ASSERT_TRUE(plain.has_value()) << plain.error();
    EXPECT_EQ(Json::parse(*plain), Json::parse(R"({"op":"open","args":{"options":{"directory":true}}})"));

    // "hi" as the body with its headers, as the file write sends it.
    auto raw = send_one(R"({"cmd":"plugin:dialog|save","body":"aGk=","headers":{"path":"x"}})");
    ASSERT_TRUE(raw.has_value()) << raw.error();
    auto args = Json::parse(*raw)["args"];
    // With a raw body, the plug-in gets one object holding both the headers and the bytes as its
    // arguments.
    EXPECT_EQ(args["headers"]["path"], "x");
    // The echo is written as JSON text, where binary shows up as an object with a "bytes" array:
    // "aGk=" gives 104 and 105.
    EXPECT_EQ(args["body"]["bytes"], Json::parse("[104,105]"));
}

TEST_F(BridgeTest, FileWritesOutsideTheScopeAreRefusedBeforeAnyPluginRuns) {
    // The path comes percent-encoded in a header because the body is the file's content; the error
    // shows it decoded. No fs plug-in is registered here, so getting "forbidden path" and not "is
    // not available" shows that the scope is checked before the plug-in is looked up.
    auto answer = send_one(R"({"cmd":"plugin:fs|write_text_file","body":"aGk=","headers":{"path":"%2Fetc%2Fpasswd"}})");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "forbidden path: /etc/passwd");
}

TEST_F(BridgeTest, ALateAnswerFromAnotherThreadArrivesOnTheMainLoopOnce) {
    std::vector<Answer> got;
    bridge.handle("vantorel://localhost/", R"({"cmd":"plugin:dialog|ask","args":{}})",
                  [&](Answer a) { got.push_back(std::move(a)); });
    // Runs whatever the call posted, so an answer given too early would show in the next check.
    drain();
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(echo->later);
    std::thread worker([&] {
        echo->later(Json(true));
        echo->later(Json(false));  // a second answer is dropped
    });
    worker.join();
    EXPECT_TRUE(got.empty());  // nothing reaches the page until the main loop runs
    drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Answer("true"));
}

TEST_F(BridgeTest, AHandlerThatNeverAnswersStillSettlesTheCall) {
    // The plug-in returns and its responder is destroyed unused, which has to settle the call;
    // otherwise the page's Promise would stay pending.
    auto answer = send_one(R"({"cmd":"plugin:dialog|save","args":{"drop":true}})");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "the call ended without an answer");
}

TEST_F(BridgeTest, ChannelsNumberTheirMessagesAndEndWhenReleased) {
    // Wrong prefix, digits followed by a letter, and a number instead of text: each gives an empty
    // sender, which tests false.
    EXPECT_FALSE(bridge.channel(Json("nope")));
    EXPECT_FALSE(bridge.channel(Json("__CHANNEL__:12x")));
    EXPECT_FALSE(bridge.channel(Json(5)));
    {
        // The inner block matters: the end envelope is sent when the last copy of the sender is
        // gone, and the thread's copy counts too.
        ChannelSend send = bridge.channel(Json("__CHANNEL__:42"));
        ASSERT_TRUE(send);
        send(Json{{"event", "Started"}});
        std::thread other([send] { send(Json{{"event", "Progress"}}); });
        // Joined before "Finished" is sent, so the order of the messages, and with it their
        // numbers, is fixed.
        other.join();
        send(Json{{"event", "Finished"}});
    }
    drain();
    // Three messages and the end. The end takes number 3 from the same count, so the page's
    // Channel, which waits for each index in turn, cannot close before an earlier message.
    ASSERT_EQ(delivered.size(), 4u);
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_EQ(delivered[i].first, 42u);
        EXPECT_EQ(delivered[i].second["index"], i);
    }
    EXPECT_EQ(delivered[0].second["message"]["event"], "Started");
    EXPECT_EQ(delivered[2].second["message"]["event"], "Finished");
    EXPECT_EQ(delivered[3].second["end"], true);
}

// Deep nesting is refused before anything is built or copied, and the bridge
// keeps answering after it.
TEST_F(BridgeTest, DeepNestingAndRepeatedKeysAreRefused) {
    // 100000 levels against a limit of 128: a parser that recursed once per level could run out of
    // stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto nested = send_one(R"({"cmd":"check_path_exists","args":{"path":"/","unused":)" + deep + "}}");
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error(), "malformed IPC message: the value nests deeper than 128 levels");

    // The repeated skill_id sits inside an argument, so the error names the argument and the field
    // instead of calling the whole message malformed.
    auto dup = send_one(R"({"cmd":"write_sync_meta","args":{"path":"/nowhere","meta":{"skill_id":"a","skill_id":"b",)"
                        R"("skill_slug":"s","version":1,"synced_at":"t","platform_url":"u"}}})");
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error(), "invalid args `meta` for command `write_sync_meta`: duplicate field `skill_id`");

    auto after = send_one(R"({"cmd":"check_path_exists","args":{"path":"/"}})");
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(*after, "true");
}

// A byte array sent compactly arrives as the same bytes as the array of numbers.
TEST(BridgeBytes, MarkedBase64ArgumentIsTheSameBytes) {
    testing::TempDir dir;
    PermissionSet permissions(Json::parse(embedded_permission_set()), {{"$HOME", dir.path()}, {"$APPDATA", "/x"}});
    // The fixture's empty CommandContext has no save_path_allowed, so this test builds its own
    // bridge with one that accepts each path.
    Dispatcher dispatcher(CommandContext{.save_path_allowed = [](const std::string&) { return true; }}, 2);
    std::vector<std::function<void()>> posted;
    std::mutex m;
    Bridge bridge(dispatcher, permissions, [&](std::function<void()> fn) {
        std::lock_guard lock(m);
        posted.push_back(std::move(fn));
    }, [](std::uint64_t, const Json&) {});
    auto run = [&](const std::string& message) {
        // Remains the result if the reply is not called, so a lost answer fails the test with a
        // clear text.
        Answer out = std::unexpected(std::string("no answer"));
        bridge.handle("vantorel://localhost/", message, [&](Answer a) { out = std::move(a); });
        dispatcher.wait_idle();
        std::lock_guard lock(m);
        for (auto& fn : posted) fn();
        posted.clear();
        return out;
    };
    const auto a = (dir / "a.bin").string(), b = (dir / "b.bin").string();
    // "AAH/gA==" is the bytes 0, 1, 255, 128: AAH/ holds the values 0, 0, 7, 63 and gives the
    // first three, gA== holds 32 and 0 and gives 128. A zero and two bytes above 127 show up any
    // treatment as text.
    auto compact = run(R"({"cmd":"save_export_file","args":{"data":{"__vantorel_bytes__":"AAH/gA=="},"savePath":")" + a + R"("}})");
    ASSERT_TRUE(compact) << compact.error();
    auto array = run(R"({"cmd":"save_export_file","args":{"data":[0,1,255,128],"savePath":")" + b + R"("}})");
    ASSERT_TRUE(array) << array.error();
    // The length is given because the first byte is zero: without it the string would end there
    // and be empty.
    EXPECT_EQ(testing::read_file(a), std::string("\x00\x01\xff\x80", 4));
    EXPECT_EQ(testing::read_file(a), testing::read_file(b));
    auto bad = run(R"({"cmd":"save_export_file","args":{"data":{"__vantorel_bytes__":"***"},"savePath":")" + a + R"("}})");
    ASSERT_FALSE(bad);
    // A marked argument that does not decode is the command's argument error, whereas the same
    // "***" as a raw body makes the whole message malformed.
    EXPECT_EQ(bad.error(), "invalid args `data` for command `save_export_file`: malformed Base64 bytes");
}

TEST_F(BridgeTest, WithAKeyOnlyCallsCarryingItAreAnswered) {
    const std::string key = new_bridge_key();
    EXPECT_EQ(key.size(), 32u);
    EXPECT_NE(key, new_bridge_key());
    bridge.require_key(key);
    const std::string refused = "IPC calls are only answered for the application's own top frame";
    // The refused rows are a missing key, an empty one, the first 31 of its 32 digits, the key
    // with one digit more, and a plug-in call without a key. The short and long ones would pass if
    // just a prefix were compared. The page address is the app's own in each row, so the key alone
    // decides.
    struct Case {
        std::string message;
        bool answered;
    } cases[] = {
        {R"({"cmd":"check_path_exists","args":{"path":"/"},"key":")" + key + R"("})", true},
        // A framed page reaches the same message handler, but it never saw the key.
        {R"({"cmd":"check_path_exists","args":{"path":"/"}})", false},
        {R"({"cmd":"check_path_exists","args":{"path":"/"},"key":""})", false},
        {R"({"cmd":"check_path_exists","args":{"path":"/"},"key":")" + key.substr(0, 31) + R"("})", false},
        {R"({"cmd":"check_path_exists","args":{"path":"/"},"key":")" + key + R"(0"})", false},
        {R"({"cmd":"plugin:dialog|open","args":{}})", false},
    };
    for (const auto& c : cases) {
        auto answer = send_one(c.message);
        if (c.answered) {
            EXPECT_TRUE(answer.has_value()) << c.message;
        } else {
            ASSERT_FALSE(answer.has_value()) << c.message;
            EXPECT_EQ(answer.error(), refused) << c.message;
        }
    }
}

TEST_F(BridgeTest, AnAnswerAskedForByAddressIsFetchedOnceFromIt) {
    auto path = send_one(R"({"cmd":"check_path_exists","args":{"path":"/"},"replyBy":"address"})");
    ASSERT_TRUE(path.has_value()) << path.error();
    ASSERT_TRUE(path->starts_with(kReplyPath)) << *path;
    // The path is the prefix and a 32-character name, so the page learns where to fetch and not
    // the answer itself.
    EXPECT_EQ(path->size(), kReplyPath.size() + 32);
    auto part = bridge.take_reply(*path);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->bytes, "true");
    EXPECT_EQ(part->total, 4u);
    // Four bytes fit in one part, so the first take was also the last and the answer is gone.
    EXPECT_EQ(bridge.take_reply(*path), std::nullopt);

    // Errors still come back as text; other paths and other kinds of answer keep nothing.
    auto refused = send_one(R"({"cmd":"no_such_command","replyBy":"address"})");
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("no_such_command"), std::string::npos) << refused.error();
    // A replyBy other than "address" is no error: the answer comes in the reply as usual.
    EXPECT_EQ(send_one(R"({"cmd":"check_path_exists","args":{"path":"/"},"replyBy":"text"})"), Answer("true"));
    EXPECT_EQ(bridge.take_reply("/index.html"), std::nullopt);
    EXPECT_EQ(bridge.take_reply(std::string(kReplyPath)), std::nullopt);
}

TEST(ReplyStore, KeepsOnlyTheNewestWhenTooManyWait) {
    ReplyStore store;
    const std::string first = *store.put("0");
    std::string last;
    // With the one put before, 17 answers are stored where 16 may wait, so exactly the first has
    // to go.
    for (std::size_t i = 1; i <= ReplyStore::kMaxWaiting; ++i) last = *store.put(std::to_string(i));
    EXPECT_EQ(store.take(first), std::nullopt);
    EXPECT_EQ(store.take(last)->bytes, std::to_string(ReplyStore::kMaxWaiting));
}

TEST(ReplyStore, ALongAnswerComesInPartsAndIsForgottenAfterTheLast) {
    ReplyStore store;
    // Two full parts and one of 5 bytes. The differing last byte would reveal a tail that was cut
    // off or taken from the wrong offset.
    std::string wire(ReplyStore::kPart * 2 + 5, 'x');
    wire.back() = 'y';
    const std::string name = *store.put(wire);
    std::string got;
    for (std::size_t from = 0; from < wire.size();) {
        auto part = store.take(name, from);
        ASSERT_TRUE(part) << from;
        EXPECT_EQ(part->total, wire.size());
        EXPECT_LE(part->bytes.size(), ReplyStore::kPart);
        got += part->bytes;
        // Moves on by what was received, as the page script does, not by a fixed step.
        from += part->bytes.size();
    }
    EXPECT_EQ(got, wire);
    EXPECT_EQ(store.take(name, 0), std::nullopt);
    // Offset 3 lies past the end of a two-byte answer and gives nothing.
    EXPECT_EQ(store.take(*store.put("ab"), 3), std::nullopt);
}

TEST(ReplyStore, WhatWaitsIsBoundInBytes) {
    ReplyStore store(ReplyStore::Clock::now, 10);
    // 4 + 4 + 2 fills the bound of 10 exactly. Adding 3 would make 13, and dropping the oldest
    // brings it to 9, so one answer goes and the others stay.
    const std::string a = *store.put("aaaa"), b = *store.put("bbbb"), c = *store.put("cc");
    // Ten bytes wait; three more push the oldest out.
    const std::string d = *store.put("ddd");
    EXPECT_EQ(store.take(a), std::nullopt);
    EXPECT_EQ(store.take(b), (ReplyStore::Part{"bbbb", 4}));
    EXPECT_EQ(store.take(c), (ReplyStore::Part{"cc", 2}));
    EXPECT_EQ(store.take(d), (ReplyStore::Part{"ddd", 3}));
    // One that could never fit is refused, and leaves what waits alone.
    const std::string e = *store.put("eeeeeeeeee");
    EXPECT_EQ(store.put("fffffffffff"), std::unexpected(std::string("the answer is larger than 10 bytes")));
    EXPECT_EQ(store.take(e), (ReplyStore::Part{"eeeeeeeeee", 10}));
}

TEST(ReplyStore, AnAnswerNobodyReadsForAWhileIsForgotten) {
    using namespace std::chrono_literals;
    // The test moves this clock by hand, so no real time passes.
    ReplyStore::Clock::time_point now{};
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
    // A copy runs: the timer it sets may move the vector's entries.
    auto fire = [&](std::size_t i) { auto fn = timers.at(i).second; fn(); };
    // Held by a shared_ptr because the class derives from std::enable_shared_from_this, which can
    // give a pointer to the object just when one owns it.
    auto store = std::make_shared<ReplyStore>([&] { return now; });
    store->sweep_with([&](std::chrono::milliseconds delay, std::function<void()> fn) { timers.emplace_back(delay, std::move(fn)); });
    // One byte more than a part, so the take at offset 0 below leaves a byte waiting and does not
    // finish the answer.
    const std::string read = *store->put(std::string(ReplyStore::kPart + 1, 'x'));
    const std::string unread = *store->put("y");
    // One timer for both, due when the first turns idle.
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, ReplyStore::kMaxIdle);

    // A part taken keeps its answer for another while; the other goes when due.
    now += ReplyStore::kMaxIdle - 1s;
    ASSERT_TRUE(store->take(read, 0));
    now += 1s;
    // It is now 30 s: the unread answer has been idle for exactly kMaxIdle, which is enough to
    // forget it. The other was touched at 29 s and is due at 59 s, so the next timer is set for 29
    // s and not for a full kMaxIdle.
    fire(0);
    EXPECT_EQ(store->take(unread), std::nullopt);
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[1].first, ReplyStore::kMaxIdle - 1s);
    now += ReplyStore::kMaxIdle - 1s;
    fire(1);
    // This offset would have given the last byte had the answer still been there.
    EXPECT_EQ(store->take(read, ReplyStore::kPart), std::nullopt);
    EXPECT_EQ(timers.size(), 2u);  // nothing waits, so no timer is set
}

TEST_F(BridgeTest, AnswersKeptForAReplacedPageOrGivenUpAreForgotten) {
    const char* kept = R"({"cmd":"check_path_exists","args":{"path":"/"},"replyBy":"address"})";
    auto given_up = send_one(kept);
    ASSERT_TRUE(given_up.has_value()) << given_up.error();
    bridge.drop_reply(*given_up);
    EXPECT_EQ(bridge.take_reply(*given_up), std::nullopt);

    auto before = send_one(kept);
    ASSERT_TRUE(before.has_value()) << before.error();
    // A call still running when the page is replaced answers nobody: nothing of it is kept.
    std::vector<Answer> late;
    bridge.handle("vantorel://localhost/", R"({"cmd":"plugin:dialog|ask","args":{},"replyBy":"address"})",
                  [&](Answer a) { late.push_back(std::move(a)); });
    drain();
    ASSERT_TRUE(echo->later);
    // Comes while the ask is still open, so that call belongs to the old page although its answer
    // is given afterwards.
    bridge.page_replaced();
    EXPECT_EQ(bridge.take_reply(*before), std::nullopt);
    echo->later(Json(true));
    drain();
    // The caller still gets its one reply, now an error: no path is handed out for an answer that
    // was not kept.
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0], Answer(std::unexpected(std::string(
                           "Failed to hand over the answer of plugin:dialog|ask: the page that asked for the answer was replaced"))));

    // The new page's calls are kept as before.
    auto after = send_one(kept);
    ASSERT_TRUE(after.has_value()) << after.error();
    EXPECT_EQ(bridge.take_reply(*after), (ReplyStore::Part{"true", 4}));
}

TEST(BridgeScript, CarriesTheKeyInEveryCall) {
    const std::string script = bridge_user_script("0123abcd");
    EXPECT_NE(script.find("var frameKey = '0123abcd';"), std::string::npos);
    EXPECT_NE(script.find("key: frameKey"), std::string::npos);
    // Also shows that the mark occurs once in the script, since a single occurrence is replaced.
    EXPECT_EQ(script.find("@@FRAME_KEY@@"), std::string::npos);
}

TEST(BridgeParsing, AppPagesAndBase64) {
    EXPECT_TRUE(is_app_page("vantorel://localhost"));
    EXPECT_TRUE(is_app_page("vantorel://localhost/settings"));
    // A port, a longer host name and another scheme each make a different origin, even though the
    // first two begin with the app's own.
    EXPECT_FALSE(is_app_page("vantorel://localhost:8080/"));
    EXPECT_FALSE(is_app_page("vantorel://localhostx/"));
    EXPECT_FALSE(is_app_page("http://localhost/"));
    EXPECT_EQ(base64_decode("aGVsbG8="), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    // Empty text is a valid encoding of no bytes, so the result is an empty vector and not
    // nullopt.
    EXPECT_EQ(base64_decode(""), std::vector<std::uint8_t>{});
    // A single character carries 6 bits, too few for a byte. The next text has a proper length but
    // holds a character outside the alphabet.
    EXPECT_FALSE(base64_decode("a"));
    EXPECT_FALSE(base64_decode("a$==").has_value());
    EXPECT_EQ(parse_channel_arg(Json("__CHANNEL__:7")), 7u);
}

}  // namespace
}  // namespace vantorel::host
