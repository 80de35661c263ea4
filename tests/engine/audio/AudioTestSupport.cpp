// Shared helpers of the audio tests (see AudioTestSupport.h).
#include "AudioTestSupport.h"

#include "engine/core/Files.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace AudioTest {

// The low byte goes first, then the high byte; for example, 0x1234 gives 0x34, 0x12.
void appendLE16(Bytes& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void appendLE32(Bytes& out, uint32_t value)
{
    // Byte i holds bits 8i to 8i+7, so the bytes come out least significant first.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The size field counts the body only, never the pad byte; for example, a 3-byte body gives 4 + 4
// + 3 + 1 = 12 bytes. Passing pad false builds a chunk that leaves the next one on an odd offset.
Bytes chunk(const char (&id)[5], const Bytes& body, bool pad)
{
    Bytes out(id, id + 4);
    appendLE32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (pad && body.size() % 2 == 1)
        out.push_back(0);
    return out;
}

Bytes formatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size, uint16_t extensionSize)
{
    Bytes out;
    // The bytes of one frame, with the bits rounded up to whole bytes; for example, 2 channels of
    // 12 bits give 2 * 2 = 4, and at 44100 Hz the byte rate is 176400.
    uint16_t blockAlign = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    appendLE16(out, tag);
    appendLE16(out, channels);
    appendLE32(out, rate);
    appendLE32(out, rate * blockAlign);
    appendLE16(out, blockAlign);
    appendLE16(out, bits);
    // The extension size is written only for bodies longer than 16 bytes. resize then fills the
    // rest with zeros (size 40 adds 22 zero bytes after the 18 written) and cuts the fields short
    // for a size under 16.
    if (size > 16)
        appendLE16(out, extensionSize);
    out.resize(size, 0);
    return out;
}

Bytes riff(const std::vector<Bytes>& chunks)
{
    Bytes body{'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes out{'R', 'I', 'F', 'F'};
    // The RIFF size counts "WAVE" and the chunks but not the 8 bytes of "RIFF" and the size
    // itself.
    appendLE32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes pcmWav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data)
{
    return riff({chunk("fmt ", formatBody(1, channels, rate, bits)), chunk("data", data)});
}

Bytes le16Samples(const std::vector<int16_t>& samples)
{
    Bytes out;
    for (int16_t s : samples)
        appendLE16(out, static_cast<uint16_t>(s));
    return out;
}

Bytes toneWav(uint32_t rate, double seconds, double frequency, double amplitude)
{
    // The sample count is rate * seconds rounded; for example, 44100 Hz for 0.5 s gives 22050
    // samples.
    std::vector<int16_t> samples(static_cast<std::size_t>(std::lround(rate * seconds)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * i / rate)));
    return pcmWav(1, rate, 16, le16Samples(samples));
}

Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // The extra parentheses make this a vector built from the stream, not a function declaration.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    // A failed open also sets the stream's fail state, so the single check after write catches
    // both failures.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

Bytes runCommand(const std::string& command, int& status)
{
    Bytes out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    std::array<uint8_t, 4096> block;
    std::size_t got;
    // Reads until fread returns 0, at end of output or on error.
    while ((got = std::fread(block.data(), 1, block.size(), pipe)) > 0)
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    int raw = pclose(pipe);
    // An exit by signal gives -1; otherwise the command's exit code is used.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

std::vector<int16_t> soxDecode(const std::filesystem::path& file)
{
    int status = 0;
    // The path is quoted so spaces pass through the shell. The output is raw signed 16-bit
    // little-endian samples on stdout, and -V1 keeps sox's messages to errors.
    Bytes raw = runCommand("sox -V1 '" + file.string() + "' -t s16 -L -", status);
    if (status != 0)
        throw std::runtime_error("sox could not decode " + file.string());
    // A trailing odd byte is dropped by the integer division.
    std::vector<int16_t> samples(raw.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    return samples;
}

ScratchFolder::ScratchFolder(const std::string& name)
{
    // The process id keeps concurrent test processes apart, and remove_all clears anything left by
    // an earlier run with the same name.
    path_ = std::filesystem::path(VQ_TEST_BINARY_DIR) / "scratch" / (name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The current folders are saved before being overwritten, and the destructor puts them back.
AssetsFolderOverride::AssetsFolderOverride(const std::filesystem::path& folder, const std::filesystem::path& preferences)
    : oldAssets_(VQ::assetsFolder), oldPreferences_(VQ::preferencesFolder)
{
    VQ::assetsFolder = folder.string();
    // With no preferences folder given, it points at "no-preferences" inside the assets folder;
    // that folder is not created here.
    VQ::preferencesFolder = preferences.empty() ? (folder / "no-preferences").string() : preferences.string();
}

AssetsFolderOverride::~AssetsFolderOverride()
{
    VQ::assetsFolder = oldAssets_;
    VQ::preferencesFolder = oldPreferences_;
}

} // namespace AudioTest
