#include "platform/instance_lock.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stand_in.h"

extern char** environ;

namespace vantorel::platform {
namespace {

using Outcome = InstanceLock::Outcome;
using testing::TempDir;
using testing::wait_until;

// Another program, ended with SIGKILL when the scope ends.
class Program {
public:
    explicit Program(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~Program() { end(); }
    pid_t pid() const { return pid_; }
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

TEST(InstanceLock, OneHolderAtATimeUntilReleased) {
    TempDir dir;
    const auto file = dir / "share" / "app" / "instance.lock";  // its folders are made on the way
    auto first = InstanceLock::take(file);
    ASSERT_EQ(first.outcome(), Outcome::held) << first.error().message();
    EXPECT_EQ(InstanceLock::take(file).outcome(), Outcome::held_elsewhere);
    first.release();
    EXPECT_EQ(InstanceLock::take(file).outcome(), Outcome::held);
}

// A holder that is stopped still holds it, and that is known at once; its end frees it.
TEST(InstanceLock, AnotherProcessHoldsItUntilItEnds) {
    TempDir dir;
    const auto file = dir / "instance.lock";
    // It waits for the lock: each poll below holds it for a moment.
    Program holder({"sh", "-c", "exec 9>\"$0\" && flock 9 && exec sleep 600", file.string()});
    ASSERT_GT(holder.pid(), 0);
    ASSERT_TRUE(wait_until([&] { return InstanceLock::take(file).outcome() == Outcome::held_elsewhere; }));
    ASSERT_EQ(::kill(holder.pid(), SIGSTOP), 0);
    EXPECT_EQ(InstanceLock::take(file).outcome(), Outcome::held_elsewhere);
    holder.end();
    // The flock helper the shell started shares the lock and may outlive the shell by a moment.
    EXPECT_TRUE(wait_until([&] { return InstanceLock::take(file).outcome() == Outcome::held; }));
}

// A terminal's program may outlive the app; it must not keep the next start out.
TEST(InstanceLock, ProgramsTheHolderStartsDoNotKeepIt) {
    TempDir dir;
    const auto file = dir / "instance.lock";
    auto lock = InstanceLock::take(file);
    ASSERT_EQ(lock.outcome(), Outcome::held);
    Program child({"sleep", "600"});
    ASSERT_GT(child.pid(), 0);
    lock.release();
    EXPECT_EQ(InstanceLock::take(file).outcome(), Outcome::held);
}

TEST(InstanceLock, AFolderThatCannotBeMadeFailsWithItsReason) {
    TempDir dir;
    testing::write_file(dir / "plain", "a file, not a folder");
    auto lock = InstanceLock::take(dir / "plain" / "instance.lock");
    EXPECT_EQ(lock.outcome(), Outcome::failed);
    EXPECT_TRUE(lock.error());
}

}  // namespace
}  // namespace vantorel::platform
