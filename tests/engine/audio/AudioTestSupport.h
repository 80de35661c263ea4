// Shared helpers of the audio tests: WAV files built byte by byte, a scratch
// folder that stands in for the assets folder, and running sox.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace AudioTest {

using Bytes = std::vector<uint8_t>;

void appendLE16(Bytes& out, uint16_t value);
void appendLE32(Bytes& out, uint32_t value);

// One RIFF chunk: id, size and body, plus the pad byte after an odd body
// when `pad` is set.
Bytes chunk(const char (&id)[5], const Bytes& body, bool pad = true);
// A "fmt " body of `size` bytes (16, 18 or 40) for the given format tag.
Bytes formatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size = 16,
    uint16_t extensionSize = 0);
// "RIFF", the size of everything after it, "WAVE", then the chunks.
Bytes riff(const std::vector<Bytes>& chunks);
// A plain PCM file: format chunk then data chunk.
Bytes pcmWav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data);
// 16-bit little-endian bytes of the samples.
Bytes le16Samples(const std::vector<int16_t>& samples);
// A mono 16-bit sine tone.
Bytes toneWav(uint32_t rate, double seconds, double frequency, double amplitude);

Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& bytes);

// Runs a shell command and returns its standard output; `status` gets its
// exit status.
Bytes runCommand(const std::string& command, int& status);
// The samples sox decodes from a file as signed 16-bit host order.
std::vector<int16_t> soxDecode(const std::filesystem::path& file);

// A fresh folder under the build tree, removed with its contents at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points the engine's assets folder at `folder` (and the preferences folder
// at an empty folder beside it) for the life of the object.
class AssetsFolderOverride {
public:
    explicit AssetsFolderOverride(const std::filesystem::path& folder, const std::filesystem::path& preferences = {});
    ~AssetsFolderOverride();

private:
    std::string oldAssets_;
    std::string oldPreferences_;
};

} // namespace AudioTest
