// The platform layer: language codes, folders and crash-safe file replacement.
#include "engine/platform/Platform.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

struct LanguageCase {
    const char* locale;
    const char* code;
};

void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << '"' << c.locale << "\" -> \"" << c.code << '"';
}

class LanguageCodeTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageCodeTest, GivesTwoLettersAndTheLastPart)
{
    EXPECT_EQ(VQ::languageCodeFromLocale(GetParam().locale), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Locales, LanguageCodeTest,
    ::testing::Values(
        LanguageCase{"en-CA", "enCA"}, LanguageCase{"fr-FR", "frFR"}, LanguageCase{"zh-Hans-CN", "zhCN"},
        LanguageCase{"sr-Latn-RS", "srRS"}, LanguageCase{"haw-US", "haUS"}, LanguageCase{"es-419", "es419"},
        LanguageCase{"en", "en"}, LanguageCase{"en_CA.UTF-8", "enCA"}, LanguageCase{"sr_RS@latin", "srRS"},
        LanguageCase{"de_DE.UTF-8@euro", "deDE"}, LanguageCase{"C", ""}, LanguageCase{"POSIX", ""},
        LanguageCase{"C.UTF-8", ""}, LanguageCase{"", ""}, LanguageCase{"e-x", "ex"}),
    [](const ::testing::TestParamInfo<LanguageCase>& p) { return VQTest::numberedName(p.index, p.param.locale); });

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PlatformFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path()
            / ("vq_platform_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(PlatformFilesTest, CreatesNestedFoldersPrivately)
{
    auto nested = folder / "qor" / "ts";
    ASSERT_TRUE(VQ::Platform::createFolders(nested.string()));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    auto perms = std::filesystem::status(nested).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    EXPECT_TRUE(VQ::Platform::createFolders(nested.string())) << "an existing folder is fine";
}

// A folder that cannot be made says why, and where on the way: a file where
// a folder should be, a file in the folder's place, a parent the user may
// not write (tried as an unprivileged user, since root writes anywhere).
TEST_F(PlatformFilesTest, AFolderThatCannotBeMadeSaysWhy)
{
    ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    std::ofstream(folder / "file") << "x";
    std::filesystem::create_directories(folder / "locked");
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec
            | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    const struct {
        const char* name;
        std::filesystem::path path;
        std::string problem;
        bool unprivileged;
    } cases[] = {
        {"a file on the way", folder / "file" / "qor" / "ts", (folder / "file" / "qor").string() + ": Not a directory",
            false},
        {"a file in its place", folder / "file", "it is a file, not a folder", false},
        {"a parent that may not be written", folder / "locked" / "qor" / "ts",
            (folder / "locked" / "qor").string() + ": Permission denied", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int outcome = VQTest::runInChild(
            [&] {
                std::string problem = "unset";
                if (VQ::Platform::createFolders(c.path.string(), &problem))
                    return 1;
                if (problem != c.problem) {
                    fprintf(stderr, "problem: \"%s\"\n", problem.c_str());
                    return 2;
                }
                return 0;
            },
            std::chrono::seconds(20), c.unprivileged);
        EXPECT_EQ(outcome, 0);
    }
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_all);
}

TEST_F(PlatformFilesTest, AtomicWriteReplacesAndLeavesNoTemporary)
{
    ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
    std::string target = (folder / "player.fb").string();
    std::string error;
    ASSERT_TRUE(VQ::Platform::writeFileAtomically(target, "old", 3, error)) << error;
    ASSERT_TRUE(VQ::Platform::writeFileAtomically(target, "newer", 5, error)) << error;
    EXPECT_EQ(readWhole(target), "newer");
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "player.fb") << "a temporary file is left behind";
}

// The check a writer is given is asked once the new file is whole, just
// before the rename: a yes lets the new file in, a no leaves the old file
// and nothing beside it, and says so without naming a problem of the disk.
TEST_F(PlatformFilesTest, AReplaceCheckAskedJustBeforeTheRenameMayCallItOff)
{
    struct Case {
        const char* name;
        bool allowed;
        std::string after; // the file's bytes
    };
    const Case cases[] = {{"allowed", true, "newer"}, {"called off", false, "old"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
        const std::string target = (folder / "player.fb").string();
        std::string error;
        ASSERT_TRUE(VQ::Platform::writeFileAtomically(target, "old", 3, error)) << error;
        std::vector<std::string> seen; // the folder's files and their bytes when asked
        const auto check = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                seen.push_back(entry.path().filename().string().substr(0, 14) + ":" + readWhole(entry.path().string()));
            return c.allowed;
        };
        VQ::Platform::WriteProblem problem = VQ::Platform::WriteProblem::Other;
        EXPECT_EQ(VQ::Platform::writeFileAtomically(target, "newer", 5, error, &problem, check), c.allowed);
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"player.fb.tmp-:newer", "player.fb:old"}))
            << "asked once, with the new file whole beside the old";
        EXPECT_EQ(problem, VQ::Platform::WriteProblem::None);
        if (!c.allowed) {
            EXPECT_EQ(error, "the replacement of " + target + " was called off");
        }
        EXPECT_EQ(readWhole(target), c.after);
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename(), "player.fb") << "a temporary file is left behind";
    }
}

// A file's identity as it was opened tells whether the file at its path is
// still that one: the same unless it was replaced, changed in size or time,
// or came or went; nothing there stays the same as nothing; a path that
// cannot be looked at (a loop of links) is never the same as anything.
TEST_F(PlatformFilesTest, AFileIdentityTellsWhetherTheFileSeenIsStillThere)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> before; // what stands at the path when it is opened
        std::function<void(const fs::path& file)> change;  // what happens to it afterwards
        bool same;
    };
    const auto write = [](const std::string& bytes) {
        return [bytes](const fs::path& file) { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; };
    };
    const auto nothing = [](const fs::path&) {};
    const Case cases[] = {
        {"nothing, still nothing", nothing, nothing, true},
        {"nothing, then a file", nothing, write("new"), false},
        {"a file, untouched", write("old"), nothing, true},
        {"a file, gone", write("old"), [](const fs::path& file) { fs::remove(file); }, false},
        {"a file, replaced by the same bytes",
         write("old"),
         [](const fs::path& file) {
             std::string error;
             EXPECT_TRUE(VQ::Platform::writeFileAtomically(file.string(), "old", 3, error)) << error;
         },
         false},
        {"a file, grown in place", write("old"), [](const fs::path& file) {
             std::ofstream(file, std::ios::binary | std::ios::app) << "er";
         }, false},
        {"a file, another modification time", write("old"), [](const fs::path& file) {
             fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(1));
         }, false},
        {"a file through a link, untouched",
         [](const fs::path& file) {
             std::ofstream(file.string() + ".kept") << "old";
             fs::create_symlink(file.filename().string() + ".kept", file);
         },
         nothing, true},
        {"a loop of links",
         [](const fs::path& file) {
             fs::create_symlink(file.filename().string() + ".2", file);
             fs::create_symlink(file.filename(), file.string() + ".2");
         },
         nothing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
        const fs::path file = folder / "player.fb";
        c.before(file);
        VQ::Platform::FileIdentity seen;
        {
            const VQ::Platform::InputFile opened(file.string());
            seen = opened.identity();
        }
        c.change(file);
        EXPECT_EQ(VQ::Platform::fileIdentity(file.string()).isSameAs(seen), c.same);
    }
}

// A save keeps the permissions of the file it replaces, as the player set
// them (shared with the group, read-only), through a link too; a file saved
// for the first time is the player's alone.
TEST_F(PlatformFilesTest, ASavedFileKeepsThePermissionsOfTheFileItReplaces)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::optional<fs::perms> before; // none: no file yet
        bool throughALink;
        fs::perms after;
    };
    const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
    const fs::perms shared = owner | fs::perms::group_read | fs::perms::others_read;
    const Case cases[] = {
        {"a new file", std::nullopt, false, owner},
        {"a file others may read", shared, false, shared},
        {"a file only its group may read", owner | fs::perms::group_read, false, owner | fs::perms::group_read},
        {"a read-only file", fs::perms::owner_read, false, fs::perms::owner_read},
        {"a file behind a link", shared, true, shared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
        const fs::path file = folder / (c.throughALink ? "kept.fb" : "player.fb");
        if (c.before) {
            std::ofstream(file) << "old";
            fs::permissions(file, *c.before);
        }
        if (c.throughALink)
            fs::create_symlink("kept.fb", folder / "player.fb");
        std::string error;
        ASSERT_TRUE(VQ::Platform::writeFileAtomically((folder / "player.fb").string(), "new", 3, error)) << error;
        EXPECT_EQ(readWhole(file.string()), "new");
        EXPECT_EQ(fs::status(file).permissions(), c.after);
    }
}

// A lock another process holds is waited for until the program ends: then
// the wait in progress ends at once, and so does every later one, while a
// lock that is free is still taken.
TEST_F(PlatformFilesTest, TheEndOfTheProgramEndsEveryWaitForASaveLock)
{
    ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
    const std::string saved = (folder / "player.fb").string();
    const int held = open((saved + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    constexpr int anHour = 60 * 60 * 1000;
    std::promise<VQ::Platform::SaveLock::State> waited;
    std::future<VQ::Platform::SaveLock::State> outcome = waited.get_future();
    std::thread saving([&] { waited.set_value(VQ::Platform::SaveLock(saved, anHour).state()); });
    VQ::Platform::SaveLock::endWaits();
    const bool ended = outcome.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the wait for the lock went on";
    if (ended) {
        EXPECT_EQ(outcome.get(), VQ::Platform::SaveLock::State::CutShort);
    }
    {
        const VQ::Platform::SaveLock later(saved, anHour);
        EXPECT_EQ(later.state(), VQ::Platform::SaveLock::State::CutShort);
        EXPECT_NE(later.problem().find("the program is ending"), std::string::npos) << later.problem();
    }
    // A wait that did not end (the fault) takes the lock now and ends.
    close(held);
    saving.join();
    {
        const VQ::Platform::SaveLock free(saved, anHour);
        EXPECT_TRUE(free.held()) << free.problem();
    }
    VQ::Platform::SaveLock::allowWaits();
}

// In a folder that may not be written, a lock file already there is opened
// for reading and locked; one that cannot be made is reported for the
// refusal to make it, not for the read-only retry's finding it missing.
// Tried as an unprivileged user, since root writes anywhere.
TEST_F(PlatformFilesTest, ASaveLockInAFolderThatMayNotBeWrittenSaysWhy)
{
    namespace fs = std::filesystem;
    ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
    fs::permissions(folder, fs::perms::all);
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::path locked = folder / "locked";
    fs::create_directories(locked);
    std::ofstream(locked / "kept.fb.lock").put('\0');
    fs::permissions(locked / "kept.fb.lock", readable);
    fs::permissions(locked, readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    const struct {
        const char* name;
        fs::path saved;
        bool held;
        const char* why; // after "cannot open <lock file>: "
    } cases[] = {
        {"no lock file yet", locked / "player.fb", false, "Permission denied"},
        {"a lock file that may only be read", locked / "kept.fb", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int outcome = VQTest::runInChild(
            [&] {
                const VQ::Platform::SaveLock lock(c.saved.string(), 0);
                const std::string expected = c.held ? "" : "cannot open " + lock.lockPath() + ": " + c.why;
                if (lock.held() == c.held && lock.problem() == expected)
                    return 0;
                std::fprintf(stderr, "held %d, problem \"%s\"\n", lock.held() ? 1 : 0, lock.problem().c_str());
                return 1;
            },
            std::chrono::seconds(30), true);
        EXPECT_EQ(outcome, 0);
    }
    EXPECT_FALSE(fs::exists(locked / "player.fb.lock"));
    fs::permissions(locked, fs::perms::owner_all);
}

// Two processes replacing one file at once: each save lands whole or says
// why, and neither breaks the other's by sharing its temporary file.
TEST_F(PlatformFilesTest, TwoProcessesReplacingOneFileNeverFail)
{
    ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
    const std::string target = (folder / "preferences.fb").string();
    const std::string contents[2] = {std::string(3000, 'a'), std::string(5000, 'b')};
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            int failures = 0;
            for (int i = 0; i < 200; ++i) {
                std::string error;
                if (!VQ::Platform::writeFileAtomically(target, contents[c].data(), contents[c].size(), error))
                    ++failures;
            }
            _exit(failures == 0 ? 0 : 1);
        }
    }
    int exitStatus[2] = {-1, -1};
    for (int c = 0; c < 2; ++c) {
        int status = 0;
        waitpid(children[c], &status, 0);
        exitStatus[c] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    EXPECT_EQ(exitStatus[0], 0) << "every save of the first process landed";
    EXPECT_EQ(exitStatus[1], 0) << "every save of the second process landed";
    const std::string whole = readWhole(target);
    EXPECT_TRUE(whole == contents[0] || whole == contents[1]) << whole.size() << " bytes";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "preferences.fb") << "a temporary file is left behind";
}

TEST_F(PlatformFilesTest, FailedAtomicWriteKeepsNothingAndSaysWhy)
{
    std::string target = (folder / "missing" / "player.fb").string();
    std::string error;
    EXPECT_FALSE(VQ::Platform::writeFileAtomically(target, "x", 1, error));
    EXPECT_NE(error.find(target), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// Each way a write fails is named in the player's terms. The file-size limit
// stands in for a full disk (it binds root too); the folder that may not be
// written is tried as an unprivileged user, since root writes anywhere.
TEST_F(PlatformFilesTest, FailedWritesSayWhatKindOfProblem)
{
    ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
    struct Case {
        const char* name;
        std::string target;
        bool limitSize;
        bool readOnlyFolder;
        VQ::Platform::WriteProblem expected;
    };
    const Case cases[] = {
        {"no folder", (folder / "missing" / "player.fb").string(), false, false, VQ::Platform::WriteProblem::Other},
        {"a folder in the file's place", (folder / "taken").string(), false, false, VQ::Platform::WriteProblem::Other},
        {"the disk takes no more", (folder / "player.fb").string(), true, false, VQ::Platform::WriteProblem::NoSpace},
        {"a folder that may not be written", (folder / "locked" / "player.fb").string(), false, true,
            VQ::Platform::WriteProblem::NotAllowed},
    };
    std::filesystem::create_directories(folder / "taken" / "inside");
    std::filesystem::create_directories(folder / "locked");
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec
            | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.readOnlyFolder && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                _exit(100);
            if (c.limitSize) {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{16, 16};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            const std::string bytes(4096, 'x');
            std::string error;
            auto problem = VQ::Platform::WriteProblem::None;
            const bool written = VQ::Platform::writeFileAtomically(c.target, bytes.data(), bytes.size(), error, &problem);
            _exit(written ? 101 : static_cast<int>(problem));
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.expected));
    }
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_all);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken" / "inside"));
}

// A saved file that is a symbolic link (to a synced folder, another disk) is
// written through: the new file is made beside the file the link leads to
// and renamed over it, so the link stays a link and its target gets the new
// bytes. The leftovers of a write through the link that was cut short lie
// beside the target, and the start-up clean-up finds them there.
TEST_F(PlatformFilesTest, AWriteThroughALinkReplacesTheFileItLeadsTo)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // Links chain from the saved name to the last target, in order.
        std::vector<std::pair<fs::path, fs::path>> links; // (link, what it holds)
        fs::path target;
    };
    const fs::path saves = folder / "saves";
    const fs::path elsewhere = folder / "elsewhere";
    const Case cases[] = {
        {"a relative link", {{saves / "player.fb", "../elsewhere/progress.fb"}}, elsewhere / "progress.fb"},
        {"an absolute link", {{saves / "player.fb", elsewhere / "progress.fb"}}, elsewhere / "progress.fb"},
        {"a link to a link",
            {{saves / "player.fb", "middle.fb"}, {saves / "middle.fb", elsewhere / "deep" / "progress.fb"}},
            elsewhere / "deep" / "progress.fb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        ASSERT_TRUE(VQ::Platform::createFolders(saves.string()));
        ASSERT_TRUE(VQ::Platform::createFolders(c.target.parent_path().string()));
        std::ofstream(c.target) << "old";
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to, link);
        const std::string saved = (saves / "player.fb").string();

        std::string error;
        ASSERT_TRUE(VQ::Platform::writeFileAtomically(saved, "new", 3, error)) << error;
        for (const auto& [link, to] : c.links) {
            ASSERT_TRUE(fs::is_symlink(link)) << link << " is no longer a link";
            EXPECT_EQ(fs::read_symlink(link), to);
        }
        EXPECT_EQ(readWhole(c.target.string()), "new");
        EXPECT_EQ(readWhole(saved), "new");
        for (const fs::path& in : {saves, c.target.parent_path()}) {
            for (const auto& entry : fs::directory_iterator(in))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        }

        // A write through the link killed in the middle left its file beside
        // the target; the clean-up of the saved name removes it.
        const fs::path leftover = c.target.string() + ".tmp-Cut123";
        std::ofstream(leftover) << "cut short";
        const auto removed = VQ::Platform::removeTemporaryFiles(saved);
        EXPECT_EQ(removed, std::vector<std::string>{leftover.filename().string()});
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_EQ(readWhole(c.target.string()), "new");
    }
}

// Only what a write cut short leaves beside the file goes: regular files
// named "<name>.tmp-" and six letters or digits.
TEST_F(PlatformFilesTest, RemovesTheTemporaryFilesOfWritesCutShortAndNothingElse)
{
    ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
    const std::vector<std::string> leftovers = {"player.fb.tmp-a1B2c3", "player.fb.tmp-ZZZZZZ", "player.fb.tmp-000000"};
    const std::vector<std::string> others = {
        "player.fb", "player.fb.bad", "player.fb.tmp-a1B2c", "player.fb.tmp-a1B2c34", "player.fb.tmp-a1_2c3",
        "player.fb.tmp-a1.2c3", "player.fb.tmp-", "player.fbXtmp-a1B2c3", "xplayer.fb.tmp-a1B2c3",
        "preferences.fb.tmp-a1B2c3", "notes.txt",
    };
    for (const auto& name : leftovers)
        std::ofstream(folder / name) << "cut short";
    for (const auto& name : others)
        std::ofstream(folder / name) << "keep";
    // Not regular files, though named like leftovers.
    std::filesystem::create_directories(folder / "player.fb.tmp-FOLDER" / "inside");
    std::filesystem::create_symlink("notes.txt", folder / "player.fb.tmp-LINKED");

    auto removed = VQ::Platform::removeTemporaryFiles((folder / "player.fb").string());
    std::sort(removed.begin(), removed.end());
    auto expected = leftovers;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (const auto& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    for (const auto& name : others)
        EXPECT_EQ(readWhole((folder / name).string()), "keep") << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "player.fb.tmp-FOLDER" / "inside"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "player.fb.tmp-LINKED"));
    EXPECT_TRUE(VQ::Platform::removeTemporaryFiles((folder / "player.fb").string()).empty()) << "nothing twice";
    EXPECT_TRUE(VQ::Platform::removeTemporaryFiles((folder / "gone" / "player.fb").string()).empty());
}

// A save by another process, held in the middle: once its temporary file
// exists (and is locked), the writer tells its name and waits for a word to
// go on. A writer that ends without telling (its save failed first) or that
// the test leaves (an assertion failed) ends the wait of the other side: each
// side keeps only its own ends of the two pipes.
class HeldWriter {
public:
    HeldWriter(const std::string& target, const std::string& bytes)
    {
        pid = fork();
        if (pid != 0) {
            told.closeWriteEnd();
            go.closeReadEnd();
            return;
        }
        told.closeReadEnd();
        go.closeWriteEnd();
        const int toldFd = told.writeEnd();
        const int goFd = go.readEnd();
        VQ::Platform::setAtomicWritePause([toldFd, goFd](const std::string& temporary) {
            if (write(toldFd, temporary.c_str(), temporary.size() + 1) < 0)
                _exit(3);
            char word = 0;
            if (read(goFd, &word, 1) != 1)
                _exit(4);
        });
        std::string error;
        const bool saved = VQ::Platform::writeFileAtomically(target, bytes.data(), bytes.size(), error);
        if (!saved)
            fprintf(stderr, "writer: %s\n", error.c_str());
        _exit(saved ? 0 : 1);
    }
    ~HeldWriter()
    {
        if (pid > 0 && !waited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    HeldWriter(const HeldWriter&) = delete;
    HeldWriter& operator=(const HeldWriter&) = delete;

    // The temporary file's name, once the writer holds it; nullopt when the
    // writer ended first.
    std::optional<std::string> temporary() { return VQTest::readTextUntilNul(told.readEnd()); }
    bool goOn() { return write(go.writeEnd(), "g", 1) == 1; }
    // How the writer ended (see waitForChild).
    int status()
    {
        waited = true;
        return VQTest::waitForChild(pid);
    }

    pid_t pid = -1;

private:
    VQTest::ChildPipe told;
    VQTest::ChildPipe go;
    bool waited = false;
};

// The start-up of a second copy runs while the first is in the middle of a
// save: the second leaves the first's temporary file alone, and the first
// save lands. A temporary file whose writer died is still removed: the lock
// goes with the process.
TEST_F(PlatformFilesTest, AStartLeavesTheSaveOfACopyStillRunningAndRemovesADeadOnes)
{
    ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
    const std::string target = (folder / "preferences.fb").string();
    HeldWriter writer(target, "the slow copy's save");
    ASSERT_GT(writer.pid, 0);
    const std::optional<std::string> temporary = writer.temporary();
    ASSERT_TRUE(temporary) << "the writer made no temporary file";
    ASSERT_TRUE(std::filesystem::exists(*temporary));

    const int removed = VQTest::runInChild([&] {
        return static_cast<int>(VQ::Platform::removeTemporaryFiles(target).size());
    });
    EXPECT_EQ(removed, 0) << "the starting copy removed the other's temporary file";
    EXPECT_TRUE(std::filesystem::exists(*temporary));

    ASSERT_TRUE(writer.goOn());
    EXPECT_EQ(writer.status(), 0) << "the held save failed";
    EXPECT_EQ(readWhole(target), "the slow copy's save");

    // A writer killed in the middle of its save leaves a file nobody writes.
    HeldWriter killed(target, "never finished");
    ASSERT_GT(killed.pid, 0);
    const std::optional<std::string> leftover = killed.temporary();
    ASSERT_TRUE(leftover) << "the writer made no temporary file";
    ASSERT_EQ(kill(killed.pid, SIGKILL), 0);
    EXPECT_EQ(killed.status(), 128 + SIGKILL);
    const auto gone = VQ::Platform::removeTemporaryFiles(target);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ((folder / gone[0]).string(), *leftover);
    EXPECT_FALSE(std::filesystem::exists(*leftover));
    EXPECT_EQ(readWhole(target), "the slow copy's save");
}

// A save that fails before its temporary file exists (here: no folder) never
// pauses: the writer ends at once, having told nothing, and the test hears
// the end of the pipe instead of waiting for a name.
TEST_F(PlatformFilesTest, ASaveThatFailsBeforeItsTemporaryFileNeverPauses)
{
    HeldWriter writer((folder / "missing" / "preferences.fb").string(), "no folder for it");
    ASSERT_GT(writer.pid, 0);
    EXPECT_EQ(writer.temporary(), std::nullopt);
    EXPECT_EQ(writer.status(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

// What stands at a path to be read, told without blocking: nothing, a file,
// or something that cannot be read and why. Each case runs in a child with a
// deadline (a named pipe must not hold the reader), the one without
// permission as an unprivileged user (root reads every file).
TEST_F(PlatformFilesTest, InputFileTellsWhatStandsAtThePathWithoutBlocking)
{
    using Found = VQ::Platform::InputFile::Found;
    ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // Makes the case in its folder; returns the path to open.
        std::function<fs::path(const fs::path& in)> make;
        Found found;
        bool there; // something carries the name
        const char* problem;
        bool unprivileged;
    };
    const Case cases[] = {
        {"absent", [](const fs::path& in) { return in / "player.fb"; }, Found::Absent, false, "", false},
        {"a file where a folder should be",
            [](const fs::path& in) {
                std::ofstream(in / "notes") << "x";
                return in / "notes" / "player.fb";
            },
            Found::Absent, false, "", false},
        {"a name too long for any file", [](const fs::path& in) { return in / std::string(300, 'n'); }, Found::Absent,
            false, "", false},
        {"a regular file",
            [](const fs::path& in) {
                std::ofstream(in / "player.fb") << "saved";
                return in / "player.fb";
            },
            Found::File, true, "", false},
        {"an empty file",
            [](const fs::path& in) {
                std::ofstream{in / "player.fb"};
                return in / "player.fb";
            },
            Found::File, true, "", false},
        {"a link to a file",
            [](const fs::path& in) {
                std::ofstream(in / "real.fb") << "saved";
                fs::create_symlink("real.fb", in / "player.fb");
                return in / "player.fb";
            },
            Found::File, true, "", false},
        {"a link that leads nowhere",
            [](const fs::path& in) {
                fs::create_symlink("missing.fb", in / "player.fb");
                return in / "player.fb";
            },
            Found::NotReadable, true, "it is a link to missing.fb, which does not exist", false},
        {"a link to itself",
            [](const fs::path& in) {
                fs::create_symlink("player.fb", in / "player.fb");
                return in / "player.fb";
            },
            Found::NotReadable, true, "Too many levels of symbolic links", false},
        {"a folder",
            [](const fs::path& in) {
                fs::create_directories(in / "player.fb" / "inside");
                return in / "player.fb";
            },
            Found::NotReadable, true, "it is a folder, not a file", false},
        {"a named pipe",
            [](const fs::path& in) {
                EXPECT_EQ(mkfifo((in / "player.fb").c_str(), 0600), 0);
                return in / "player.fb";
            },
            Found::NotReadable, true, "it is a named pipe, not a file", false},
        {"no permission",
            [](const fs::path& in) {
                std::ofstream(in / "player.fb") << "another's";
                fs::permissions(in / "player.fb", fs::perms::none);
                return in / "player.fb";
            },
            Found::NotReadable, true, "its owner or permissions do not allow it", true},
        {"a folder that may not be searched",
            [](const fs::path& in) {
                fs::create_directories(in / "locked");
                std::ofstream(in / "locked" / "player.fb") << "unseen";
                fs::permissions(in / "locked", fs::perms::none);
                return in / "locked" / "player.fb";
            },
            Found::NotReadable, false, "its owner or permissions do not allow it", true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto caseFolder = folder / ("case" + std::to_string(round++));
        fs::create_directories(caseFolder);
        fs::permissions(caseFolder, fs::perms::all);
        const fs::path at = c.make(caseFolder);
        const int outcome = VQTest::runInChild(
            [&] {
                VQ::Platform::InputFile file(at.string());
                if (file.found() != c.found || file.problem() != c.problem) {
                    fprintf(stderr, "found %d, problem \"%s\"\n", static_cast<int>(file.found()),
                        file.problem().c_str());
                    return 1;
                }
                if (file.isOpen() != (c.found == Found::File))
                    return 2;
                return file.isThere() == c.there ? 0 : 3;
            },
            std::chrono::seconds(20), c.unprivileged);
        EXPECT_EQ(outcome, 0) << (outcome == VQTest::childTimedOut ? "the open blocked" : "another answer");
        std::error_code none;
        fs::permissions(caseFolder / "locked", fs::perms::owner_all, fs::perm_options::add, none);
    }
}

TEST_F(PlatformFilesTest, ReadsAFileInPiecesAndSeeks)
{
    ASSERT_TRUE(VQ::Platform::createFolders(folder.string()));
    std::ofstream(folder / "data") << "0123456789";
    VQ::Platform::InputFile file((folder / "data").string());
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), 10u);
    char buffer[16] = {};
    EXPECT_EQ(file.read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    ASSERT_TRUE(file.seek(8));
    EXPECT_EQ(file.read(buffer, 16), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(file.read(buffer, 16), 0) << "the end";
    VQ::Platform::InputFile absent((folder / "none").string());
    EXPECT_EQ(absent.read(buffer, 1), -1);
    EXPECT_FALSE(absent.seek(0));
    EXPECT_EQ(absent.size(), 0u);
}

TEST_F(PlatformFilesTest, TellsWhyAFolderCannotBeUsed)
{
    ASSERT_TRUE(VQ::Platform::createFolders((folder / "assets").string()));
    std::ofstream(folder / "file") << "x";
    using State = VQ::Platform::FolderState;
    const struct {
        std::filesystem::path path;
        State state;
        const char* problem;
    } cases[] = {
        {folder / "assets", State::Usable, ""},
        {folder / "missing", State::Missing, "it does not exist"},
        {folder / "file" / "assets", State::Missing, "it does not exist"},
        {folder / "file", State::Unusable, "it is a file, not a folder"},
    };
    for (const auto& c : cases) {
        std::string problem = "unset";
        EXPECT_EQ(VQ::Platform::checkFolder(c.path.string(), problem), c.state) << c.path;
        EXPECT_EQ(problem, c.problem) << c.path;
    }
}

// Standard error on a pipe whose reader has gone (a launcher that exited,
// "| head" that read its fill): the lines are lost, never the program. The
// write neither ends the process by SIGPIPE nor leaves the signal pending or
// blocked for later.
TEST(PlatformDebugOutput, ALogWhoseReaderHasGoneIsDroppedAndThePlayGoesOn)
{
    const int outcome = VQTest::runInChild([] {
        std::signal(SIGPIPE, SIG_DFL);
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], STDERR_FILENO) < 0)
            return 10;
        close(ends[1]);
        close(ends[0]);
        for (int i = 0; i < 3; ++i)
            VQ::Platform::writeDebugLine("a line\n", 7);
        sigset_t set;
        sigemptyset(&set);
        if (sigpending(&set) != 0 || sigismember(&set, SIGPIPE))
            return 2;
        if (pthread_sigmask(SIG_BLOCK, nullptr, &set) != 0 || sigismember(&set, SIGPIPE))
            return 3;
        return 0;
    });
    EXPECT_EQ(outcome, 0) << (outcome == 128 + SIGPIPE ? "ended by SIGPIPE"
                                 : outcome == 2       ? "SIGPIPE left pending"
                                 : outcome == 3       ? "SIGPIPE left blocked"
                                                      : "");
}

// Once broken pipes are ignored, any writer (a driver writing to standard
// error itself) gets EPIPE from a pipe without a reader, and the process
// lives on.
TEST(PlatformDebugOutput, AnyWriteToAPipeWithoutAReaderFailsInsteadOfEndingTheProcess)
{
    const int outcome = VQTest::runInChild([] {
        std::signal(SIGPIPE, SIG_DFL);
        VQ::Platform::ignoreBrokenPipes();
        int ends[2];
        if (pipe(ends) != 0)
            return 10;
        close(ends[0]);
        const bool failed = write(ends[1], "x", 1) < 0 && errno == EPIPE;
        return failed ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0) << (outcome == 128 + SIGPIPE ? "ended by SIGPIPE" : "");
}

TEST(PlatformFolders, LocalDataFolderFollowsXdgThenHome)
{
    std::string savedXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
    EXPECT_EQ(VQ::Platform::localDataFolder().value_or(""), "/xdg/data");
    ::setenv("XDG_DATA_HOME", "relative/not/used", 1);
    ::setenv("HOME", "/home/player", 1);
    EXPECT_EQ(VQ::Platform::localDataFolder().value_or(""), "/home/player/.local/share");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_TRUE(VQ::Platform::localDataFolder().has_value()) << "falls back to the passwd home";
    if (!savedXdg.empty())
        ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (!savedHome.empty())
        ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(PlatformVersion, IsCompiledIn)
{
    EXPECT_FALSE(VQ::getProductVersion().empty());
    EXPECT_FALSE(VQ::Platform::executableFolder().empty());
}

} // namespace

namespace {

std::string nameOfThreadNamed(const char* name)
{
    std::string seen;
    std::thread thread([&] {
        VQ::Platform::setCurrentThreadName(name);
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        seen = buffer;
    });
    thread.join();
    return seen;
}

TEST(PlatformThreads, NamesTheCallingThreadCuttingLongNames)
{
    EXPECT_EQ(nameOfThreadNamed("vq-tick"), "vq-tick");
    // The kernel keeps 15 bytes.
    EXPECT_EQ(nameOfThreadNamed("vq-a-very-long-thread-name"), "vq-a-very-long-");
}

} // namespace
