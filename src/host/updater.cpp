/*
 * Fetches a release manifest over HTTPS, decides whether it offers something newer than the
 * running version, and replaces the executable with the signed download. check requests the
 * manifest, and parse_manifest turns it into a Release, or an empty result when nothing is newer.
 * download_and_install streams that Release into a locked folder beside the executable, verifies
 * signature, signed version and file type, and renames the file into place. sweep_update_leftovers
 * removes such folders after an interrupted run, knowing them by the shared name prefix and a free
 * lock. Errors travel as text in std::expected.
 */
#include "host/updater.h"

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>

#include <fmt/format.h>

#include "build_config.h"
#include "host/minisign.h"
#include "base/errors.h"

namespace vantorel::updater {

// ---- versions -------------------------------------------------------------

namespace {

bool is_numeric(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool valid_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Parses one of the three core version numbers. "0" is accepted and "01" is not; a value beyond 64
// bits makes from_chars report an error, so it is refused instead of wrapping.
std::optional<std::uint64_t> number(std::string_view s) {
    if (!is_numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// callers count on this to reject stray separators.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto at = s.find(sep, start);
        // On the last part `at` is npos, and the oversized count is cut to the end of the text by
        // substr.
        out.emplace_back(s.substr(start, at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return out;
}

// Orders two identifier lists position by position; if one is a prefix of the other, the shorter
// sorts first. Thus "rc" < "rc.1", and "rc.9" < "rc.10" because digits compare as numbers.
int compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        bool an = is_numeric(a[i]), bn = is_numeric(b[i]);
        if (an && bn) {
            // Compared as numbers of any length.
            std::string_view x = a[i], y = b[i];
            while (x.size() > 1 && x[0] == '0') x.remove_prefix(1);
            while (y.size() > 1 && y[0] == '0') y.remove_prefix(1);
            // Without leading zeros, the longer digit string is the larger number, and strings of
            // equal length compare like text. This avoids any overflow.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (int c = x.compare(y)) return c < 0 ? -1 : 1;
            // Equal values with different zero padding still need an order: "7" sorts before
            // "007". Only build identifiers get here, as parse refuses padded numbers in the
            // pre-release part.
            if (a[i].size() != b[i].size()) return a[i].size() < b[i].size() ? -1 : 1;
        } else if (an != bn) {
            return an ? -1 : 1;  // numeric identifiers sort first
        } else if (int c = a[i].compare(b[i])) {
            return c < 0 ? -1 : 1;
        }
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

}  // namespace

// Takes the text apart from the right: build after '+', pre-release after '-', then exactly three
// core numbers. "v1.2.3-rc.1+b5" gives core 1, 2, 3, pre {rc, 1} and build {b5}. Error messages
// quote the whole text as it was passed in.
std::expected<SemVer, std::string> SemVer::parse(std::string_view text) {
    std::string_view s = text;
    while (!s.empty() && s.front() == 'v') s.remove_prefix(1);
    auto bad = [&] { return std::unexpected(fmt::format("Invalid version \"{}\"", text)); };
    SemVer v;
    // The build part has to go first, because it may itself contain '-': in "1.2.3+a-b" the dash
    // starts no pre-release.
    if (auto plus = s.find('+'); plus != std::string_view::npos) {
        v.build = split(s.substr(plus + 1), '.');
        s = s.substr(0, plus);
        for (const auto& id : v.build)
            if (!valid_identifier(id)) return bad();
    }
    if (auto dash = s.find('-'); dash != std::string_view::npos) {
        // A bare trailing dash, as in "1.2.3-", yields one empty identifier and is refused by the
        // check below.
        v.pre = split(s.substr(dash + 1), '.');
        s = s.substr(0, dash);
        for (const auto& id : v.pre)
            if (!valid_identifier(id) || (is_numeric(id) && id.size() > 1 && id[0] == '0')) return bad();
    }
    auto core = split(s, '.');
    if (core.size() != 3) return bad();
    auto ma = number(core[0]), mi = number(core[1]), pa = number(core[2]);
    if (!ma || !mi || !pa) return bad();
    v.major = *ma;
    v.minor = *mi;
    v.patch = *pa;
    return v;
}

// Writes the normal form: leading 'v' characters dropped by parse do not come back, and empty
// parts leave out their separator.
std::string SemVer::text() const {
    std::string out = fmt::format("{}.{}.{}", major, minor, patch);
    auto join = [](const std::vector<std::string>& ids) {
        std::string s;
        for (const auto& id : ids) s += (s.empty() ? "" : ".") + id;
        return s;
    };
    if (!pre.empty()) out += "-" + join(pre);
    if (!build.empty()) out += "+" + join(build);
    return out;
}

// Returns -1, 0 or 1. Unlike standard SemVer precedence, build metadata counts too, so 1.2.3 <
// 1.2.3+1 < 1.2.3+2 and a rebuild of the same version can be offered as an update.
int compare(const SemVer& a, const SemVer& b) {
    for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
        if (x != y) return x < y ? -1 : 1;
    // A pre-release comes before its release: 1.2.3-rc.1 < 1.2.3.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
    if (int c = compare_identifiers(a.pre, b.pre)) return c;
    // The opposite of the pre-release rule: having build metadata makes a version later.
    if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
    return compare_identifiers(a.build, b.build);
}

// The pattern fixes the shape and the code after it checks the ranges. The calendar counts too:
// 2024-02-29 passes, while 2100-02-29 fails because 2100 divides by 100 but not by 400.
bool is_rfc3339(std::string_view text) {
    static const std::regex re(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-](\d{2}):(\d{2}))$)");
    std::cmatch m;
    if (!std::regex_match(text.data(), text.data() + text.size(), m, re)) return false;
    auto n = [&](int i) { return std::atoi(m[i].str().c_str()); };
    int year = n(1), month = n(2), day = n(3);
    if (month < 1 || month > 12 || day < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > days[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
    // Second 60 is permitted for leap seconds.
    if (n(4) > 23 || n(5) > 59 || n(6) > 60) return false;
    // Groups 9 and 10 exist only for a numeric offset; with Z they are unmatched and there is
    // nothing to check.
    if (m[9].matched && (n(9) > 23 || n(10) > 59)) return false;
    return true;
}

// ---- manifest ---------------------------------------------------------------

std::expected<std::optional<Release>, std::string> parse_manifest(std::string_view body,
                                                                  std::string_view current_version,
                                                                  std::string_view target) {
    // The last argument turns exceptions off, so malformed JSON arrives as a discarded value.
    Json manifest = Json::parse(body.begin(), body.end(), nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return std::unexpected(std::string("The release manifest is not a JSON object"));
    // Three outcomes: an error for a member of the wrong type, nullopt for one that is absent or
    // null, and otherwise the text. Callers must test the outer result before the inner one.
    auto text_member = [&](const char* key) -> std::expected<std::optional<std::string>, std::string> {
        auto it = manifest.find(key);
        if (it == manifest.end() || it->is_null()) return std::nullopt;
        if (!it->is_string()) return std::unexpected(fmt::format("The release manifest's `{}` is not text", key));
        return it->get<std::string>();
    };

    auto version_text = text_member("version");
    if (!version_text) return std::unexpected(version_text.error());
    if (!*version_text) {
        // `name` stands in only when `version` is absent or null. An empty `version` text does not
        // fall back; it fails in SemVer::parse.
        version_text = text_member("name");
        if (!version_text) return std::unexpected(version_text.error());
    }
    if (!*version_text) return std::unexpected(std::string("The release manifest has no version"));
    auto version = SemVer::parse(**version_text);
    if (!version) return std::unexpected(version.error());

    auto notes = text_member("notes");
    if (!notes) return std::unexpected(notes.error());
    auto date = text_member("pub_date");
    if (!date) return std::unexpected(date.error());
    if (*date && !is_rfc3339(**date))
        return std::unexpected(fmt::format("The release manifest's pub_date \"{}\" is not an RFC 3339 date", **date));

    auto current = SemVer::parse(current_version);
    if (!current) return std::unexpected(current.error());
    // Equal or older versions end here as "no update", before the platform is looked up. A current
    // manifest that lacks this platform is therefore no error, whereas a malformed date above is
    // one even when nothing is newer.
    if (compare(*version, *current) <= 0) return std::optional<Release>{};

    Release r;
    r.version = *version;
    r.current_version = std::string(current_version);
    r.date = *date;
    r.notes = *notes;
    r.raw = manifest;
    // Without `platforms` the manifest itself must carry `url` and `signature`; with it, the entry
    // for the target does.
    const Json* entry = &manifest;
    if (auto p = manifest.find("platforms"); p != manifest.end() && !p->is_null()) {
        if (!p->is_object()) return std::unexpected(std::string("The release manifest's `platforms` is not an object"));
        auto t = p->find(std::string(target));
        if (t == p->end())
            return std::unexpected(fmt::format("The release has no download for platform {}", target));
        entry = &*t;
    }
    // contains comes before each operator[], because on a const JSON object that operator must not
    // be used with a missing key.
    if (!entry->is_object() || !entry->contains("url") || !(*entry)["url"].is_string() ||
        !entry->contains("signature") || !(*entry)["signature"].is_string())
        return std::unexpected(fmt::format("The release's download for {} lacks `url` or `signature`", target));
    r.url = (*entry)["url"].get<std::string>();
    r.signature = (*entry)["signature"].get<std::string>();
    return r;
}

// ---- HTTP ---------------------------------------------------------------------

namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool starts_with_https(std::string_view url) {
    if (url.size() < 8) return false;
    std::string head(url.substr(0, 8));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return head == "https://";
}

// Adds the extra authority to the store curl built from the system's.
CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
    auto* path = static_cast<const std::filesystem::path*>(user);
    FILE* f = std::fopen(path->c_str(), "r");
    if (!f) return CURLE_SSL_CACERT_BADFILE;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    int added = 0;
    while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1) ++added;
        // The store holds its own reference to an added certificate, so this one is released
        // either way.
        X509_free(cert);
    }
    std::fclose(f);
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// Prepares the options that both the manifest request and the download share. Returns null when
// curl cannot be initialised. The config must outlive the handle, which keeps a pointer to
// extra_ca.
std::unique_ptr<CURL, CurlDeleter> new_request(const Config& config, const std::string& url) {
    // Global set-up runs once per process, on first use, and a failure is remembered for later
    // requests.
    static const bool global_ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!global_ok) return nullptr;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return nullptr;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for its timeouts, which would not suit a process with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "vantorel-desktop/" VANTOREL_VERSION);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (config.extra_ca) {
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &*config.extra_ca);
    }
    return curl;
}

// Stays 0 as long as no response code has been received.
long status_of(CURL* c) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace

Config build_config() {
    Config c;
    c.endpoint = VANTOREL_UPDATE_ENDPOINT;
    c.pubkey = VANTOREL_UPDATE_PUBKEY;
    if (std::string_view(VANTOREL_UPDATE_TEST_CA).size() > 0) c.extra_ca = std::filesystem::path(VANTOREL_UPDATE_TEST_CA);
    c.current_version = VANTOREL_VERSION;
    std::error_code ec;
    // When the link cannot be read, the path stays empty; download_and_install refuses that and
    // the sweep does nothing.
    c.install_path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return c;
}

// An empty optional means there is no update; an error means the question could not be answered.
std::expected<std::optional<Release>, std::string> check(const Config& config) {
    if (!starts_with_https(config.endpoint))
        return std::unexpected(fmt::format("The update endpoint must use HTTPS: {}", config.endpoint));
    auto curl = new_request(config, config.endpoint);
    if (!curl) return std::unexpected(std::string("Failed to start an HTTP request"));
    CURL* c = curl.get();
    // The test above covers only the first address, so redirects are held to HTTPS here.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    // curl does not copy the header list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Accept: application/json"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    std::string body;
    // The unary plus turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs.
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t, size_t n, void* out) -> size_t {
        auto* s = static_cast<std::string*>(out);
        // Returning fewer bytes than offered makes curl abort; the limit is 8 × 1,048,576 bytes,
        // checked before appending.
        if (s->size() + n > (8u << 20)) return 0;  // a manifest is small
        s->append(p, n);
        return n;
    });
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    // Starts out empty, so the message below can fall back to curl's general text when no detail
    // was written.
    char err[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK)
        return std::unexpected(fmt::format("Failed to fetch the release manifest: {}", err[0] ? err : curl_easy_strerror(rc)));
    long status = status_of(c);
    // Status 204 is the server's way of saying there is no update; there is no body to parse.
    if (status == 204) return std::optional<Release>{};
    if (status < 200 || status > 299)
        return std::unexpected(fmt::format("Failed to fetch the release manifest: the server answered {}", status));
    return parse_manifest(body, config.current_version, config.target);
}

// ---- download, verification, installation -------------------------------------

namespace {

// Held locked while in use, so a start-up sweep of another instance leaves it alone.
struct PrivateDir {
    std::filesystem::path path;
    int lock_fd = -1;
    // Runs on every way out of download_and_install, so a failed or cancelled update leaves no
    // folder behind. The lock is released only after removal, which keeps a sweep from working on
    // the same folder meanwhile.
    ~PrivateDir() {
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
        if (lock_fd >= 0) ::close(lock_fd);
    }
};

// Shared by the download and the sweep, which must agree on it. For /opt/app/demo it gives
// ".demo.update-", to which mkdtemp adds six characters.
std::string leftover_prefix(const std::filesystem::path& install_path) {
    return "." + install_path.filename().string() + ".update-";
}

// Passed through curl to write_chunk. Every abort looks like the same write error to curl, so
// bad_status and write_errno record the real cause for the caller.
struct DownloadState {
    int fd = -1;
    CURL* curl = nullptr;
    const DownloadEvents* events = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    bool started = false;
    bool bad_status = false;
    int write_errno = 0;
};

// Writes one block of the body to the file. Returning 0 aborts the transfer; n is the byte count
// because curl passes 1 as the size. Cancellation is noticed here, that is, when the next data
// arrives.
size_t write_chunk(char* p, size_t, size_t n, void* user) {
    auto* st = static_cast<DownloadState*>(user);
    if (st->cancel && st->cancel->load()) return 0;
    long status = status_of(st->curl);
    // Checked before anything is written, so the body of an error page does not end up in the
    // file.
    if (status < 200 || status > 299) {
        st->bad_status = true;
        return 0;
    }
    if (!st->started) {
        st->started = true;
        curl_off_t length = -1;
        // curl reports -1 for an unknown length, which becomes nullopt for the listener.
        curl_easy_getinfo(st->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (st->events->started)
            st->events->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                             : std::nullopt);
    }
    size_t done = 0;
    // write may take only part of the block, so the loop goes on from where it stopped.
    while (done < n) {
        ssize_t w = ::write(st->fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
            st->write_errno = errno;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    // Reports the size of this block, not a running total.
    if (st->events->progress) st->events->progress(n);
    return n;
}

// The version signed into the trusted comment as "version:X".
std::optional<std::string> signed_version(std::string_view comment) {
    std::size_t start = 0;
    while (start < comment.size()) {
        auto end = comment.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = comment.size();
        std::string_view token = comment.substr(start, end - start);
        if (token.starts_with("version:")) return std::string(token.substr(8));
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

// Failures are ignored throughout: what cannot be opened or removed is left where it is.
void sweep_update_leftovers(const std::filesystem::path& install_path) {
    if (install_path.empty()) return;
    const std::string prefix = leftover_prefix(install_path);
    const std::filesystem::path folder = install_path.parent_path();
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    // Names are gathered first and removed after the listing is closed, so the folder does not
    // change while it is being read.
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        // The six extra characters are those mkdtemp puts in place of XXXXXX.
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
        struct stat st{};
        // Only our own real folders; a link or someone else's entry stays.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        // O_NOFOLLOW makes the open fail if the entry has become a link since it was examined.
        int fd = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // A download in progress holds its folder locked.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) stale.emplace_back(name);
        ::close(fd);
    }
    ::closedir(d);
    for (const auto& name : stale) {
        std::error_code ec;
        std::filesystem::remove_all(folder / name, ec);
    }
}

// Replaces the executable only after every check has passed; any earlier return leaves the
// installed file untouched. Blocks for the whole download, with the events called on this thread.
// `cancel` may be null.
std::expected<void, std::string> download_and_install(const Config& config, const Release& release,
                                                      const DownloadEvents& events, const std::atomic<bool>* cancel) {
    // Check everything that needs no download first.
    auto key = minisign::parse_public_key(config.pubkey);
    if (!key) return std::unexpected(fmt::format("The update public key is unusable: {}", key.error()));
    auto sig = minisign::parse_signature(release.signature);
    if (!sig) return std::unexpected(sig.error());
    if (config.install_path.empty()) return std::unexpected(std::string("Cannot find the running executable"));

    // Private folder beside the executable, so the final rename stays on one
    // file system and nobody else can swap the bytes after verification.
    PrivateDir dir;
    std::string tmpl = (config.install_path.parent_path() / (leftover_prefix(config.install_path) + "XXXXXX")).string();
    // mkdtemp writes the final name into tmpl and creates the folder for its owner only.
    if (!::mkdtemp(tmpl.data()))
        return std::unexpected(fmt::format("Failed to prepare the update folder: {}", os_error_text(errno)));
    dir.path = tmpl;
    // This lock marks the folder as in use for the sweep and lasts until dir is destroyed.
    dir.lock_fd = ::open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir.lock_fd < 0 || ::flock(dir.lock_fd, LOCK_EX) != 0)
        return std::unexpected(fmt::format("Failed to prepare the update folder: {}", os_error_text(errno)));
    auto file = dir.path / "download";
    // O_EXCL insists on creating the file, so nothing already present is written to.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(fmt::format("Failed to prepare the update file: {}", os_error_text(errno)));

    auto curl = new_request(config, release.url);
    if (!curl) {
        ::close(fd);
        return std::unexpected(std::string("Failed to start an HTTP request"));
    }
    CURL* c = curl.get();
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Accept: application/octet-stream"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // There is no overall time limit, since a large download may be slow; one that stays below 1
    // byte per second for 60 seconds is given up.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    DownloadState st{fd, c, &events, cancel};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_chunk);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &st);
    char err[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
    CURLcode rc = curl_easy_perform(c);
    long status = status_of(c);
    // Flushes the data to disk before the rename, so a crash cannot leave the new name on
    // unwritten content. The descriptor is closed in both cases, and a failed fsync counts as -1.
    int close_rc = ::fsync(fd) == 0 ? ::close(fd) : (::close(fd), -1);
    // The causes are tested from specific to general: a cancel, a bad status and a full disk all
    // surface as a curl write error, so that one comes later.
    if (cancel && cancel->load()) return std::unexpected(std::string("The download was cancelled"));
    // The second half covers an error answer without a body, for which write_chunk never ran.
    if (st.bad_status || (rc == CURLE_OK && (status < 200 || status > 299)))
        return std::unexpected(fmt::format("Failed to download the update: the server answered {}", status));
    if (st.write_errno) return std::unexpected(fmt::format("Failed to save the update: {}", os_error_text(st.write_errno)));
    if (rc != CURLE_OK)
        return std::unexpected(fmt::format("Failed to download the update: {}", err[0] ? err : curl_easy_strerror(rc)));
    if (close_rc != 0) return std::unexpected(fmt::format("Failed to save the update: {}", os_error_text(errno)));
    // Tells the listener that the bytes are saved; verification and installation can still fail.
    if (events.finished) events.finished();

    // Verify the very file that will be renamed into place.
    auto comment = minisign::verify_file(*key, *sig, file);
    if (!comment) return std::unexpected(comment.error());
    // The signed version must be the offered one, so an older signed release
    // cannot be replayed under a newer number.
    auto bound = signed_version(*comment);
    // A comment without a version token is treated like an unreadable version. Comparison is by
    // parsed value, so "version:v1.4.0" matches 1.4.0, while different build metadata does not
    // match.
    auto bound_version = bound ? SemVer::parse(*bound) : std::unexpected(std::string());
    if (!bound_version || compare(*bound_version, release.version) != 0)
        return std::unexpected(fmt::format("The signature does not name version {} in its trusted comment",
                                           release.version.text()));

    // Catches a correctly signed file of the wrong kind, such as an archive. A file shorter than
    // four bytes fails through the read count.
    char magic[4] = {};
    int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t got = in >= 0 ? ::read(in, magic, sizeof magic) : -1;
    if (in >= 0) ::close(in);
    if (got != 4 || std::memcmp(magic, "\x7f" "ELF", 4) != 0)
        return std::unexpected(std::string("The update is not a Linux executable"));

    struct stat current{};
    // Carries the old file's permissions over, or uses 0755 if they cannot be read, and always
    // adds execution for the owner: 0644 becomes 0744.
    mode_t mode = ::stat(config.install_path.c_str(), &current) == 0 ? (current.st_mode & 07777) : 0755;
    if (::chmod(file.c_str(), mode | S_IXUSR) != 0)
        return std::unexpected(fmt::format("Failed to install the update: {}", os_error_text(errno)));
    // The rename swaps the name in one step, so the path holds either the old program or the
    // complete new one. The running process keeps its old file.
    if (::rename(file.c_str(), config.install_path.c_str()) != 0)
        return std::unexpected(fmt::format("Failed to install the update: {}", os_error_text(errno)));
    // Syncing the folder makes the rename itself survive a crash. Failure is ignored, as the new
    // file is already in place.
    if (int d = ::open(config.install_path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    return {};
}

}  // namespace vantorel::updater
