// Platform::moveToFreeName, which keeps every damaged save file: the file
// goes to the first of "<name>", "<name>-2", ... that nothing carries, and
// never over anything, whatever carries a name (a file, a link, a folder, a
// pipe) and even when other processes take names at the same moment.
#include "engine/platform/Platform.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes; a path that cannot be opened gives an empty string, so a missing
// file fails the comparisons made with it.
std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeWhole(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets a folder named by process id and test name, so tests running at once never share
// names; removing it first clears anything a crashed earlier run with the same id left behind.
class MoveToFreeNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path()
            / ("vq_free_name_" + std::to_string(::getpid()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

// What stands at a taken name, made before the move and checked after it:
// it must be exactly as it was.
struct Occupant {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::path&)> unchanged;
};

// For every kind of occupant, the base name is taken and "-2" is free, so the move must land on
// "-2" and leave the occupant exactly as it was made.
TEST_F(MoveToFreeNameTest, NeverMovesOverWhatCarriesAName)
{
    const fs::path elsewhere = folder / "elsewhere.fb";
    writeWhole(elsewhere, "another file");
    const Occupant occupants[] = {
        {"a file", [](const fs::path& at) { writeWhole(at, "an earlier damaged file"); },
            [](const fs::path& at) {
                // symlink_status looks at the name itself, so a link put there by the move cannot
                // pass for the original regular file.
                return fs::is_regular_file(fs::symlink_status(at)) && readWhole(at) == "an earlier damaged file";
            }},
        {"a link to a file", [&](const fs::path& at) { fs::create_symlink(elsewhere, at); },
            [&](const fs::path& at) {
                // The target's contents are checked too, which catches a move that wrote through
                // the link instead of passing over it.
                return fs::is_symlink(at) && fs::read_symlink(at) == elsewhere && readWhole(elsewhere) == "another file";
            }},
        {"a link that leads nowhere", [&](const fs::path& at) { fs::create_symlink(folder / "nothing", at); },
            [&](const fs::path& at) {
                // A move that followed this link would create folder/nothing, which the last check
                // rules out.
                return fs::is_symlink(at) && fs::read_symlink(at) == folder / "nothing" && !fs::exists(folder / "nothing");
            }},
        {"an empty folder", [](const fs::path& at) { fs::create_directory(at); },
            [](const fs::path& at) { return fs::is_directory(fs::symlink_status(at)) && fs::is_empty(at); }},
        {"a folder with a file in it",
            [](const fs::path& at) {
                fs::create_directory(at);
                writeWhole(at / "inside", "kept");
            },
            [](const fs::path& at) {
                return fs::is_directory(fs::symlink_status(at)) && readWhole(at / "inside") == "kept";
            }},
        {"a named pipe", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
            [](const fs::path& at) { return fs::is_fifo(fs::symlink_status(at)); }},
    };
    for (const Occupant& occupant : occupants) {
        SCOPED_TRACE(occupant.name);
        const fs::path file = folder / "player.fb";
        const fs::path first = folder / "player.fb.bad";
        writeWhole(file, "damaged");
        occupant.make(first);
        std::string taken;
        std::string error;
        ASSERT_TRUE(VQ::Platform::moveToFreeName(file.string(), first.string(), taken, error)) << error;
        EXPECT_EQ(taken, first.string() + "-2");
        EXPECT_TRUE(occupant.unchanged(first));
        // symlink_status so that nothing at all, not even a dangling link, may remain at the old
        // name.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        EXPECT_EQ(readWhole(taken), "damaged");
        // Both names are cleared, with remove_all for folders, so the next occupant starts from
        // the same free names.
        fs::remove_all(first);
        fs::remove(taken);
    }
}

// The names are tried in order and each one taken is passed over, whatever
// takes it; when every name is taken the file stays where it is.
TEST_F(MoveToFreeNameTest, TakesTheFirstFreeNameOrNone)
{
    const fs::path file = folder / "preferences.fb";
    const fs::path first = folder / "preferences.fb.bad";
    // Number 1 is the base name itself; every later number adds "-number", e.g. name(4) is
    // "preferences.fb.bad-4".
    auto name = [&](int number) {
        return number == 1 ? first : fs::path(first.string() + "-" + std::to_string(number));
    };
    // Names 1, 2, 3 and 5 are taken by a file, a folder, a dangling link and a file. The first
    // move therefore takes 4, the second 6 because 4 is now taken and 5 was already, and the third
    // 7.
    writeWhole(name(1), "1");
    fs::create_directory(name(2));
    fs::create_symlink(folder / "nothing", name(3));
    writeWhole(name(5), "5");
    const struct {
        const char* bytes;
        int number;
    } moves[] = {{"first move", 4}, {"second move", 6}, {"third move", 7}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.bytes);
        writeWhole(file, move.bytes);
        std::string taken;
        std::string error;
        ASSERT_TRUE(VQ::Platform::moveToFreeName(file.string(), first.string(), taken, error)) << error;
        EXPECT_EQ(taken, name(move.number).string());
        EXPECT_EQ(readWhole(taken), move.bytes);
    }
    // Every name from 8 up to the limit is filled, so all names in range are taken; the expected
    // message and the check on name(100) assume the limit is 100.
    for (int number = 8; number <= VQ::Platform::setAsideNameLimit; ++number)
        writeWhole(name(number), std::to_string(number));
    writeWhole(file, "no room");
    // A value set beforehand shows that a failed move leaves the out parameter untouched.
    std::string taken = "unset";
    std::string error;
    EXPECT_FALSE(VQ::Platform::moveToFreeName(file.string(), first.string(), taken, error));
    EXPECT_EQ(error, "every name from preferences.fb.bad to preferences.fb.bad-100 is taken");
    EXPECT_EQ(taken, "unset");
    EXPECT_EQ(readWhole(file), "no room");
    // No name beyond the limit is tried.
    EXPECT_FALSE(fs::exists(first.string() + "-101"));
    EXPECT_EQ(readWhole(name(1)), "1");
    EXPECT_EQ(readWhole(name(5)), "5");
    EXPECT_EQ(readWhole(name(100)), "100");
}

// Processes that set aside files of the same name at the same moment (two
// copies of the game finding the same damage) each take a name of their
// own, and no file is lost. Each round releases the processes together.
TEST_F(MoveToFreeNameTest, ProcessesMovingAtTheSameMomentEachTakeANameOfTheirOwn)
{
    constexpr int processes = 8;
    constexpr int rounds = 5;
    const fs::path first = folder / "player.fb.bad";
    std::set<std::string> names;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // start acts as a gate: each child blocks in read until every write end is closed, and
        // then read returns 0 at end of file.
        VQTest::ChildPipe start;
        VQTest::ChildPipe answers;
        std::vector<pid_t> children;
        for (int p = 0; p < processes; ++p) {
            // Every process has its own file with the same base name in its own folder, and all of
            // them aim at the same first name.
            const fs::path file = folder / ("copy" + std::to_string(p)) / "player.fb";
            fs::create_directories(file.parent_path());
            const std::string bytes = "round " + std::to_string(round) + " process " + std::to_string(p);
            writeWhole(file, bytes);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The child must drop its inherited write end of start, or its own copy would keep
                // the gate from ever reaching end of file.
                start.closeWriteEnd();
                answers.closeReadEnd();
                char go = 0;
                // Released when the test closes its end of the pipe.
                if (read(start.readEnd(), &go, 1) < 0)
                    _exit(2);
                std::string taken;
                std::string error;
                if (!VQ::Platform::moveToFreeName(file.string(), first.string(), taken, error))
                    taken = "failed: " + error;
                // Each answer is one line, "contents=name taken", which the parent splits at the
                // first '='.
                const std::string answer = bytes + "=" + taken + '\n';
                _exit(write(answers.writeEnd(), answer.data(), answer.size()) == static_cast<ssize_t>(answer.size())
                        ? 0
                        : 3);
            }
            children.push_back(child);
        }
        // The parent closes its answers write end before reading, so the read loop ends once every
        // child has exited. Closing start's write end last releases all the children together.
        start.closeReadEnd();
        answers.closeWriteEnd();
        start.closeWriteEnd();
        for (pid_t child : children)
            EXPECT_EQ(VQTest::waitForChild(child, std::chrono::seconds(60)), 0);
        std::string told;
        char buffer[512];
        for (ssize_t got; (got = read(answers.readEnd(), buffer, sizeof buffer)) > 0;)
            told.append(buffer, static_cast<std::size_t>(got));
        std::size_t lines = 0;
        for (std::size_t at = 0, end; (end = told.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
            const std::string line = told.substr(at, end - at);
            const std::string bytes = line.substr(0, line.find('='));
            const std::string taken = line.substr(line.find('=') + 1);
            // A failed move reports "failed: ..." in place of a name, which fails this prefix
            // check.
            ASSERT_EQ(taken.rfind(first.string(), 0), 0u) << line;
            // names spans all rounds. Files from earlier rounds stay in place, so later rounds
            // must pass over them, and a name given out twice in any round is caught here.
            EXPECT_TRUE(names.insert(taken).second) << "taken twice: " << taken;
            EXPECT_EQ(readWhole(taken), bytes);
        }
        // A child that died before writing leaves fewer lines than processes.
        EXPECT_EQ(lines, static_cast<std::size_t>(processes)) << told;
    }
    // 8 processes times 5 rounds gives 40 distinct names, well within the limit, so no move should
    // run out of room.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(processes * rounds));
}

} // namespace
