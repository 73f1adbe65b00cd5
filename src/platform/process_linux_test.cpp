/*
 * Runs program lookup, program launching and file access against the real system, with short shell
 * scripts in temporary folders as the programs. The lookup test replaces PATH and, for one case,
 * the process's working folder; the launch tests pass full script paths, so they don't depend on
 * lookup. Results are compared as exact output, exit codes and errno values, and the scripts are
 * written so that a wrong launch shows up as different text or a long wait.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/stand_in.h"

namespace vantorel::platform {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::StandInPath;
using testing::TempDir;
using testing::write_file;
using testing::write_script;

TEST(FindProgram, SearchesAbsolutePathFoldersForExecutableFiles) {
    TempDir a, b;
    write_file(a / "tool", "not executable");
    std::filesystem::create_directories(a / "dir-tool");
    write_script(b / "tool", "exit 0\n");
    write_script(b / "dir-tool", "exit 0\n");
    write_script(b / "rel", "exit 0\n");
    // The empty entry and relative/dir stand between a and b, so finding b's tool also shows that
    // neither of them ends the search.
    testing::ScopedEnv path("PATH", a.path().string() + "::relative/dir:" + b.path().string());
    EXPECT_EQ(find_program("tool"), b / "tool");          // the non-executable one is passed over
    EXPECT_EQ(find_program("dir-tool"), b / "dir-tool");  // so is a folder
    EXPECT_EQ(find_program("missing"), std::nullopt);
    EXPECT_EQ(find_program(""), std::nullopt);
    EXPECT_EQ(find_program((b / "tool").string()), std::nullopt);  // a path is not a name

    // A program reachable only through the working folder is not found.
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(b.path());
    // An empty PATH entry and "." both conventionally mean the working folder, which is now b and
    // does hold rel.
    testing::ScopedEnv rel("PATH", ":.:relative");
    // EXPECT rather than ASSERT: a fatal failure would return before the working folder, shared by
    // the whole process, is restored.
    EXPECT_EQ(find_program("rel"), std::nullopt);
    std::filesystem::current_path(cwd);
}

TEST(RunProgram, PassesArgumentsVerbatimAndCapturesOutput) {
    StandInPath bin;
    bin.add("echoargs", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\necho oops >&2\nexit 3\n");
    // A shell would split, expand or run the first four arguments, and the empty one is easily
    // lost; the brackets in the output make each boundary visible.
    auto r = run_program(bin / "echoargs", {"a b", "$HOME", "`id`", "'q'", ""}, 5s);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->out, "[a b]\n[$HOME]\n[`id`]\n['q']\n[]\n");
    EXPECT_EQ(r->err, "oops\n");
    EXPECT_EQ(r->exit_code, 3);
    EXPECT_FALSE(r->timed_out);
}

TEST(RunProgram, StandardInputIsEmpty) {
    StandInPath bin;
    // cat returns only at end of input, so done is printed only if standard input is already at
    // its end.
    bin.add("reader", "cat\necho done\n");
    auto r = run_program(bin / "reader", {}, 5s);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->out, "done\n");
    EXPECT_EQ(r->exit_code, 0);
}

TEST(RunProgram, AHungProgramIsStoppedAtTheTimeLimit) {
    StandInPath bin;
    bin.add("hang", "echo started\nsleep 60\n");
    auto r = run_program(bin / "hang", {"--version"}, 300ms);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->timed_out);
    // No exit status exists for a stopped program, hence -1, while the output from before the
    // limit is still returned.
    EXPECT_EQ(r->exit_code, -1);
    EXPECT_EQ(r->out, "started\n");
}

TEST(RunProgram, ABackgroundChildHoldingTheOutputDoesNotHoldTheCaller) {
    StandInPath bin;
    // The background sleep inherits the output pipe and keeps it open after the script exits, so a
    // reader waiting for end of file would wait a minute.
    bin.add("forker", "sleep 60 &\necho v1\nexit 0\n");
    auto r = run_program(bin / "forker", {}, 300ms);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->timed_out);
    EXPECT_EQ(r->exit_code, 0);
    EXPECT_EQ(r->out, "v1\n");
}

TEST(RunProgram, FailsWhenTheProgramCannotStart) {
    StandInPath bin;
    // The file exists and is executable, yet exec reports ENOENT because its interpreter is
    // missing.
    write_file(bin / "badinterp", "#!/nonexistent/interpreter\n");
    ::chmod((bin / "badinterp").c_str(), 0755);
    for (auto p : {bin / "missing", bin / "badinterp"}) {
        auto r = run_program(p, {}, 5s);
        ASSERT_FALSE(r.has_value()) << p;
        EXPECT_EQ(r.error().value(), ENOENT);
    }
}

TEST(StartDetached, StartsTheProgramWithoutWaiting) {
    StandInPath bin;
    TempDir out;
    // The script writes to tmp and then renames it, so once the marker exists its content is
    // complete.
    auto marker = out / "argv";
    // Blocks until released, so start_detached returning proves it did not wait.
    bin.add("opener", "printf '%s|' \"$@\" > '" + (out / "tmp").string() + "'\nmv '" + (out / "tmp").string() +
                          "' '" + marker.string() + "'\nwhile [ ! -e '" + (out / "release").string() +
                          "' ] && [ -d '" + out.path().string() + "' ]; do sleep 0.01; done\n");
    ASSERT_TRUE(start_detached(bin / "opener", {"/a b/c", "-x"}).has_value());
    ASSERT_TRUE(testing::wait_until([&] { return std::filesystem::exists(marker); }));
    EXPECT_EQ(read_file(marker), "/a b/c|-x|");
    // Ends the script's loop; it also ends when the out folder is removed, so a failed assertion
    // above leaves no script running.
    write_file(out / "release", "");

    auto missing = start_detached(bin / "missing", {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().value(), ENOENT);
}

TEST(Files, PrivateReplaceWritesWholeFileWithMode) {
    TempDir d;
    auto p = d / "config.json";
    // The old text is 25 bytes and the new one 3, so an overwrite without truncation would leave a
    // visible tail.
    write_file(p, "a much longer old content");
    ::chmod(p.c_str(), 0644);
    ASSERT_TRUE(replace_file_private(p, "new", 0600).has_value());
    EXPECT_EQ(read_file(p), "new");
    struct stat st{};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), {}), 1);  // no temporary left

    // Here p is a regular file used as a folder, which gives ENOTDIR and not ENOENT.
    auto into_file = replace_file_private(p / "x", "data");
    ASSERT_FALSE(into_file.has_value());
    EXPECT_EQ(into_file.error().value(), ENOTDIR);
}

TEST(Files, ReadAndWriteReportTheSystemError) {
    TempDir d;
    EXPECT_EQ(read_file_bytes(d / "missing").error().value(), ENOENT);
    EXPECT_EQ(read_file_bytes(d.path()).error().value(), EISDIR);
    EXPECT_EQ(write_file_bytes(d.path(), "x").error().value(), EISDIR);
    // The explicit length 3 keeps the zero byte; built from the bare literal, the string would end
    // after "a".
    ASSERT_TRUE(write_file_bytes(d / "f", std::string("a\0b", 3)).has_value());
    EXPECT_EQ(read_file_bytes(d / "f").value(), std::string("a\0b", 3));
}

}  // namespace
}  // namespace vantorel::platform
