// The two files the game saves, "player.fb" (progress) and "preferences.fb"
// (settings), each through its own store: damaged files set aside each under
// a name of its own, and saved files that are symbolic links written through.
#include "DataTestSupport.h"

#include "engine/core/Files.h"
#include "engine/core/Preferences.h"
#include "engine/core/SaveProblems.h"
#include "game/data/Player.h"
#include "tests/support/ChildProcess.h"
#include "tools/datatool/FileBlockText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Told = std::vector<std::tuple<VQ::SavedFile, VQ::SaveProblem, std::string>>;

// One saved file and the store that reads and writes it.
struct SavedKind {
    const char* name;
    VQ::SavedFile told;
    // The owner's name at the start of its log lines.
    const char* owner;
    // The bytes of a good file, as an earlier run saved it.
    std::function<Bytes()> earlier;
    // The start's read of the file; then a change, saved (its answer).
    std::function<void()> load;
    std::function<bool()> change;
    // Whether the bytes hold what earlier() saved, and the change.
    std::function<bool(const Bytes&)> holdsEarlier;
    std::function<bool(const Bytes&)> holdsChange;
};

std::shared_ptr<Game::Player> player;

VQ::FileBlockFile parsed(const Bytes& bytes) {
    VQ::FileBlockFile file;
    VQ::MemoryReader reader(bytes);
    try {
        file.read(reader);
    } catch (const std::exception&) {
        file.root.reset();
    }
    return file;
}

std::shared_ptr<VQ::IntBlock> setting(const Bytes& bytes, const char* key) {
    const VQ::FileBlockFile file = parsed(bytes);
    auto root = std::dynamic_pointer_cast<VQ::ContainerBlock>(file.root);
    if (!root)
        return nullptr;
    for (const auto& child : root->children) {
        if (child->name == key)
            return std::dynamic_pointer_cast<VQ::IntBlock>(child);
    }
    return nullptr;
}

bool progressHas(const Bytes& bytes, const char* routeId) {
    Game::Player p;
    std::string problem;
    return p.fromFile(parsed(bytes), problem) && p.routeResults.count(routeId) == 1;
}

const SavedKind kinds[] = {
    {"player.fb", VQ::SavedFile::Progress, "Player",
     [] {
         Game::Player p;
         p.routeResults["intro_1"].completion = 1;
         return DataTool::fileBlockBytes(p.toFile());
     },
     [] {
         player = std::make_shared<Game::Player>();
         player->load();
     },
     [] {
         {
             std::lock_guard lock(player->mutex);
             player->routeResults["park_1"].completion = 1;
         }
         return player->save();
     },
     [](const Bytes& bytes) { return progressHas(bytes, "intro_1"); },
     [](const Bytes& bytes) { return progressHas(bytes, "park_1"); }},
    {"preferences.fb", VQ::SavedFile::Settings, "Preferences",
     [] {
         VQ::FileBlockFile file;
         auto root = std::make_shared<VQ::ContainerBlock>("");
         root->children.push_back(std::make_shared<VQ::IntBlock>("game_screen_xsize", 1024));
         file.root = root;
         return DataTool::fileBlockBytes(file);
     },
     [] { VQ::loadPreferences(); },
     [] { return VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_ysize", 700)); },
     [](const Bytes& bytes) {
         auto size = setting(bytes, "game_screen_xsize");
         return size && size->value == 1024;
     },
     [](const Bytes& bytes) {
         auto size = setting(bytes, "game_screen_ysize");
         return size && size->value == 700;
     }},
};

// What the player is told, kept for the test.
class ToldWatch {
public:
    ToldWatch() {
        VQ::resetSaveProblems();
        VQ::setSaveProblemHandler([this](VQ::SavedFile file, VQ::SaveProblem problem, const std::string& detail) {
            told.emplace_back(file, problem, detail);
        });
    }
    ~ToldWatch() { VQ::resetSaveProblems(); }
    Told told;
};

// A damaged file is moved aside under a name no earlier one holds, so that
// each damaged file stays for the player to send or mend: "<name>.bad", then
// "<name>.bad-2", and so on past any name that something else holds. Each
// is named in the log line and in what the player is told.
TEST(SavedFiles, EachDamagedFileIsSetAsideUnderANameOfItsOwn) {
    for (const SavedKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        DataTest::ScratchPreferences prefs;
        ToldWatch watch;
        const fs::path file = prefs.file(kind.name);
        // Something that is no damaged file of ours holds the third name.
        fs::create_directories(prefs.file(std::string(kind.name) + ".bad-3"));
        const std::vector<std::string> asides = {".bad", ".bad-2", ".bad-4"};
        Told expectedTold;
        for (std::size_t round = 0; round < asides.size(); ++round) {
            SCOPED_TRACE(round);
            const Bytes damaged(40, static_cast<std::uint8_t>(0xFF - round));
            DataTest::writeBytes(file, damaged);
            DataTest::LogWatch log;
            kind.load();
            const std::string aside = std::string(kind.name) + asides[round];
            EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(DataTest::readBytes(prefs.file(aside)), damaged);
            const auto lines = log.lines();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].second.rfind(std::string(kind.owner) + ": " + file.string() + " is damaged (", 0), 0u)
                << lines[0].second;
            EXPECT_NE(lines[0].second.find("; moved it to " + prefs.file(aside).string() + ";"), std::string::npos)
                << lines[0].second;
            expectedTold.emplace_back(kind.told, VQ::SaveProblem::SetAside, aside);
            EXPECT_EQ(watch.told, expectedTold);
        }
        // Each damaged file is still there, as it was.
        for (std::size_t round = 0; round < asides.size(); ++round) {
            EXPECT_EQ(DataTest::readBytes(prefs.file(std::string(kind.name) + asides[round])),
                      Bytes(40, static_cast<std::uint8_t>(0xFF - round)));
        }
        EXPECT_TRUE(fs::is_directory(prefs.file(std::string(kind.name) + ".bad-3")));
        // And the file saved afresh reads again.
        EXPECT_TRUE(kind.change());
        EXPECT_TRUE(kind.holdsChange(DataTest::readBytes(file)));
        player.reset();
    }
}

// A saved file that is a symbolic link to a file elsewhere (a synced folder,
// another disk) is read and written through the link: the save replaces the
// file the link leads to, in that file's folder, and the link stays as the
// player made it.
TEST(SavedFiles, ASaveWritesThroughALinkAndTheLinkStays) {
    struct LinkCase {
        const char* name;
        // (link, what it holds) from the saved name on; `{}` stands for the
        // target's path, `{folder}` for the scratch folder's.
        std::vector<std::pair<std::string, std::string>> links;
        std::string target; // under the scratch folder
    };
    const LinkCase links[] = {
        {"a relative link", {{"", "../elsewhere/kept.fb"}}, "elsewhere/kept.fb"},
        {"an absolute link", {{"", "{folder}/elsewhere/kept.fb"}}, "elsewhere/kept.fb"},
        {"a link to a link", {{"", "middle.fb"}, {"middle.fb", "{folder}/elsewhere/deep/kept.fb"}},
         "elsewhere/deep/kept.fb"},
    };
    for (const SavedKind& kind : kinds) {
        for (const LinkCase& c : links) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            DataTest::ScratchPreferences prefs;
            const fs::path scratch = prefs.path() / "scratch";
            const fs::path saves = scratch / "saves";
            fs::create_directories(saves);
            const fs::path target = scratch / c.target;
            fs::create_directories(target.parent_path());
            DataTest::writeBytes(target, kind.earlier());
            VQ::preferencesFolder = saves.string();
            std::vector<std::pair<fs::path, fs::path>> made;
            for (const auto& [link, to] : c.links) {
                std::string holds = to;
                if (auto at = holds.find("{folder}"); at != std::string::npos)
                    holds.replace(at, 8, scratch.string());
                const fs::path name = saves / (link.empty() ? std::string(kind.name) : link);
                fs::create_symlink(holds, name);
                made.emplace_back(name, holds);
            }

            kind.load();
            ASSERT_TRUE(kind.change());
            for (const auto& [link, holds] : made) {
                ASSERT_TRUE(fs::is_symlink(link)) << link << " was replaced by a plain file";
                EXPECT_EQ(fs::read_symlink(link), holds);
            }
            const Bytes now = DataTest::readBytes(target);
            EXPECT_TRUE(kind.holdsEarlier(now)) << "what the file held before is kept";
            EXPECT_TRUE(kind.holdsChange(now)) << "the change reached the file the link leads to";
            for (const fs::path& in : {saves, target.parent_path()}) {
                for (const auto& entry : fs::directory_iterator(in))
                    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
            }
            player.reset();
        }
    }
}

// A damaged file behind a link is set aside beside the file the link leads
// to; the link stays and leads to a fresh file at once, so that the next
// start reads that file rather than finding a link that leads nowhere.
TEST(SavedFiles, ADamagedFileBehindALinkIsSetAsideBesideItsTarget) {
    for (const SavedKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        DataTest::ScratchPreferences prefs;
        ToldWatch watch;
        const fs::path elsewhere = prefs.path() / "elsewhere";
        fs::create_directories(elsewhere);
        const Bytes damaged(40, 0xFF);
        DataTest::writeBytes(elsewhere / "kept.fb", damaged);
        fs::create_symlink("elsewhere/kept.fb", prefs.file(kind.name));

        kind.load();
        EXPECT_EQ(DataTest::readBytes(elsewhere / "kept.fb.bad"), damaged);
        ASSERT_TRUE(fs::is_symlink(prefs.file(kind.name)));
        EXPECT_EQ(fs::read_symlink(prefs.file(kind.name)), "elsewhere/kept.fb");
        ASSERT_TRUE(fs::is_regular_file(elsewhere / "kept.fb")) << "the link leads nowhere";
        // Named in full: it is not in the save folder.
        EXPECT_EQ(watch.told, (Told{{kind.told, VQ::SaveProblem::SetAside, (elsewhere / "kept.fb.bad").string()}}));

        // The next start reads the fresh file without a word.
        DataTest::LogWatch log;
        kind.load();
        EXPECT_TRUE(log.lines().empty());
        EXPECT_TRUE(kind.change());
        EXPECT_TRUE(kind.holdsChange(DataTest::readBytes(elsewhere / "kept.fb")));
        player.reset();
    }
}

// A damaged file behind a link, found when the disk takes nothing more: the
// empty file cannot be written, so the damaged one stays where it is and
// the link still leads to it (never nowhere, which would leave the file
// alone at every later start). Once there is room again, the next start
// sets it aside and saves afresh. The full disk is a file-size limit, in a
// child process so that it binds root too.
TEST(SavedFiles, ADamagedFileBehindALinkStaysWhenItsReplacementCannotBeWritten) {
    for (const SavedKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        DataTest::ScratchPreferences prefs;
        const fs::path elsewhere = prefs.path() / "elsewhere";
        fs::create_directories(elsewhere);
        const Bytes damaged(40, 0xFF);
        DataTest::writeBytes(elsewhere / "kept.fb", damaged);
        fs::create_symlink("elsewhere/kept.fb", prefs.file(kind.name));

        const int outcome = VQTest::runInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1, 1};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 10;
            DataTest::LogWatch log;
            kind.load();
            return log.lines().empty() ? 1 : 0;
        });
        EXPECT_EQ(outcome, 0) << "1: nothing was logged";
        ASSERT_TRUE(fs::is_symlink(prefs.file(kind.name)));
        EXPECT_EQ(DataTest::readBytes(prefs.file(kind.name)), damaged) << "the link no longer leads to the damaged file";
        EXPECT_FALSE(fs::exists(elsewhere / "kept.fb.bad"));
        for (const auto& entry : fs::directory_iterator(elsewhere))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();

        ToldWatch watch;
        kind.load();
        EXPECT_EQ(DataTest::readBytes(elsewhere / "kept.fb.bad"), damaged);
        EXPECT_EQ(watch.told, (Told{{kind.told, VQ::SaveProblem::SetAside, (elsewhere / "kept.fb.bad").string()}}));
        EXPECT_TRUE(kind.change());
        EXPECT_TRUE(kind.holdsChange(DataTest::readBytes(elsewhere / "kept.fb")));
        player.reset();
    }
}

} // namespace
