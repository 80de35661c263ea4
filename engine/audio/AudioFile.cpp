// Decoded sound files and the WAV parser. The parser trusts no size field:
// every chunk must fit in the bytes left, so a broken header can neither
// allocate more than the file holds nor yield a half-filled sound.
#include "engine/audio/AudioFile.h"

#include "engine/audio/WavParser.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>

namespace VQ {

// Holds decoded sounds as flat, interleaved signed 16-bit samples and reads WAV streams into them.
// loadAudioFile picks a reader by extension, opens the file and logs only the first failure for
// each path. Bytes then come through a WavByteSource, over memory or an engine FileReader, into
// WavParser. The parser reads the RIFF header and then each chunk, checking every size field
// against the bytes left before it reads. Any failure records the first reason and drops the whole
// file, so only a complete parse yields a WavFile.
uint64_t AudioFile::readSamples(uint64_t position, int16_t* destination, uint64_t count) const
{
    // The frame check comes before the multiply, so channels × position cannot wrap. Example:
    // stereo with 5 samples: frame 2 gives start 4 and copies the one trailing sample, while frame
    // 3 is refused.
    if (channels_ <= 0 || position > sampleCount_ / static_cast<uint64_t>(channels_))
        return 0;
    uint64_t start = static_cast<uint64_t>(channels_) * position;
    if (start >= sampleCount_)
        return 0;
    // `count` is in samples, not frames, and is cut to what remains after `start`.
    uint64_t n = std::min(count, sampleCount_ - start);
    std::copy_n(samples_.get() + start, n, destination);
    return n;
}

int16_t AudioFile::getSample(uint64_t frame, int32_t channel) const
{
    // The frame bound allows one frame past the whole frames so that a trailing partial frame can
    // be read. The index check below returns 0 for what lies beyond: with stereo and 5 samples,
    // frame 2 channel 0 is index 4, and channel 1 gives 0.
    if (channels_ <= 0 || channel < 0 || channel >= channels_ || frame >= sampleCount_ / static_cast<uint64_t>(channels_) + 1)
        return 0;
    uint64_t index = static_cast<uint64_t>(channels_) * frame + static_cast<uint64_t>(channel);
    return index < sampleCount_ ? samples_[index] : 0;
}

namespace {

uint16_t readLE16(const uint8_t* p)
{
    // Little-endian: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t readLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}

// Only the four id characters are compared; the fifth slot of the literal holds its terminating
// zero.
bool sameId(const uint8_t* p, const char (&id)[5])
{
    return std::memcmp(p, id, 4) == 0;
}

// Bytes copied per read while converting or skipping.
constexpr std::size_t BlockSize = 4096;

class MemorySource : public WavByteSource {
public:
    // A null pointer is taken as zero bytes, so every read returns 0 and parsing fails at the
    // header.
    MemorySource(const void* data, std::size_t size) : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}
    std::size_t read(void* buffer, std::size_t size) override
    {
        // position_ never passes size_, so this subtraction cannot wrap.
        std::size_t n = std::min(size, size_ - position_);
        if (n > 0)
            std::memcpy(buffer, data_ + position_, n);
        position_ += n;
        return n;
    }
    uint64_t bytesLeft() const override { return size_ - position_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// An open engine reader; the size is taken once, so the parser never asks the
// reader for bytes past its end.
class ReaderSource : public WavByteSource {
public:
    explicit ReaderSource(FileReader& reader) : reader_(reader), size_(reader.getSize()) {}
    std::size_t read(void* buffer, std::size_t size) override
    {
        // Reads are cut to the size taken at construction. A reader at its end or a failed read
        // returns 0, which readExact treats as running out of bytes.
        uint64_t n = std::min<uint64_t>(size, bytesLeft());
        if (n == 0 || reader_.isEndOfFile())
            return 0;
        std::int32_t got = reader_.read(buffer, n);
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    uint64_t bytesLeft() const override
    {
        uint64_t position = reader_.getPosition();
        // A position past the recorded size counts as no bytes left rather than wrapping.
        return position < size_ ? size_ - position : 0;
    }

private:
    FileReader& reader_;
    uint64_t size_;
};

using AudioFileReader = std::shared_ptr<AudioFile> (*)(FileReader&, std::string& problem);

struct AudioFileKind {
    const char* extension;
    AudioFileReader read;
};

// Each entry pairs a case-sensitive extension with a function that decodes an open reader and
// fills `problem` when it returns empty.
const AudioFileKind audioFileKinds[] = {
    {"wav", [](FileReader& reader, std::string& problem) -> std::shared_ptr<AudioFile> {
         ReaderSource source(reader);
         return WavParser::parse(source, &problem);
     }},
};

// Sounds are loaded again at every play: what is wrong with a file is logged
// the first time only.
std::mutex reportedMutex;
std::set<std::string> reportedPaths; // guarded by reportedMutex

void reportOnce(const std::string& path, const std::string& problem)
{
    {
        std::lock_guard lock(reportedMutex);
        // insert returns false for a path already seen. The log call is made after the lock is
        // released, so logging never holds reportedMutex.
        if (!reportedPaths.insert(path).second)
            return;
    }
    logMessage(LogProblem, "AudioFile: %s cannot be played: %s.", contentFileName(path).c_str(), problem.c_str());
}

} // namespace

std::shared_ptr<WavFile> WavParser::parse(WavByteSource& source, std::string* problem)
{
    WavParser parser(source);
    std::shared_ptr<WavFile> file;
    // Any exception from run, such as a failed allocation of the sample array, counts as a failed
    // parse. fail keeps any reason that was set before the throw.
    try {
        file = parser.run();
    } catch (const std::exception& e) {
        logMessage(LogProblem, "Exception reading wav: %s", e.what());
        parser.fail("it could not be read");
    } catch (...) {
        logMessage(LogProblem, "Exception reading wav: Unknown.");
        parser.fail("it could not be read");
    }
    if (!file && problem != nullptr)
        *problem = parser.problem_ != nullptr ? parser.problem_ : "it is not a sound file";
    return file;
}

bool WavParser::fail(const char* why)
{
    // Only the first reason is kept, so a later fail call cannot overwrite it. fail returns false
    // so that callers can return its result directly.
    if (problem_ == nullptr)
        problem_ = why;
    return false;
}

bool WavParser::readExact(void* buffer, std::size_t size)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::size_t done = 0;
    // The loop is needed because a source may return fewer bytes than asked. A read of 0 means the
    // bytes ran out, and the call fails.
    while (done < size) {
        std::size_t got = source_.read(bytes + done, size - done);
        if (got == 0)
            return false;
        done += got;
    }
    return true;
}

bool WavParser::skip(uint64_t size)
{
    uint8_t block[BlockSize];
    // Bytes are discarded by reading them in blocks of BlockSize, so a skip needs no more than one
    // block of stack.
    while (size > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, BlockSize));
        if (!readExact(block, n))
            return false;
        size -= n;
    }
    return true;
}

std::shared_ptr<WavFile> WavParser::run()
{
    uint8_t header[12];
    if (!readExact(header, sizeof header) || !sameId(header, "RIFF") || !sameId(header + 8, "WAVE")) {
        fail("it is not a RIFF/WAVE file");
        return {};
    }

    auto file = std::make_shared<WavFile>();
    bool haveFormat = false;
    bool haveData = false;
    for (;;) {
        uint8_t chunk[8];
        // A single byte is read first. Getting none means the stream ended cleanly between chunks,
        // while a header cut off after that byte is an error.
        std::size_t got = source_.read(chunk, 1);
        if (got == 0)
            break; // a clean end between chunks
        if (!readExact(chunk + 1, sizeof chunk - 1)) {
            fail("it ends inside a chunk header");
            return {};
        }
        uint32_t size = readLE32(chunk + 4);
        // This check runs before the body is read or any memory is allocated, so a size field
        // larger than the rest of the file is refused at once.
        if (size > source_.bytesLeft()) {
            fail("a chunk runs past the end of the file");
            return {};
        }

        if (sameId(chunk, "fmt ")) {
            // A second format would leave samples decoded under another one.
            if (haveFormat) {
                fail("it has two \"fmt \" chunks");
                return {};
            }
            if (!readFormat(*file, size))
                return {};
            haveFormat = true;
        } else if (sameId(chunk, "data")) {
            // A later "data" chunk replaces the samples of an earlier one.
            if (!readData(*file, size))
                return {};
            haveData = true;
        } else if (!skip(size)) {
            fail("it ends inside a chunk");
            return {};
        }

        // Chunks are word-aligned: an odd-sized body is followed by a pad
        // byte. Writers often leave it out at the very end of the file.
        if ((size & 1u) != 0 && source_.bytesLeft() > 0 && !skip(1)) {
            fail("it ends inside a chunk");
            return {};
        }
    }
    if (!haveData) {
        fail("it has no \"data\" chunk");
        return {};
    }
    return file;
}

bool WavParser::readFormat(WavFile& file, uint32_t size)
{
    // Three sizes are accepted: 16 is the plain form, 18 adds a zero extension size, and 40 is the
    // extensible form. `body` is sized for the largest.
    if (size != 16 && size != 18 && size != 40)
        return fail("its \"fmt \" chunk has an unknown size");
    uint8_t body[40];
    if (!readExact(body, size))
        return fail("it ends inside the \"fmt \" chunk");
    if (readLE16(body) != 1) // only plain PCM: no float, u-law, A-law or extensible
        return fail("its samples are not plain PCM");
    if (size > 16) {
        uint16_t extension = readLE16(body + 16);
        // 22 extra bytes exist only in the 40-byte form.
        if (!(extension == 0 || (extension == 22 && size == 40)))
            return fail("its \"fmt \" chunk is malformed");
    }
    file.channels_ = readLE16(body + 2);
    file.sampleRate_ = readLE32(body + 4);
    file.byteRate_ = readLE32(body + 8);
    file.blockAlign_ = readLE16(body + 12);
    file.bitsPerSample_ = readLE16(body + 14);
    return true;
}

bool WavParser::readData(WavFile& file, uint32_t size)
{
    // Also a "data" chunk before any "fmt ".
    if (file.bitsPerSample_ != 8 && file.bitsPerSample_ != 16)
        return fail("its samples are not 8 or 16 bits (or no \"fmt \" chunk comes before the data)");
    // This is 1 for 8-bit and 2 for 16-bit. The check above rules out every other width, so the
    // divisor is never 0.
    const uint32_t bytesPerSample = static_cast<uint32_t>(file.bitsPerSample_) / 8;
    const uint64_t count = size / bytesPerSample;
    // `size` was checked against the bytes left, so this allocation never
    // exceeds what the file holds.
    auto samples = std::make_unique<int16_t[]>(count);

    uint8_t block[BlockSize];
    uint64_t done = 0;
    while (done < count) {
        // A block holds 2048 16-bit samples or 4096 8-bit ones; the last pass takes whatever is
        // left.
        std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(count - done, BlockSize / bytesPerSample));
        if (!readExact(block, n * bytesPerSample))
            return fail("it ends inside the \"data\" chunk");
        if (bytesPerSample == 2) {
            for (std::size_t i = 0; i < n; ++i)
                samples[done + i] = static_cast<int16_t>(readLE16(block + 2 * i));
        } else {
            // 8-bit PCM is unsigned around 128: 0 gives -32768, 128 gives 0 and 255 gives 32512.
            for (std::size_t i = 0; i < n; ++i)
                samples[done + i] = static_cast<int16_t>((block[i] - 128) * 256);
        }
        done += n;
    }
    // An odd byte at the end of 16-bit data is half a sample: dropped.
    if (!skip(size - count * bytesPerSample))
        return fail("it ends inside the \"data\" chunk");

    // The array and its count are set together only after the whole chunk has been read;
    // readSamples and getSample rely on the two matching.
    file.samples_ = std::move(samples);
    file.sampleCount_ = count;
    return true;
}

std::shared_ptr<WavFile> readWavData(const void* data, std::size_t size)
{
    // No problem string is asked for here, so the caller learns only that the result is empty.
    MemorySource source(data, size);
    return WavParser::parse(source);
}

std::shared_ptr<WavFile> readWavFile(FileReader& reader)
{
    if (!reader.isOpen())
        fatalError("WavFile: attempting to read from an unopened file.");
    ReaderSource source(reader);
    return WavParser::parse(source);
}

std::shared_ptr<AudioFile> loadAudioFile(const std::string& path)
{
    // The extension is matched exactly against each kind; the first match decides, and no other
    // kind is tried after it.
    const std::string extension = getFileExtension(path);
    for (const AudioFileKind& kind : audioFileKinds) {
        if (extension != kind.extension)
            continue;
        std::shared_ptr<FileReader> reader = openFile(path);
        // A file that is missing or cannot be opened is reported once per path.
        if (!reader || !reader->isOpen()) {
            reportOnce(path, "the file is missing");
            return {};
        }
        std::string problem;
        std::shared_ptr<AudioFile> file = kind.read(*reader, problem);
        if (!file)
            reportOnce(path, problem);
        return file;
    }
    // This also covers a path with no extension at all.
    reportOnce(path, "no reader for files of the extension \"" + extension + "\"");
    return {};
}

} // namespace VQ
