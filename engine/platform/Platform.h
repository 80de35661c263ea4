// The engine's whole contract with the operating system (Linux/POSIX).
// Every POSIX call of the program lives behind these functions; the rest of
// the engine stays portable. All functions may be called from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace VQ {

// The user's language as a code of the form "enCA": the first two letters of
// the locale name followed by its last part. Read from LC_ALL, LC_MESSAGES and
// LANG (the first that is set and not empty). "C", "POSIX" or no locale gives
// an empty code, which matches no language.
std::string getUserLanguage();

// Turns a locale name (en_CA.UTF-8, sr_RS@latin, zh-Hans-CN, ...) into the
// language code described above; exposed for tests.
std::string languageCodeFromLocale(const std::string& localeName);

// The product version compiled into the program; empty when there is none.
std::string getProductVersion();

namespace Platform {

// The folder that holds the running executable, without a trailing '/';
// empty when it cannot be found.
std::string executableFolder();

// The per-user data folder: $XDG_DATA_HOME when set and absolute, else
// $HOME/.local/share, else the passwd home + /.local/share. Empty optional
// when there is no home at all.
std::optional<std::string> localDataFolder();

// Creates the folder and its missing parents with mode 0700. True when the
// folder exists afterwards.
bool createFolders(const std::string& path);

// Writes one debug line to stderr with a single write(2), so lines of
// different threads never mix.
void writeDebugLine(const char* line, std::size_t length);

// Ends the process at once with a failure status; no clean-up runs.
[[noreturn]] void exitImmediately();

// Why a write failed, in the terms the player can act on.
enum class WriteProblem {
    None,
    NoSpace,    // the disk or the user's quota is full, or a file-size limit was hit
    NotAllowed, // permissions, or a read-only file system
    Other,
};

// Replaces `path` with `size` bytes so that a crash or a full disk at any
// moment leaves either the old or the new file: writes a temporary file of a
// unique name ("<path>.tmp-" and six random letters or digits) in the same
// folder, fsyncs it, renames it over the target and fsyncs the folder. Two
// processes replacing the same file at once both succeed; the last rename
// wins. On failure the temporary file is removed, the old file stays
// untouched, `error` says what went wrong and `problem` (when given) its kind.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, std::string& error,
    WriteProblem* problem = nullptr);

// Removes what writeFileAtomically leaves beside `path` when the process dies
// in the middle of a write: regular files named exactly "<name>.tmp-" and six
// letters or digits, in the folder of `path`. Nothing else is touched. Returns
// the names removed.
std::vector<std::string> removeTemporaryFiles(const std::string& path);

// Renames a file, replacing any file at `to`. True on success.
bool renameFile(const std::string& from, const std::string& to);

// Removes a file. True when it no longer exists afterwards.
bool removeFile(const std::string& path);

// Names the calling thread for top -H, debuggers and the benchmarks. The
// kernel keeps 15 bytes; a longer name is cut. Call it from the thread
// itself, first thing.
void setCurrentThreadName(const char* name);

} // namespace Platform
} // namespace VQ
