/*
 * Checks the updater from its pure parts up to the whole flow. Version order and manifest reading
 * are tested on plain strings, while check and install run against a local HTTPS server whose
 * handlers read the fixture's fields at request time, so a test changes those fields and then
 * calls the updater. Refused installs are judged by the folder as well as by the result: the old
 * executable must still be there, alone. The plugin is driven through its asynchronous calls, and
 * the last test runs the same flow against a release host started as a separate node process.
 */
#include "host/updater.h"
#include "host/updater_plugin.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <future>

#include "support/https_server.h"
#include "support/minisign_keys.h"

using namespace vantorel;
using namespace vantorel::updater;
namespace vt = vantorel::testing;

namespace {

// value() throws on a version that does not parse, so a mistyped case fails the test instead of
// being compared.
int cmp(const char* a, const char* b) { return compare(SemVer::parse(a).value(), SemVer::parse(b).value()); }

// `extra` is spliced in just before the closing brace, so it must begin with a comma, as
// kLinuxEntry does.
std::string manifest_with(const std::string& version, const std::string& extra = "") {
    return R"({"version":")" + version + R"(","notes":"Fixes","pub_date":"2026-12-01T10:00:00Z")" + extra + "}";
}

// The second platform has other values, so a parser that picked the wrong entry would show it in
// the url.
const std::string kLinuxEntry =
    R"(,"platforms":{"linux-x86_64":{"url":"https://x/app","signature":"c2ln"},"darwin-aarch64":{"url":"u","signature":"s"}})";

}  // namespace

TEST(SemVerTest, OrdersVersions) {
    struct Case {
        const char *a, *b;
        int expected;
    };
    // Numbers compare as numbers, not text: 0.10.0 is above 0.9.9 and beta.2 is below beta.11.
    // Within a pre-release a numeric identifier comes before a word (alpha.1 before alpha.beta),
    // and when one list is the start of the other, the shorter comes first (alpha before alpha.1).
    for (const Case& c : {
             Case{"0.2.8", "0.2.7", 1},
             Case{"0.2.7", "0.2.7", 0},
             Case{"v0.2.7", "0.2.7", 0},
             Case{"0.2.7-beta.1", "0.2.7", -1},  // a pre-release comes before its release
             Case{"0.2.7+build.2", "0.2.7", 1},  // no build metadata sorts first
             Case{"0.2.7+b", "0.2.7+a", 1},
             Case{"0.10.0", "0.9.9", 1},
             Case{"1.0.0-alpha", "1.0.0-alpha.1", -1},
             Case{"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
             Case{"1.0.0-beta.2", "1.0.0-beta.11", -1},
             Case{"1.0.0-rc.1", "1.0.0", -1},
         }) {
        EXPECT_EQ(cmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // The swapped call must give the exact negative, which also pins the result to -1, 0 or 1.
        EXPECT_EQ(cmp(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
    // Both leading v characters are dropped and text() does not put them back; the pre-release and
    // build parts survive the round trip.
    EXPECT_EQ(SemVer::parse("vv1.2.3-rc.1+x.7")->text(), "1.2.3-rc.1+x.7");
    // Refused are missing or extra numbers, empty parts, leading zeros (01.2.3 and also the
    // pre-release 01), letters in place of numbers, and leading space.
    for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "a.b.c", "1.2.3+", "1..3", " 1.2.3"})
        EXPECT_FALSE(SemVer::parse(bad).has_value()) << bad;
}

TEST(ReleaseManifestTest, DecidesWhetherThereIsAnUpdate) {
    struct Case {
        const char* what;
        std::string body;
        // False means an error. True with no `offered` version means that the manifest was fine
        // but holds nothing newer.
        bool ok;
        std::optional<std::string> offered;  // version of the update, when one is offered
    };
    // Every case is judged against 0.2.7. The platform matters only for a newer version: with a
    // Windows entry alone, 0.2.8 is an error but 0.2.6 is simply no update. The date is checked
    // whatever the version, so "yesterday" fails even at 0.2.7. February 30 is refused, while
    // second 60 with a fraction and an offset is accepted.
    for (const Case& c : {
             Case{"newer", manifest_with("0.2.8", kLinuxEntry), true, "0.2.8"},
             Case{"equal version", manifest_with("0.2.7", kLinuxEntry), true, std::nullopt},
             Case{"older version", manifest_with("0.1.9", kLinuxEntry), true, std::nullopt},
             Case{"pre-release of the running version is lower", manifest_with("0.2.7-rc.1", kLinuxEntry), true,
                  std::nullopt},
             Case{"build metadata after none", manifest_with("0.2.7+1", kLinuxEntry), true, "0.2.7+1"},
             Case{"leading v", manifest_with("v0.3.0", kLinuxEntry), true, "0.3.0"},
             Case{"name instead of version",
                  R"({"name":"0.2.9","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})", true, "0.2.9"},
             Case{"top-level pair without platforms", R"({"version":"0.2.8","url":"u","signature":"s"})", true,
                  "0.2.8"},
             Case{"newer without this platform",
                  manifest_with("0.2.8", R"(,"platforms":{"windows-x86_64":{"url":"u","signature":"s"}})"), false,
                  std::nullopt},
             Case{"older without this platform",
                  manifest_with("0.2.6", R"(,"platforms":{"windows-x86_64":{"url":"u","signature":"s"}})"), true,
                  std::nullopt},
             Case{"newer without url", R"({"version":"0.2.8","signature":"s"})", false, std::nullopt},
             Case{"bad pub_date fails even without an update",
                  R"({"version":"0.2.7","pub_date":"yesterday","url":"u","signature":"s"})", false, std::nullopt},
             Case{"impossible date", R"({"version":"0.2.8","pub_date":"2026-02-30T10:00:00Z","url":"u","signature":"s"})",
                  false, std::nullopt},
             Case{"offset date", R"({"version":"0.2.8","pub_date":"2026-02-28T23:59:60.5+05:30","url":"u","signature":"s"})",
                  true, "0.2.8"},
             Case{"version not semantic", R"({"version":"0.2","url":"u","signature":"s"})", false, std::nullopt},
             Case{"no version", R"({"url":"u","signature":"s"})", false, std::nullopt},
             Case{"not JSON", "<html>", false, std::nullopt},
             Case{"not an object", "[1]", false, std::nullopt},
         }) {
        auto r = parse_manifest(c.body, "0.2.7", "linux-x86_64");
        // ASSERT rather than EXPECT, because the lines after it open the result and would read a
        // value that is not there.
        ASSERT_EQ(r.has_value(), c.ok) << c.what << ": " << (r ? "ok" : r.error());
        if (!r) continue;
        ASSERT_EQ(r->has_value(), c.offered.has_value()) << c.what;
        if (*r) EXPECT_EQ((*r)->version.text(), *c.offered) << c.what;
    }
    // The first value() opens the expected, the second the optional inside it; either throws when
    // empty, which fails the test.
    auto full = parse_manifest(manifest_with("0.2.8", kLinuxEntry), "0.2.7", "linux-x86_64").value().value();
    EXPECT_EQ(full.url, "https://x/app");
    EXPECT_EQ(full.signature, "c2ln");
    EXPECT_EQ(full.notes, "Fixes");
    EXPECT_EQ(full.date, "2026-12-01T10:00:00Z");
    EXPECT_EQ(full.current_version, "0.2.7");
    EXPECT_EQ(full.raw["version"], "0.2.8");
}

// A manifest of the wrong shape is refused with a reason that names the field, never offered in part.
TEST(ReleaseManifestTest, WrongShapesAreClearErrors) {
    struct Case {
        std::string body;
        // Only a part of the message, searched for below, so the wording around it may change.
        std::string reason;
    };
    // The `notes` case repeats a key that manifest_with has already written as text; the later
    // value, an object, is the one that must be noticed. A platform entry that is a bare string,
    // or whose url is a number, counts as lacking the pair.
    for (const Case& c : {
             Case{R"({"version":2,"url":"u","signature":"s"})", "`version` is not text"},
             Case{R"({"name":{"v":"0.2.8"},"url":"u","signature":"s"})", "`name` is not text"},
             Case{manifest_with("0.2.8", R"(,"notes":{"en":"x"},"url":"u","signature":"s")"), "`notes` is not text"},
             Case{R"({"version":"0.2.8","pub_date":20261201,"url":"u","signature":"s"})", "`pub_date` is not text"},
             Case{R"({"version":"0.2.8","platforms":[{"url":"u","signature":"s"}]})", "`platforms` is not an object"},
             Case{R"({"version":"0.2.8","platforms":{"linux-x86_64":"https://x/app"}})", "lacks `url` or `signature`"},
             Case{R"({"version":"0.2.8","platforms":{"linux-x86_64":{"url":5,"signature":"s"}}})", "lacks `url` or `signature`"},
             Case{R"({"version":"0.2.8","url":"u","signature":["s"]})", "lacks `url` or `signature`"},
             Case{"null", "not a JSON object"},
             Case{R"("0.2.8")", "not a JSON object"},
         }) {
        auto r = parse_manifest(c.body, "0.2.7", "linux-x86_64");
        ASSERT_FALSE(r.has_value()) << c.body;
        EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.body << ": " << r.error();
    }
}

// GoogleTest builds a new fixture for each test, so server, keys, folder and served content are
// not shared between tests. The defaults describe an update that succeeds, from 0.2.7 to 0.2.8; a
// test breaks one part of it and looks at the outcome.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.routes().Get("/latest.json", [this](const httplib::Request& req, httplib::Response& res) {
            accept_seen_ = req.get_header_value("Accept");
            // A 204 response carries no body, so the manifest is left out.
            if (manifest_status_ == 204) {
                res.status = 204;
                return;
            }
            res.status = manifest_status_;
            res.set_content(manifest_, "application/json");
        });
        server_.routes().Get("/app", [this](const httplib::Request& req, httplib::Response& res) {
            accept_seen_ = req.get_header_value("Accept");
            res.set_content(artifact_, "application/octet-stream");
        });
        server_.routes().Get("/app-chunked", [this](const httplib::Request&, httplib::Response& res) {
            // The provider below runs after this handler has returned, so it holds its own copy of
            // the bytes.
            std::string data = artifact_;
            res.set_chunked_content_provider("application/octet-stream", [data](size_t, httplib::DataSink& sink) {
                sink.write(data.data(), data.size() / 2);
                // The second half is the size minus the first half, so an odd length loses no
                // byte. The 5004 bytes of the default artifact go out as 2502 and 2502.
                sink.write(data.data() + data.size() / 2, data.size() - data.size() / 2);
                sink.done();
                return true;
            });
        });
        // A 404 with a body: the updater has to go by the status and not take the text for the
        // artifact.
        server_.routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server_.start();

        config_.endpoint = server_.url("/latest.json");
        config_.pubkey = keys_.public_key_base64();
        // The server's own certificate is the extra authority; without it the client refuses the
        // connection, as CheckOutcomes shows.
        config_.extra_ca = server_.cert();
        config_.current_version = "0.2.7";
        config_.install_path = install_dir_ / "vantorel-desktop";
        vt::write_file(config_.install_path, kOldBinary);
        ::chmod(config_.install_path.c_str(), 0755);
        // The literal is split because \x would otherwise take the E of ELF as another hex digit.
        // The length is 4 + 5000 = 5004, the number that the progress tests expect.
        artifact_ = std::string("\x7f" "ELF", 4) + std::string(5000, 'n');
    }

    // A release of `artifact_` signed for `signed_version`.
    Release release(const std::string& path = "/app", const std::string& signed_version = "0.2.8",
                    bool legacy = false) {
        Release r;
        // Fixed, whatever `signed_version` says, so passing 0.2.6 yields a release that claims
        // 0.2.8 with a signature made for 0.2.6.
        r.version = SemVer::parse("0.2.8").value();
        r.url = server_.url(path);
        // Signs artifact_ as it is at this moment. A test that changes it before the call gets a
        // matching signature, one that changes it afterwards gets a broken one.
        r.signature = vt::base64_of(
            keys_.sign_bytes(artifact_, "timestamp:1 file:vantorel-desktop version:" + signed_version, legacy));
        return r;
    }

    struct Seen {
        std::vector<std::string> events;
        std::optional<std::uint64_t> length;
        std::uint64_t bytes = 0;
    };
    // The callbacks hold a reference to `seen`, so it must outlive the download.
    DownloadEvents recorder(Seen& seen) {
        return {[&seen](std::optional<std::uint64_t> len) {
                    seen.events.push_back("Started");
                    seen.length = len;
                },
                [&seen](std::uint64_t n) {
                    // Repeated progress is noted once, which keeps the expected list the same
                    // however the transfer is split into chunks. back() needs an entry, so this
                    // relies on Started coming first.
                    if (seen.events.back() != "Progress") seen.events.push_back("Progress");
                    seen.bytes += n;
                },
                [&seen] { seen.events.push_back("Finished"); }};
    }

    bool untouched() const {
        std::size_t entries = 0;
        // The iterator also lists names that begin with a dot, so a hidden download folder left
        // behind would raise the count to 2.
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(install_dir_.path())) ++entries;
        // Only the executable: no leftover download folder either.
        return vt::read_file(config_.install_path) == kOldBinary && entries == 1;
    }

    const std::string kOldBinary = "old executable";
    vt::HttpsServer server_;
    vt::MinisignKeys keys_;
    vt::TempDir install_dir_;
    Config config_;
    std::string manifest_;
    int manifest_status_ = 200;
    std::string artifact_;
    // Written by the server's handlers and read by a test once its call has returned; it holds the
    // header of the latest manifest or /app request.
    std::string accept_seen_;
};

TEST_F(UpdaterTest, CheckReadsTheManifestOverHttps) {
    manifest_ = manifest_with("0.2.8", R"(,"platforms":{"linux-x86_64":{"url":"https://h/app","signature":"s"}})");
    auto r = check(config_);
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ((*r)->version.text(), "0.2.8");
    EXPECT_EQ(accept_seen_, "application/json");

    // Now the manifest names the running version: the call still succeeds, but the optional inside
    // is empty.
    manifest_ = manifest_with("0.2.7", kLinuxEntry);
    auto none = check(config_);
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_FALSE(none->has_value());
}

TEST_F(UpdaterTest, CheckOutcomes) {
    struct Case {
        const char* what;
        int status;
        std::function<void(Config&)> change;
        bool ok;
    };
    // This manifest would be offered with status 200 and the unchanged settings, so an outcome
    // below comes from the status or the changed setting alone.
    manifest_ = manifest_with("0.2.8", kLinuxEntry);
    // The plain-http case replaces the five characters of "https" with "http" and keeps host and
    // port, so only the scheme differs. Resetting extra_ca leaves just the system's authorities,
    // which do not know the test certificate.
    for (const Case& c : {
             Case{"204 means no update", 204, [](Config&) {}, true},
             Case{"server error", 500, [](Config&) {}, false},
             Case{"not found", 404, [](Config&) {}, false},
             Case{"plain http endpoint", 200,
                  [](Config& cfg) { cfg.endpoint.replace(0, 5, "http"); }, false},
             Case{"untrusted certificate", 200, [](Config& cfg) { cfg.extra_ca.reset(); }, false},
             Case{"nobody listening", 200, [](Config& cfg) { cfg.endpoint = "https://127.0.0.1:1/latest.json"; },
                  false},
         }) {
        manifest_status_ = c.status;
        // A copy, so that one case's change does not reach the next.
        Config cfg = config_;
        c.change(cfg);
        auto r = check(cfg);
        EXPECT_EQ(r.has_value(), c.ok) << c.what;
        // Only the 204 case gets here, and it must read as no update rather than as a release.
        if (r) EXPECT_FALSE(r->has_value()) << c.what;
    }
}

TEST_F(UpdaterTest, InstallsAVerifiedReleaseWithProgress) {
    struct Case {
        std::string path;
        std::optional<std::uint64_t> length;
        bool legacy;
    };
    // The chunked response announces no length, so Started must report none, yet the byte total
    // still has to match. The last case repeats the first with the legacy form of signature.
    for (const Case& c : {Case{"/app", 5004, false}, Case{"/app-chunked", std::nullopt, false},
                          Case{"/app", 5004, true}}) {
        // Puts the old content back, since the round before has replaced it and a install that did
        // nothing would otherwise pass.
        vt::write_file(config_.install_path, kOldBinary);
        Seen seen;
        auto r = download_and_install(config_, release(c.path, "0.2.8", c.legacy), recorder(seen));
        ASSERT_TRUE(r.has_value()) << c.path << ": " << r.error();
        EXPECT_EQ(seen.events, (std::vector<std::string>{"Started", "Progress", "Finished"}));
        EXPECT_EQ(seen.length, c.length) << c.path;
        EXPECT_EQ(seen.bytes, artifact_.size());
        EXPECT_EQ(vt::read_file(config_.install_path), artifact_);
        struct stat st{};
        ASSERT_EQ(::stat(config_.install_path.c_str(), &st), 0);
        // The mask drops the file-type bits. A rename brings the new file's own mode along, so the
        // download itself must have been given its execute bits.
        EXPECT_EQ(st.st_mode & 0777, 0755u);
    }
    EXPECT_EQ(accept_seen_, "application/octet-stream");
}

// Each case spoils one thing in a release that would otherwise install, then expects both an error
// and an unchanged folder.
TEST_F(UpdaterTest, NothingIsReplacedUnlessEverythingVerifies) {
    vt::MinisignKeys other_keys;
    struct Case {
        const char* what;
        std::function<Release()> make;
        std::function<void(Config&)> change;
    };
    auto none = [](Config&) {};
    for (const Case& c : {
             Case{"tampered bytes",
                  [&] {
                      Release r = release();
                      // Changed after signing: the signature covers a final n, while the server
                      // sends X at the same length.
                      artifact_.back() = 'X';
                      return r;
                  },
                  none},
             Case{"signed by another key", [&] { return release(); },
                  [&](Config& cfg) { cfg.pubkey = other_keys.public_key_base64(); }},
             Case{"older release replayed under a new number", [&] { return release("/app", "0.2.6"); }, none},
             Case{"no version in the trusted comment",
                  [&] {
                      Release r = release();
                      // The signature itself is valid for these bytes and this key; only the
                      // version is absent from the trusted comment.
                      r.signature = vt::base64_of(keys_.sign_bytes(artifact_, "timestamp:1 file:vantorel-desktop"));
                      return r;
                  },
                  none},
             Case{"not an executable",
                  [&] {
                      // Set before release() signs it, so the signature matches and the refusal
                      // has to come from the content, which does not begin like an ELF file.
                      artifact_ = "#!/bin/sh\necho hi\n";
                      return release();
                  },
                  none},
             Case{"missing signature",
                  [&] {
                      Release r = release();
                      r.signature.clear();
                      return r;
                  },
                  none},
             Case{"download refused by the server", [&] { return release("/missing"); }, none},
         }) {
        // Restores the bytes that an earlier case may have changed; this has to come before
        // make(), which signs them.
        artifact_ = std::string("\x7f" "ELF", 4) + std::string(5000, 'n');
        Release r = c.make();
        Config cfg = config_;
        c.change(cfg);
        Seen seen;
        auto result = download_and_install(cfg, r, recorder(seen));
        EXPECT_FALSE(result.has_value()) << c.what;
        EXPECT_TRUE(untouched()) << c.what;
    }
}

TEST_F(UpdaterTest, CancelStopsTheDownload) {
    // Already set before the call, so the outcome does not hang on how fast the download runs.
    std::atomic<bool> cancel{true};
    Seen seen;
    EXPECT_FALSE(download_and_install(config_, release(), recorder(seen), &cancel).has_value());
    EXPECT_TRUE(untouched());
}

// Lays out one folder that must go among neighbours that must stay. The names that match end in
// six characters after "update-", as in a1B2c3; toolong1 has eight and so falls outside the
// pattern.
TEST(UpdateLeftoversTest, StartUpSweepsOnlyAbandonedDownloadFolders) {
    vt::TempDir dir;
    const auto exe = dir / "vantorel-desktop";
    vt::write_file(exe, "exe");
    vt::write_file(dir / ".vantorel-desktop.update-a1B2c3/download", "partial");   // abandoned
    vt::write_file(dir / "kept/data", "target of a link");
    // Its name matches, but it is a link: following it would delete kept/data, which lies outside
    // the download folders.
    std::filesystem::create_directory_symlink(dir / "kept", dir / ".vantorel-desktop.update-link00");
    vt::write_file(dir / ".vantorel-desktop.update-busy00/download", "in progress");
    vt::write_file(dir / ".vantorel-desktop.update-toolong1/x", "");                // not our pattern
    vt::write_file(dir / ".other.update-a1B2c3/x", "");
    vt::write_file(dir / ".vantorel-desktop.update-file00", "a file");               // not a folder

    int busy = ::open((dir / ".vantorel-desktop.update-busy00").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    // flock belongs to the open file, not to the process, so this lock also holds against a second
    // open of the folder by the sweep. It has to last until the sweep returns, as closing the
    // descriptor drops it.
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    sweep_update_leftovers(exe);
    ::close(busy);

    EXPECT_FALSE(std::filesystem::exists(dir / ".vantorel-desktop.update-a1B2c3"));
    // is_symlink looks at the link itself, whereas exists would follow it to the target.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / ".vantorel-desktop.update-link00"));
    EXPECT_EQ(vt::read_file(dir / "kept/data"), "target of a link");
    EXPECT_TRUE(std::filesystem::exists(dir / ".vantorel-desktop.update-busy00/download"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".vantorel-desktop.update-toolong1"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".other.update-a1B2c3"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".vantorel-desktop.update-file00"));
    EXPECT_EQ(vt::read_file(exe), "exe");
}

TEST_F(UpdaterTest, PluginOffersAndInstallsWithChannelEvents) {
    std::vector<Json> messages;
    // Events arrive on the plugin's worker thread, hence the lock around the list.
    std::mutex m;
    host::PluginServices services;
    services.channel = [&](const Json& arg) -> host::ChannelSend {
        // An empty function tells the plugin that the argument is not a channel.
        if (arg != "__CHANNEL__:7") return nullptr;
        return [&](const Json& msg) {
            std::lock_guard lock(m);
            messages.push_back(msg);
        };
    };
    // Declared after the list and the mutex, so it is destroyed before them and joins its workers
    // while both still exist.
    auto plugin = std::make_unique<host::UpdaterPlugin>(services, config_);
    auto call = [&](std::string_view op, Json args) {
        // Makes the asynchronous call blocking. The promise is shared because the callback has to
        // be copyable, and the future may be fetched after the answer, since the promise keeps the
        // value.
        auto p = std::make_shared<std::promise<host::PluginResult>>();
        plugin->call(op, args, [p](host::PluginResult r) { p->set_value(std::move(r)); });
        auto f = p->get_future();
        EXPECT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return f.get();
    };

    Release r = release();
    // The version has a v here, so the answer can show both forms: "0.2.8" parsed in `version`,
    // "v0.2.8" untouched in `rawJson`. With no pub_date, `date` must be null.
    manifest_ = Json{{"version", "v0.2.8"},
                     {"notes", "Line one\nLine two"},
                     {"platforms", {{"linux-x86_64", {{"url", r.url}, {"signature", r.signature}}}}}}
                    .dump();
    auto offer = call("check", Json::object());
    ASSERT_TRUE(offer.has_value()) << offer.error();
    EXPECT_EQ((*offer)["currentVersion"], "0.2.7");
    EXPECT_EQ((*offer)["version"], "0.2.8");
    EXPECT_EQ((*offer)["date"], nullptr);
    EXPECT_EQ((*offer)["body"], "Line one\nLine two");
    EXPECT_EQ((*offer)["rawJson"]["version"], "v0.2.8");
    ASSERT_TRUE((*offer)["rid"].is_number_integer());

    // The first call names a rid that was never handed out, the second has no channel. Both must
    // fail without touching the folder and without blocking the real install that follows.
    EXPECT_FALSE(call("download_and_install", {{"rid", 999}, {"onEvent", "__CHANNEL__:7"}}).has_value());
    EXPECT_FALSE(call("download_and_install", {{"rid", (*offer)["rid"]}}).has_value());
    EXPECT_TRUE(untouched());

    auto installed = call("download_and_install", {{"rid", (*offer)["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(*installed, nullptr);
    EXPECT_EQ(vt::read_file(config_.install_path), artifact_);
    // At least Started, one Progress and Finished. The plugin answers only after the install
    // function has returned, so the list is complete by now.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", artifact_.size()}}}}));
    EXPECT_EQ(messages.back(), (Json{{"event", "Finished"}}));
    std::uint64_t total = 0;
    // Skips the first and last message, already checked above; what lies between must be progress
    // that adds up to the whole artifact.
    for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
        EXPECT_EQ(messages[i]["event"], "Progress");
        total += messages[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(total, artifact_.size());

    manifest_status_ = 204;
    EXPECT_EQ(call("check", Json::object()), Json(nullptr));
}

namespace {

// dev/fake-server's release host, run with node for one test.
class ReleaseHost {
public:
    // Runs the script twice on the same state folder: once with --setup, which prints the key and
    // certificate settings and ends, then as the server, which stays up until the destructor stops
    // it.
    ReleaseHost(const std::vector<std::string>& extra) {
        script_ = std::string(VANTOREL_SOURCE_DIR) + "/dev/fake-server/release-server.mjs";
        std::string setup = run_line({"--setup"}, /*keep=*/false);
        settings_ = Json::parse(setup, nullptr, false);
        std::string listening = run_line(extra, /*keep=*/true);
        auto at = listening.rfind(':');
        if (!listening.starts_with("listening on https://") || at == std::string::npos)
            throw std::runtime_error("release host did not start: " + listening);
        port_ = std::stoi(listening.substr(at + 1));
    }
    ~ReleaseHost() {
        // pid_ stays -1 until a server is kept, and kill with -1 would signal every process the
        // user may reach. Waiting afterwards leaves no zombie behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    Config config(const std::filesystem::path& install) const {
        Config c;
        c.endpoint = "https://127.0.0.1:" + std::to_string(port_) + "/releases/latest/download/latest.json";
        c.pubkey = settings_["pubkey"].get<std::string>();
        c.extra_ca = settings_["ca"].get<std::string>();
        c.current_version = "0.2.7";
        c.install_path = install;
        return c;
    }
    const vt::TempDir& dir() const { return dir_; }

private:
    // Runs the script and answers its first line of output.
    std::string run_line(std::vector<std::string> extra, bool keep) {
        // Port 0 asks for a free port, which is why the constructor reads the real one from the
        // output.
        std::vector<std::string> argv = {"node", script_, "--dir", (dir_ / "state").string(), "--port", "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            // execvp wants a null-terminated array of pointers; these point into argv, which stays
            // alive until the program is replaced.
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            ::execvp("node", args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its own write end, so read returns 0 when the child ends without a
        // newline, instead of waiting forever.
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        // A kept server is reaped by the destructor; the setup run is waited for here, so its work
        // is done before the server starts.
        if (keep) pid_ = pid;
        else ::waitpid(pid, nullptr, 0);
        return line;
    }

    vt::TempDir dir_;
    std::string script_;
    Json settings_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// The shell returns 0 only when node was found and ran.
bool have_node() { return std::system("node --version >/dev/null 2>&1") == 0; }

}  // namespace

// Takes the published manifest through check, download and replacement, once with an honest
// artifact and once with a tampered one.
TEST(ReleaseHostTest, WholeFlowAgainstTheDevReleaseHost) {
    if (!have_node()) GTEST_SKIP() << "node is not installed";
    vt::TempDir install;
    const std::string artifact = std::string("\x7f" "ELF", 4) + "new build";
    vt::write_file(install / "artifact", artifact);
    struct Case {
        bool tamper;
        bool installs;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        vt::write_file(install / "vantorel-desktop", "old");
        std::vector<std::string> args = {"--release", "0.2.8", "--artifact", (install / "artifact").string()};
        if (c.tamper) args.push_back("--tamper");
        // Lives for one round, so its process is stopped before the next round starts another.
        ReleaseHost host(args);
        Config cfg = host.config(install / "vantorel-desktop");
        auto found = check(cfg);
        ASSERT_TRUE(found.has_value()) << found.error();
        ASSERT_TRUE(found->has_value());
        EXPECT_EQ((*found)->version.text(), "0.2.8");
        std::uint64_t bytes = 0;
        // Started and Finished are empty functions here, so the updater has to cope with events
        // that nobody listens to.
        auto done = download_and_install(cfg, **found, {nullptr, [&](std::uint64_t n) { bytes += n; }, nullptr});
        EXPECT_EQ(done.has_value(), c.installs) << (done ? "" : done.error());
        // Holds for the tampered case as well: the full length arrives, and the refusal comes only
        // after the download.
        EXPECT_EQ(bytes, artifact.size());
        EXPECT_EQ(vt::read_file(install / "vantorel-desktop"), c.installs ? artifact : "old");
    }
}
