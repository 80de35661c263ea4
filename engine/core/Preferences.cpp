// The preference store. The settings are read from the file once and kept in
// memory; every change goes to memory first and is then written through to
// the file whole (crash-safely). One mutex serialises every operation, so the
// main, draw and tick threads never lose each other's changes. A file that
// exists but cannot be read is never overwritten: the program runs on the
// defaults in memory and leaves the file as it found it.
#include "engine/core/Preferences.h"

#include "engine/core/Log.h"
#include "engine/core/SaveFileBlocks.h"
#include "engine/core/SaveProblems.h"
#include "engine/core/ThreadActivity.h"
#include "engine/platform/Platform.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace VQ {

namespace {

// A setting added or changed while the file could not be read. A default
// (addDefaultPreference) holds only where the file has no setting of its
// name; a change the player made (setPreference, savePreferences) replaces
// the file's.
struct Change {
    std::shared_ptr<FileBlock> block;
    bool onlyWhenMissing = false;
};

// What the store knows about the file of one path. Guarded by storeMutex.
struct Store {
    // The file these settings belong to; empty until the first use. A change
    // of the preferences folder (tests do this) makes the store read anew.
    std::string path;
    std::shared_ptr<FileBlockFile> file;
    // False when the file exists but could not be read (permissions, a
    // folder in its place, a damaged file that could not be moved aside):
    // what could not be read is never overwritten.
    bool writable = true;
    // The file could not be opened for want of descriptors or memory, which
    // says nothing of the file: it is read again at the next use, and never
    // written before it has been read. What was added or changed meanwhile
    // is kept here, in the order made, and laid over the file once it reads.
    bool unread = false;
    std::vector<Change> changedWhileUnread;
    // A failed write is logged once until a write succeeds again, so a
    // read-only folder does not fill the log with one line per change.
    bool writeFailureLogged = false;
};

std::mutex storeMutex;
Store store;

std::string preferencesPath()
{
    return joinPath(preferencesFolder, preferencesFileName);
}

std::shared_ptr<FileBlockFile> emptyPreferences()
{
    auto file = std::make_shared<FileBlockFile>();
    file->root = std::make_shared<ContainerBlock>("");
    return file;
}

ContainerBlock& rootOf(FileBlockFile& file)
{
    return static_cast<ContainerBlock&>(*file.root);
}

// A copy whose root container can be changed without touching `file`; the
// setting blocks themselves are shared (the store never changes one in place).
std::shared_ptr<FileBlockFile> copyOf(const FileBlockFile& file)
{
    auto copy = std::make_shared<FileBlockFile>();
    copy->names = file.names;
    const auto& root = static_cast<const ContainerBlock&>(*file.root);
    auto newRoot = std::make_shared<ContainerBlock>(root.name);
    newRoot->children = root.children;
    copy->root = std::move(newRoot);
    return copy;
}

// The bytes of a file without settings, written through a link whose file
// was moved aside.
std::vector<std::uint8_t> emptyPreferencesBytes()
{
    return saveFileBytes(*emptyPreferences());
}

// Returns false when the damaged file is still in place.
bool moveDamagedFileAside(const std::string& path, const std::string& problem)
{
    std::string aside;
    std::string error;
    if (setAsideDamagedFile(path, emptyPreferencesBytes(), aside, error)) {
        logMessage(LogProblem, "Preferences: %s is damaged (%s); moved it to %s; defaults are used.", path.c_str(),
            problem.c_str(), aside.c_str());
        reportSaveProblem(SavedFile::Settings, SaveProblem::SetAside, nameForPlayer(aside));
        return true;
    }
    logMessage(LogProblem,
        "Preferences: %s is damaged (%s) and cannot be moved aside (%s); defaults are used, changes are not saved.",
        path.c_str(), problem.c_str(), error.c_str());
    return false;
}

// What one read of the file found.
struct FileRead {
    enum class State { Absent, Read, Unreadable, Damaged, LacksResources } state = State::Absent;
    std::shared_ptr<FileBlockFile> file;
    std::string problem;
};

FileRead readOnce(const std::string& path)
{
    FileRead read;
    const OpenedSaveFile opened = openSaveFile(path);
    if (opened.found == Platform::InputFile::Found::Absent)
        return read;
    if (!opened.reader) {
        read.state = opened.lacksResources ? FileRead::State::LacksResources : FileRead::State::Unreadable;
        read.problem = opened.problem;
        return read;
    }
    auto file = std::make_shared<FileBlockFile>();
    try {
        readSaveFile(*opened.reader, *file);
    } catch (const std::bad_alloc&) {
        read.state = FileRead::State::LacksResources;
        read.problem = "no memory to read it into";
        return read;
    } catch (const std::exception& e) {
        read.state = FileRead::State::Damaged;
        read.problem = e.what();
        return read;
    }
    if (!std::dynamic_pointer_cast<ContainerBlock>(file->root)) {
        read.state = FileRead::State::Damaged;
        read.problem = "its root is not a container";
        return read;
    }
    read.state = FileRead::State::Read;
    read.file = std::move(file);
    return read;
}

// Why the settings in memory are not (yet) the file's.
enum class ReadOutcome { Read, LeftAlone, ReadLater };

// Reads the file of `path`. LeftAlone when the file is there but its
// contents could not be taken (and it has not been moved aside); ReadLater
// when it could not be opened for want of descriptors or memory. Both give
// the defaults. `quiet` leaves a repeated shortage out of the log.
std::shared_ptr<FileBlockFile> readPreferencesFile(const std::string& path, ReadOutcome& outcome, bool quiet)
{
    outcome = ReadOutcome::Read;
    for (const std::string& name : Platform::removeTemporaryFiles(path))
        logMessage(LogInfo, "Preferences: removed %s, left by a save that was cut short.", name.c_str());
    const FileRead read = readOnce(path);
    switch (read.state) {
    case FileRead::State::Read:
        return read.file;
    case FileRead::State::Unreadable:
        logMessage(LogProblem, "Preferences: %s cannot be read (%s); it is left alone, defaults are used, changes are not saved.",
            path.c_str(), read.problem.c_str());
        outcome = ReadOutcome::LeftAlone;
        return emptyPreferences();
    case FileRead::State::LacksResources:
        if (!quiet)
            logMessage(LogProblem,
                "Preferences: %s cannot be opened for want of resources (%s); defaults are used until it can, "
                "and no change is saved before it has been read.",
                path.c_str(), read.problem.c_str());
        outcome = ReadOutcome::ReadLater;
        return emptyPreferences();
    case FileRead::State::Damaged:
        if (!moveDamagedFileAside(path, read.problem))
            outcome = ReadOutcome::LeftAlone;
        return emptyPreferences();
    default:
        return emptyPreferences();
    }
}

// Lays what was added or changed while the file could not be read over the
// file now read, in the order made: a default only where no setting of its
// name is there, a change in place of the first setting of its name. True
// when the file changed.
bool layOver(FileBlockFile& file, const std::vector<Change>& changes)
{
    auto& children = rootOf(file).children;
    bool changed = false;
    for (const auto& change : changes) {
        auto first = std::find_if(children.begin(), children.end(),
            [&](const std::shared_ptr<FileBlock>& child) { return child->name == change.block->name; });
        if (first != children.end()) {
            if (change.onlyWhenMissing)
                continue;
            children.erase(first);
        }
        children.push_back(change.block);
        changed = true;
    }
    return changed;
}

bool commitLocked(std::shared_ptr<FileBlockFile> file, const std::vector<Change>& changed);

// Caller holds storeMutex. Reads the file when the store holds nothing for
// the current path, when an earlier read found no resources to do it, or
// always when `fresh`.
FileBlockFile& currentLocked(bool fresh)
{
    const std::string path = preferencesPath();
    const bool samePath = store.file && store.path == path;
    if (!fresh && samePath && !store.unread)
        return *store.file;
    const bool wasUnread = samePath && store.unread;
    ReadOutcome outcome = ReadOutcome::Read;
    auto file = readPreferencesFile(path, outcome, wasUnread);
    if (outcome == ReadOutcome::ReadLater && wasUnread)
        return *store.file; // still short: memory keeps what it had, changes included
    std::vector<Change> changes;
    if (wasUnread)
        changes.swap(store.changedWhileUnread);
    bool laidOver = false;
    if (outcome == ReadOutcome::Read && layOver(*file, changes)) {
        laidOver = true;
        logMessage(LogInfo, "Preferences: %s read at last; the settings changed meanwhile are laid over it.",
            path.c_str());
    } else if (outcome == ReadOutcome::LeftAlone) {
        // The file proved unreadable: the run goes on with the settings in
        // memory, the changes made meanwhile among them, and writes nothing.
        layOver(*file, changes);
    }
    store = Store{};
    store.path = path;
    store.file = std::move(file);
    store.writable = outcome == ReadOutcome::Read;
    store.unread = outcome == ReadOutcome::ReadLater;
    if (outcome == ReadOutcome::LeftAlone)
        reportSaveProblem(SavedFile::Settings, SaveProblem::Unreadable);
    if (store.unread)
        reportSaveProblem(SavedFile::Settings, SaveProblem::NoResources);
    if (laidOver) {
        // What was changed meanwhile is saved now, as the next change would.
        commitLocked(copyOf(*store.file), {});
    }
    return *store.file;
}

// A file read with a name table refers to names and string values through
// it; each of the tree's must be in the table before it can be written again.
void extendNameTable(FileBlockFile& file)
{
    if (file.names.empty())
        return;
    std::set<std::string> known(file.names.begin(), file.names.end());
    std::vector<const FileBlock*> pending{file.root.get()};
    while (!pending.empty()) {
        const FileBlock* block = pending.back();
        pending.pop_back();
        if (known.insert(block->name).second)
            file.names.push_back(block->name);
        // String values go through the table as names do.
        if (const auto* text = dynamic_cast<const StringBlock*>(block)) {
            if (known.insert(text->value).second)
                file.names.push_back(text->value);
        }
        if (const auto* container = dynamic_cast<const ContainerBlock*>(block)) {
            for (const auto& child : container->children)
                pending.push_back(child.get());
        }
    }
}

// Caller holds storeMutex and has made the store current (currentLocked).
// Makes `file` the settings in memory and writes it through; `changed` are
// the settings it adds or changes, kept to be laid over the file when that
// could not be read yet for want of resources (nothing is written then). A tree
// that cannot be stored at all is refused and memory keeps the old
// settings; a file that cannot be written keeps the new settings in memory.
// False (logged) in each case.
bool commitLocked(std::shared_ptr<FileBlockFile> file, const std::vector<Change>& changed)
{
    const std::string path = preferencesPath();
    extendNameTable(*file);
    std::vector<std::uint8_t> bytes;
    try {
        bytes = saveFileBytes(*file);
    } catch (const std::exception& e) {
        logMessage(LogProblem, "Preferences: Not saved to %s: %s", path.c_str(), e.what());
        return false;
    }
    store.file = std::move(file);
    if (store.unread) {
        store.changedWhileUnread.insert(store.changedWhileUnread.end(), changed.begin(), changed.end());
        logMessage(LogProblem, "Preferences: not saved yet: %s could not be opened for want of resources; the next "
            "change reads it again.", path.c_str());
        reportSaveProblem(SavedFile::Settings, SaveProblem::NoResources);
        return false;
    }
    if (!store.writable)
        return false;
    std::string error;
    Platform::WriteProblem problem = Platform::WriteProblem::None;
    bool written = false;
    {
        // A quit waits for the write to land rather than cut it short.
        const SaveWriteMark writing(path);
        written = Platform::writeFileAtomically(path, bytes.data(), bytes.size(), error, &problem);
    }
    if (!written) {
        if (!store.writeFailureLogged)
            logMessage(LogProblem, "Preferences: Not saved: %s", error.c_str());
        store.writeFailureLogged = true;
        reportSaveProblem(SavedFile::Settings, saveProblemFor(problem));
        return false;
    }
    store.writeFailureLogged = false;
    return true;
}

std::shared_ptr<FileBlock> findLocked(const std::string& key)
{
    for (const auto& child : rootOf(currentLocked(false)).children) {
        if (child->name == key)
            return child;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<FileBlockFile> loadPreferences()
{
    std::lock_guard lock(storeMutex);
    return copyOf(currentLocked(true));
}

bool savePreferences(const std::shared_ptr<FileBlockFile>& file)
{
    assert(file && std::dynamic_pointer_cast<ContainerBlock>(file->root));
    std::lock_guard lock(storeMutex);
    const auto& held = rootOf(currentLocked(false)).children;
    // The tree's settings that memory does not hold already are the ones
    // this save changes; those it holds (a default not yet laid over the
    // file among them) are kept as they are.
    std::vector<Change> changed;
    for (const auto& child : rootOf(*file).children) {
        if (std::find(held.begin(), held.end(), child) == held.end())
            changed.push_back({child});
    }
    return commitLocked(copyOf(*file), changed);
}

bool addDefaultPreference(std::shared_ptr<FileBlock> block)
{
    assert(block);
    std::lock_guard lock(storeMutex);
    const auto& children = rootOf(currentLocked(false)).children;
    bool present = std::any_of(children.begin(), children.end(),
        [&](const std::shared_ptr<FileBlock>& child) { return child->name == block->name; });
    if (present)
        return true;
    auto file = copyOf(*store.file);
    rootOf(*file).children.push_back(block);
    return commitLocked(std::move(file), {{block, true}});
}

bool setPreference(std::shared_ptr<FileBlock> block)
{
    assert(block);
    std::lock_guard lock(storeMutex);
    auto file = copyOf(currentLocked(false));
    auto& children = rootOf(*file).children;
    auto first = std::find_if(children.begin(), children.end(),
        [&](const std::shared_ptr<FileBlock>& child) { return child->name == block->name; });
    if (first != children.end())
        children.erase(first);
    children.push_back(block);
    return commitLocked(std::move(file), {{block}});
}

bool addDefaultIntPreference(const std::string& key, int value)
{
    return addDefaultPreference(std::make_shared<IntBlock>(key, value));
}

bool addDefaultStringPreference(const std::string& key, const char* value)
{
    return addDefaultPreference(std::make_shared<StringBlock>(key, value));
}

bool addDefaultWindowPreferences()
{
    bool saved = addDefaultStringPreference("game_title", "Trambeo");
    saved = addDefaultStringPreference("game_icon", "images/icon_picture.png") && saved;
    saved = addDefaultPreference(std::make_shared<BoolBlock>("game_fullscreen", false)) && saved;
    saved = addDefaultIntPreference("game_screen_xsize", 800) && saved;
    saved = addDefaultIntPreference("game_screen_ysize", 600) && saved;
    return saved;
}

int getIntPreference(const std::string& key, int defaultValue)
{
    std::lock_guard lock(storeMutex);
    auto block = std::dynamic_pointer_cast<IntBlock>(findLocked(key));
    return block ? block->value : defaultValue;
}

float getFloatPreference(const std::string& key, float defaultValue)
{
    std::lock_guard lock(storeMutex);
    auto block = std::dynamic_pointer_cast<FloatBlock>(findLocked(key));
    return block ? block->value : defaultValue;
}

std::string getStringPreference(const std::string& key, const std::string& defaultValue)
{
    std::lock_guard lock(storeMutex);
    auto block = std::dynamic_pointer_cast<StringBlock>(findLocked(key));
    return block ? block->value : defaultValue;
}

} // namespace VQ
