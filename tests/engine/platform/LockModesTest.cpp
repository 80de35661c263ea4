// The save folder's locks where the file system grants an exclusive lock
// only through a descriptor open for writing, as NFS does (its flock is a
// lock on the whole file over the network's byte-range locks). This binary
// stands in its own flock for the C library's: while `writeOnlyLocks` is
// set, an exclusive lock asked through a descriptor open only for reading
// fails with EBADF, as it does on NFS; everything else goes to the real one.
#include "engine/platform/Platform.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace {

std::atomic<bool> writeOnlyLocks{false};

} // namespace

extern "C" int flock(int fd, int operation)
{
    using Real = int (*)(int, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "flock"));
    if (writeOnlyLocks.load() && (operation & LOCK_EX) != 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
    }
    return real(fd, operation);
}

namespace {

namespace fs = std::filesystem;

// An account without any privileges (root may open any file for writing).
constexpr uid_t nobody = 65534;

std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class LockModesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path()
            / ("vq_locks_" + std::to_string(::getpid()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
        fs::permissions(folder, fs::perms::all);
        writeOnlyLocks = true;
    }
    void TearDown() override
    {
        writeOnlyLocks = false;
        fs::remove_all(folder);
    }
    fs::path folder;
};

// The stand-in behaves as NFS does, or the tests below prove nothing.
TEST_F(LockModesTest, TheStandInRefusesAnExclusiveLockThroughAReadOnlyDescriptor)
{
    std::ofstream(folder / "file") << "x";
    const int reading = open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC);
    const int writing = open((folder / "file").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    ASSERT_GE(writing, 0);
    EXPECT_EQ(flock(reading, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(flock(writing, LOCK_EX | LOCK_NB), 0);
    close(reading);
    close(writing);
}

// What a save cut short left behind is removed at the next start, and what
// a copy still running is writing is left alone, when locks need a
// descriptor open for writing.
TEST_F(LockModesTest, TheStartUpCleanUpLocksLeftoversThroughADescriptorOpenForWriting)
{
    const std::string target = (folder / "player.fb").string();
    std::ofstream(target) << "saved";
    std::ofstream(folder / "player.fb.tmp-Dead01") << "a save cut short";

    // A save of another copy, held after its temporary file was made.
    int told[2];
    int go[2];
    ASSERT_EQ(pipe(told), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        VQ::Platform::setAtomicWritePause([&](const std::string& temporary) {
            if (write(told[1], temporary.c_str(), temporary.size() + 1) < 0)
                _exit(3);
            char word = 0;
            if (read(go[0], &word, 1) != 1)
                _exit(4);
        });
        std::string error;
        _exit(VQ::Platform::writeFileAtomically(target, "the other copy's save", 21, error) ? 0 : 1);
    }
    std::string held;
    for (char c = 0; read(told[0], &c, 1) == 1 && c != '\0';)
        held += c;
    ASSERT_FALSE(held.empty());

    const auto removed = VQ::Platform::removeTemporaryFiles(target);
    EXPECT_EQ(removed, std::vector<std::string>{"player.fb.tmp-Dead01"});
    EXPECT_FALSE(fs::exists(folder / "player.fb.tmp-Dead01"));
    EXPECT_TRUE(fs::exists(held)) << "the running copy's file was removed";

    ASSERT_EQ(write(go[1], "g", 1), 1);
    EXPECT_EQ(VQTest::waitForChild(writer), 0);
    EXPECT_EQ(readWhole(target), "the other copy's save");
    for (int fd : {told[0], told[1], go[0], go[1]})
        close(fd);
}

// A leftover that may not be opened for writing (its owner made it read-only)
// is still handled: where a read-only descriptor takes the lock, as on a
// local disk, it is removed at once; where it cannot, it is taken for
// abandoned by its age, as on a file system without locks.
TEST_F(LockModesTest, ALeftoverThatMayNotBeWrittenIsHandledByItsLockOrItsAge)
{
    const struct {
        const char* name;
        bool nfsLike;
        time_t age;
        bool removed;
    } cases[] = {
        {"local locks, new", false, 0, true},
        {"locks need writing, new", true, 0, false},
        {"locks need writing, two hours old", true, 2 * 60 * 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path leftover = folder / "player.fb.tmp-RdOnly";
        std::ofstream(leftover) << "cut short";
        const struct timespec times[2] = {{time(nullptr) - c.age, 0}, {time(nullptr) - c.age, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, leftover.c_str(), times, 0), 0);
        ASSERT_EQ(chown(leftover.c_str(), geteuid() == 0 ? nobody : geteuid(), static_cast<gid_t>(-1)), 0);
        fs::permissions(leftover, fs::perms::owner_read);
        writeOnlyLocks = c.nfsLike;
        const int outcome = VQTest::runInChild(
            [&] {
                if (access(leftover.c_str(), W_OK) == 0)
                    return 20; // the case needs a file this user may not write
                const auto removed = VQ::Platform::removeTemporaryFiles((folder / "player.fb").string());
                return removed.size() == (c.removed ? 1u : 0u) ? 0 : 1;
            },
            std::chrono::seconds(30), true);
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(fs::exists(leftover), !c.removed);
        fs::remove(leftover);
    }
}

// Two processes counting in one file, each read and write under the save
// lock, never lose a count, where locks need a descriptor open for writing.
TEST_F(LockModesTest, TheSaveLockHoldsWhereLocksNeedADescriptorOpenForWriting)
{
    const std::string counter = (folder / "count").string();
    std::string error;
    ASSERT_TRUE(VQ::Platform::writeFileAtomically(counter, "0", 1, error)) << error;
    constexpr int rounds = 150;
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < rounds; ++i) {
                VQ::Platform::SaveLock lock(counter);
                if (!lock.held())
                    _exit(2);
                const std::string next = std::to_string(std::stoi(readWhole(counter)) + 1);
                std::string failure;
                if (!VQ::Platform::writeFileAtomically(counter, next.data(), next.size(), failure))
                    _exit(3);
            }
            _exit(0);
        }
    }
    for (pid_t child : children)
        EXPECT_EQ(VQTest::waitForChild(child, std::chrono::seconds(120)), 0);
    EXPECT_EQ(readWhole(counter), std::to_string(2 * rounds));
}

} // namespace
