#include "sync/sync_files.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fmt/format.h>
#include <functional>
#include <unordered_map>

#include "base/errors.h"
#include "base/unicode.h"
#include "platform/beneath.h"
#include "platform/fd.h"
#include "platform/folder_swap.h"
#include "platform/platform.h"
#include "tools/registry.h"

namespace vantorel::sync {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSkillFile = "SKILL.md";

std::function<void()>& resolved_hook() {
    static std::function<void()> hook;
    return hook;
}

constexpr std::array<std::string_view, 5> kIgnoredNames = {".git", ".DS_Store", ".gitignore", ".vantorel.json",
                                                           "Thumbs.db"};

enum class Walk { Collect, List };

// One walk skeleton for both; the texts differ as the callers need.
template <typename OnFile>
std::expected<void, std::string> walk(const fs::path& root, Walk kind, OnFile on_file) {
    struct Frame {
        fs::directory_iterator it;
        fs::path rel;
    };
    std::vector<Frame> stack;
    auto open = [&](const fs::path& dir, fs::path rel) -> std::expected<void, std::string> {
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) {
            if (kind == Walk::List) return {};
            return std::unexpected(
                fmt::format("Failed to read directory {}: {}", platform::path_text(dir), os_error_text(ec)));
        }
        stack.push_back({std::move(it), std::move(rel)});
        return {};
    };
    if (auto ok = open(root, {}); !ok) return ok;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.it == fs::directory_iterator()) {
            stack.pop_back();
            continue;
        }
        const fs::directory_entry entry = *top.it;
        const fs::path rel = top.rel / entry.path().filename();
        std::error_code ec;
        top.it.increment(ec);
        if (ec) {
            return std::unexpected(kind == Walk::Collect ? fmt::format("Failed to read entry: {}", os_error_text(ec))
                                                         : os_error_text(ec));
        }
        if (is_ignored_sync_name(platform::path_text(entry.path().filename()))) continue;
        auto status = entry.symlink_status(ec);
        // Gone since it was listed (a write beside renamed into place): nothing to sweep.
        if (ec == std::errc::no_such_file_or_directory && kind == Walk::List) continue;
        if (ec) {
            return std::unexpected(kind == Walk::Collect
                                       ? fmt::format("Failed to get file type: {}", os_error_text(ec))
                                       : os_error_text(ec));
        }
        if (fs::is_directory(status)) {
            // Walked now, so its files come at the point where it stands in the listing.
            if (auto ok = open(entry.path(), rel); !ok) return ok;
        } else if (fs::is_regular_file(status)) {
            if (auto ok = on_file(entry.path(), rel); !ok) return ok;
        }
        // Links, devices, pipes and sockets are passed over.
    }
    return {};
}

// "/" and "\" both separate; empty and "." components say nothing.
std::vector<std::string_view> split_components(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/' || text[i] == '\\') {
            auto part = text.substr(start, i - start);
            if (!part.empty() && part != ".") parts.push_back(part);
            start = i + 1;
        }
    }
    return parts;
}

std::string comparison_key(std::string_view text) {
    std::string key;
    for (auto part : split_components(text)) {
        if (!key.empty()) key += '/';
        key += part;
    }
    return key;
}

bool has_drive_prefix(std::string_view text) {
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// The components of a plain relative path that stays inside the folder, or none.
std::optional<std::vector<std::string_view>> safe_components(std::string_view filepath) {
    if (filepath.empty() || filepath.front() == '/' || filepath.front() == '\\' || has_drive_prefix(filepath) ||
        filepath.find('\0') != std::string_view::npos)
        return std::nullopt;
    auto parts = split_components(filepath);
    if (parts.empty()) return std::nullopt;
    for (auto part : parts)
        if (part == ".." || is_ignored_sync_name(part)) return std::nullopt;
    return parts;
}

// The folder and the skills folder it names, both resolved alike: a linked tool
// folder, skills folder or home counts, while a link inside one that leads out
// of it does not. A path that only resolves into a skills folder counts as well.
std::optional<InsideSkillsFolder> resolved_skills_split(const fs::path& given, const fs::path& real_root) {
    if (auto named = split_at_skills_folder(given)) {
        std::error_code ec;
        const fs::path real_skills = fs::weakly_canonical(named->skills_folder, ec).lexically_normal();
        if (!ec) {
            fs::path rest;
            for (const auto& part : real_root.lexically_relative(real_skills)) {
                if (part == "..") return split_at_skills_folder(real_root);
                if (!part.empty() && part != ".") rest /= part;
            }
            if (!rest.empty()) return InsideSkillsFolder{real_skills, rest};
        }
    }
    return split_at_skills_folder(real_root);
}

}  // namespace

Json to_json(const SyncFile& f) {
    Json j = Json::object();
    j["filepath"] = f.filepath;
    j["content"] = f.content;
    j["content_hash"] = f.content_hash;
    j["file_size"] = f.file_size;
    return j;
}

bool is_ignored_sync_name(std::string_view name) {
    for (auto ignored : kIgnoredNames)
        if (name == ignored) return true;
    return false;
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    std::string hex;
    hex.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

std::expected<void, std::string> collect_sync_files(const fs::path& dir, std::vector<SyncFile>& out) {
    return walk(dir, Walk::Collect, [&](const fs::path& file, const fs::path& rel) -> std::expected<void, std::string> {
        auto bytes = platform::read_file_bytes(file);
        if (!bytes)
            return std::unexpected(
                fmt::format("Failed to read file {}: {}", platform::path_text(file), os_error_text(bytes.error())));
        if (!is_valid_utf8(*bytes)) return {};  // not text: no record, no error
        SyncFile f;
        f.filepath = platform::path_text(rel);
        f.content_hash = sha256_hex(*bytes);
        f.file_size = bytes->size();
        f.content = std::move(*bytes);
        out.push_back(std::move(f));
        return {};
    });
}

std::expected<void, std::string> list_existing_files(const fs::path& dir, std::vector<fs::path>& out) {
    return walk(dir, Walk::List, [&](const fs::path&, const fs::path& rel) -> std::expected<void, std::string> {
        out.push_back(rel);
        return {};
    });
}

void set_resolved_hook_for_testing(std::function<void()> hook) { resolved_hook() = std::move(hook); }

std::expected<void, std::string> write_synced_files(const std::string& folder, const std::vector<IncomingFile>& files) {
    // A relative folder would follow the process's working folder, wherever that is.
    if (folder.empty() || folder.front() != '/')
        return std::unexpected(fmt::format("Failed to write synced files: not an absolute folder path: {}", folder));
    const fs::path root(folder);

    // The sweep deletes every other file under the folder: only a folder that,
    // links resolved, lies strictly inside a tool's skills folder is accepted.
    std::error_code ec;
    const fs::path real_root = fs::weakly_canonical(root, ec).lexically_normal();
    if (ec) return std::unexpected(fmt::format("Failed to create directory {}: {}", folder, os_error_text(ec)));
    auto inside = resolved_skills_split(root.lexically_normal(), real_root);
    const auto home = platform::home_dir();
    auto is_home_or_above = [&](const fs::path& real) {
        if (!home) return false;
        const fs::path h = fs::weakly_canonical(*home, ec).lexically_normal();
        auto a = real.begin();
        for (auto b = h.begin(); a != real.end(); ++a, ++b)
            if (b == h.end() || *a != *b) return a == real.end();
        return true;
    };
    // A skills folder linked to the home or above would make any folder there a skill.
    if (!inside || is_home_or_above(real_root) || is_home_or_above(inside->skills_folder))
        return std::unexpected(
            fmt::format("Failed to write synced files: {} is not inside a coding tool's skills folder", folder));

    // The reply is judged whole before anything touches the disk. Of two
    // elements with one path the later wins.
    struct Target {
        std::string rel;  // the comparison key: components joined with "/"
        const IncomingFile* file;
    };
    std::vector<Target> targets;
    std::unordered_map<std::string, std::size_t> by_key;
    for (const auto& f : files) {
        if (!safe_components(f.filepath)) return std::unexpected(fmt::format("Refusing unsafe file path: {}", f.filepath));
        std::string key = comparison_key(f.filepath);
        auto [at, fresh] = by_key.try_emplace(key, targets.size());
        if (fresh) targets.push_back({std::move(key), &f});
        else targets[at->second].file = &f;
    }
    // A folder the reply needs -> a path that needs it.
    std::unordered_map<std::string, const std::string*> folders;
    for (const auto& t : targets)
        for (auto slash = t.rel.find('/'); slash != std::string::npos; slash = t.rel.find('/', slash + 1))
            folders.try_emplace(t.rel.substr(0, slash), &t.file->filepath);
    for (const auto& t : targets)
        if (auto it = folders.find(t.rel); it != folders.end())
            return std::unexpected(fmt::format("Refusing unsafe file path: {} (it is also a folder of {})",
                                               t.file->filepath, *it->second));
    // The sweep would leave a folder that is no skill (an empty reply would empty it).
    if (!by_key.contains(std::string(kSkillFile))) {
        fs::path named = root.lexically_normal();
        if (named.filename().empty()) named = named.parent_path();
        return std::unexpected(fmt::format("The server sent no {} for \"{}\"; nothing was changed", kSkillFile,
                                           platform::path_text(named.filename())));
    }

    if (auto& hook = resolved_hook()) hook();

    // From here on the resolved folder's parent is opened once, following no
    // link, and every step is made relative to it: a link swapped into the
    // path since it was resolved fails the open instead of leading elsewhere.
    // The new content is built beside the folder and swapped in whole.
    auto create_error = [&](std::error_code e) {
        return std::unexpected(fmt::format("Failed to create directory {}: {}", folder, os_error_text(e)));
    };
    auto parent = platform::open_resolved_dir(real_root.parent_path(), true);
    if (!parent) return create_error(parent.error());
    auto lock = platform::SwapLock::take(parent->get());
    if (!lock) return create_error(lock.error());
    auto swap = platform::FolderSwap::begin(*lock, real_root.filename().native());
    if (!swap) return create_error(swap.error());

    // What stays besides the reply: ignored names with all they hold, links,
    // and files the sync cannot carry. What the reply needs wins over what is
    // in its way, except a link: no write passes through one (it could lead out
    // of the folder), so the pull is refused.
    const std::string* through_link = nullptr;
    auto keep = [&](std::string_view rel, const struct stat& st, int dir, const char* name) {
        for (std::size_t start = 0;;) {
            const auto slash = rel.find('/', start);
            if (is_ignored_sync_name(rel.substr(start, slash - start))) return platform::Carry::Keep;
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
        const std::string key = comparison_key(rel);
        const auto target = by_key.find(key);
        const auto needed = folders.find(key);
        const bool in_the_way = target != by_key.end() || needed != folders.end();
        if (S_ISLNK(st.st_mode)) {
            if (in_the_way && !through_link)
                through_link = target != by_key.end() ? &targets[target->second].file->filepath : needed->second;
            return in_the_way ? platform::Carry::Drop : platform::Carry::Keep;
        }
        if (S_ISDIR(st.st_mode)) return target != by_key.end() ? platform::Carry::Drop : platform::Carry::Keep;
        // A file the reply replaces is carried so that the new one keeps its mode.
        if (target != by_key.end()) return S_ISREG(st.st_mode) ? platform::Carry::Keep : platform::Carry::Drop;
        if (needed != folders.end()) return platform::Carry::Drop;
        if (std::string_view(name).starts_with(platform::kTempNamePrefix)) return platform::Carry::Drop;
        if (!S_ISREG(st.st_mode)) return platform::Carry::Keep;  // pipes, sockets, devices: never synced
        // A file that is not UTF-8 text never reached the server, so its absence
        // from the reply says nothing: it stays, as does one that cannot be read.
        platform::Fd fd(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0) return platform::Carry::Keep;
        auto bytes = platform::read_all_bytes(fd.get());
        return bytes && is_valid_utf8(*bytes) ? platform::Carry::Drop : platform::Carry::Keep;
    };
    if (auto ok = swap->carry_over(keep); !ok)
        return std::unexpected(fmt::format("Failed to read directory {}: {}", folder, os_error_text(ok.error())));
    if (through_link)
        return std::unexpected(fmt::format("Refusing unsafe file path: {} (it passes through a link)", *through_link));

    for (const auto& t : targets) {
        const fs::path rel(t.rel);
        auto dir = platform::make_dirs_beneath(swap->stage(), rel.parent_path().native());
        if (!dir)
            return std::unexpected(fmt::format("Failed to create directory {}: {}",
                                               platform::path_text((root / rel).parent_path()),
                                               os_error_text(dir.error())));
        if (auto ok = platform::replace_file_at(dir->get(), rel.filename().native(), t.file->content); !ok)
            return std::unexpected(fmt::format("Failed to write file {}: {}", platform::path_text(root / rel),
                                               os_error_text(ok.error())));
    }
    if (auto ok = swap->commit(); !ok)
        return std::unexpected(fmt::format("Failed to write synced files: {}: {}", folder, os_error_text(ok.error())));
    return {};
}

}  // namespace vantorel::sync
