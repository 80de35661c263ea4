// The WAV reader checked against sox: sox writes the files and decodes them,
// and the reader must return the very samples sox does, refuse the kinds it
// does not play, and give nothing for a file that is cut short.
#include "AudioTestSupport.h"

#include "engine/audio/AudioFile.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace AudioTest;

namespace {

// Inserts `extra` into a RIFF file just before its "data" chunk and fixes the
// RIFF size. sox writes "fmt " then "data" with 44 bytes of header.
Bytes insertBeforeData(const Bytes& wav, const Bytes& extra)
{
    // Byte 36 is where sox's "data" chunk begins: 12 bytes of RIFF header plus 8 of "fmt " header
    // and a 16-byte body.
    Bytes out(wav.begin(), wav.begin() + 36);
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), wav.begin() + 36, wav.end());
    // The RIFF size counts everything after the "RIFF" id and the size field itself, so it is the
    // total minus 8, written little-endian a byte at a time.
    uint32_t size = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    return out;
}

Bytes appendAfterData(const Bytes& wav, const Bytes& extra)
{
    // The extra chunk lands after whatever sox wrote last, which is the data chunk's pad byte when
    // the data is odd-sized.
    Bytes out = wav;
    out.insert(out.end(), extra.begin(), extra.end());
    uint32_t size = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    return out;
}

// Rewrites a 16-byte "fmt " chunk into the 18-byte form with no extension.
Bytes widenFormatTo18(const Bytes& wav)
{
    // Copies "RIFF", the size, "WAVE" and "fmt ", then writes 18 where the old 16 stood (bytes 16
    // to 19), copies the 16-byte body from bytes 20 to 35, and appends a 2-byte extension size of
    // 0; the file grows by 2.
    Bytes out(wav.begin(), wav.begin() + 16);
    appendLE32(out, 18);
    out.insert(out.end(), wav.begin() + 20, wav.begin() + 36);
    appendLE16(out, 0);
    out.insert(out.end(), wav.begin() + 36, wav.end());
    uint32_t size = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    return out;
}

using Transform = std::function<Bytes(const Bytes&)>;

// `frames` counts per channel, so sox decodes frames × channels samples; `transform` reshapes
// sox's bytes before either decoder sees them.
struct SoxCase {
    const char* name;
    int rate;
    int channels;
    int bits;
    int frames;
    const char* signal; // sox synth arguments
    Transform transform;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const SoxCase& c, std::ostream* out)
{
    *out << c.name;
}

// Test names come from the case names, so a failure names its kind.
std::string caseName(const testing::TestParamInfo<SoxCase>& info)
{
    return info.param.name;
}

const Transform unchanged = [](const Bytes& b) { return b; };
// An odd-sized chunk before the data: its pad byte must be skipped.
const Transform listBeforeData = [](const Bytes& b) {
    // The body is "INFO", a subchunk "ICMT" with size 3, and "hi" with its terminator: 4 + 4 + 4 +
    // 3 = 15 bytes, an odd size.
    Bytes body{'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T'};
    appendLE32(body, 3);
    body.insert(body.end(), {'h', 'i', 0});
    return insertBeforeData(b, chunk("LIST", body));
};
// A 5-byte body, so the reader has to skip a pad byte before "data".
const Transform oddChunkBeforeData = [](const Bytes& b) { return insertBeforeData(b, chunk("junk", Bytes{1, 2, 3, 4, 5})); };
const Transform chunksAfterData = [](const Bytes& b) {
    // A 7-byte chunk after the data, odd again, so the file ends with a pad byte.
    return appendAfterData(b, chunk("cue ", Bytes(7, 0x55)));
};
const Transform format18 = widenFormatTo18;

// Covers 8 and 16 bits, one and two channels, 8-bit data of odd length (7 bytes) that sox pads, a
// single sample, and each transform.
const SoxCase soxCases[] = {
    {"Mono16", 22050, 1, 16, 1000, "whitenoise", unchanged},
    {"Stereo16", 44100, 2, 16, 777, "whitenoise", unchanged},
    {"Mono8", 11025, 1, 8, 1001, "whitenoise", unchanged},
    {"Stereo8", 8000, 2, 8, 999, "sine 440", unchanged},
    {"Mono8OddLength", 8000, 1, 8, 7, "square 300", unchanged},
    {"Mono16OneSample", 48000, 1, 16, 1, "whitenoise", unchanged},
    {"Mono16ListBeforeData", 22050, 1, 16, 500, "sine 1000", listBeforeData},
    {"Stereo8OddChunkBeforeData", 22050, 2, 8, 300, "whitenoise", oddChunkBeforeData},
    {"Mono8OddLengthChunkAfterData", 16000, 1, 8, 333, "whitenoise", chunksAfterData},
    {"Stereo16Format18", 32000, 2, 16, 640, "sawtooth 220", format18},
};

class WavReaderSox : public testing::TestWithParam<SoxCase> {
protected:
    ScratchFolder folder{"wav-sox"};
};

TEST_P(WavReaderSox, SamplesEqualSoxDecoding)
{
    const SoxCase& c = GetParam();
    auto made = folder / "made.wav";
    int status = 0;
    // `-n` asks for no input file, and the "s" after the count makes sox generate exactly that
    // many samples; the path is single-quoted for the shell.
    runCommand("sox -R -V1 -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -n -b "
            + std::to_string(c.bits) + " '" + made.string() + "' synth " + std::to_string(c.frames) + "s " + c.signal,
        status);
    ASSERT_EQ(status, 0) << "sox could not make the file";
    // The transformed bytes are written out, so sox decodes exactly what the reader reads.
    Bytes bytes = c.transform(readFile(made));
    auto input = folder / "input.wav";
    writeFile(input, bytes);
    std::vector<int16_t> expected = soxDecode(input);
    // A transform that lost samples would fail here, before the reader is checked.
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.frames * c.channels));

    auto file = VQ::readWavData(bytes.data(), bytes.size());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getChannels(), c.channels);
    EXPECT_EQ(file->getSampleRate(), static_cast<uint32_t>(c.rate));
    EXPECT_EQ(file->getBitsPerSample(), c.bits);
    // Block align is channels × bits / 8 (stereo 16-bit: 4); byte rate is the rate times that
    // (44100 × 4 = 176400).
    EXPECT_EQ(file->getBlockAlign(), c.channels * c.bits / 8);
    EXPECT_EQ(file->getByteRate(), static_cast<uint32_t>(c.rate * c.channels * c.bits / 8));
    ASSERT_EQ(file->getSampleCount(), expected.size());
    std::vector<int16_t> got(file->getSamples(), file->getSamples() + file->getSampleCount());
    EXPECT_EQ(got, expected);

    // The same through the engine's readers: memory, and a file in the assets folder.
    VQ::MemoryReader memory(bytes.data(), bytes.size());
    // The same bytes through the FileReader path must give the same samples.
    auto viaReader = VQ::readWavFile(memory);
    ASSERT_TRUE(viaReader);
    EXPECT_EQ(std::vector<int16_t>(viaReader->getSamples(), viaReader->getSamples() + viaReader->getSampleCount()), expected);
    // Points the assets folder at the scratch folder, which holds input.wav, for the rest of the
    // test.
    AssetsFolderOverride assets(folder.path());
    auto loaded = VQ::loadAudioFile("input.wav");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(std::vector<int16_t>(loaded->getSamples(), loaded->getSamples() + loaded->getSampleCount()), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WavReaderSox, testing::ValuesIn(soxCases), caseName);

// Kinds the game never plays: sox writes them, and sox can decode them, but
// the reader refuses every one.
struct RefusedCase {
    const char* name;
    const char* soxFormat;
};

// Each of these is valid to sox; the last is a four-channel 16-bit file, named as sox's extensible
// form.
const RefusedCase refusedSoxCases[] = {
    {"Signed24", "-b 24 -e signed-integer"},
    {"Signed32", "-b 32 -e signed-integer"},
    {"Float32", "-b 32 -e floating-point"},
    {"Float64", "-b 64 -e floating-point"},
    {"ULaw", "-e u-law"},
    {"ALaw", "-e a-law"},
    {"ImaAdpcm", "-e ima-adpcm"},
    {"MsAdpcm", "-e ms-adpcm"},
    {"Extensible16FourChannels", "-b 16 -c 4"},
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class WavReaderRefusesSoxKind : public testing::TestWithParam<RefusedCase> {};

TEST_P(WavReaderRefusesSoxKind, GivesNoFile)
{
    ScratchFolder folder("wav-refused");
    auto made = folder / "made.wav";
    int status = 0;
    // 100 samples of mono noise at 8 kHz in the given encoding.
    runCommand(std::string("sox -R -V1 -r 8000 -c 1 -n ") + GetParam().soxFormat + " '" + made.string()
            + "' synth 100s whitenoise",
        status);
    ASSERT_EQ(status, 0);
    // sox can decode it, so a refusal comes from the reader alone.
    ASSERT_FALSE(soxDecode(made).empty());
    Bytes bytes = readFile(made);
    EXPECT_FALSE(VQ::readWavData(bytes.data(), bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, WavReaderRefusesSoxKind, testing::ValuesIn(refusedSoxCases),
    [](const testing::TestParamInfo<RefusedCase>& param) { return std::string(param.param.name); });

// Hand-made headers, each breaking one rule.
struct HeaderCase {
    const char* name;
    Bytes bytes;
    bool accepted;
};

Bytes someData()
{
    // Four samples, 1, -2, 3, -4; accepted cases are checked for a count of 4 and a last sample of
    // -4.
    return le16Samples({1, -2, 3, -4});
}

std::vector<HeaderCase> headerCases()
{
    // By name: a 16-byte fmt, 18 bytes with no extension and 40 bytes with a 22-byte extension
    // pass; an extension that does not match its chunk, sizes 14 and 20, tag 1 at 24, 32 or 4
    // bits, the float and extensible tags, a fmt after the data or a second fmt, and a missing
    // data chunk are all refused.
    return {
        {"Plain", pcmWav(1, 8000, 16, someData()), true},
        {"Format18NoExtension", riff({chunk("fmt ", formatBody(1, 1, 8000, 16, 18, 0)), chunk("data", someData())}), true},
        {"Format40Extension22", riff({chunk("fmt ", formatBody(1, 1, 8000, 16, 40, 22)), chunk("data", someData())}), true},
        {"Format18Extension22", riff({chunk("fmt ", formatBody(1, 1, 8000, 16, 18, 22)), chunk("data", someData())}), false},
        {"Format18Extension5", riff({chunk("fmt ", formatBody(1, 1, 8000, 16, 18, 5)), chunk("data", someData())}), false},
        {"Format20", riff({chunk("fmt ", formatBody(1, 1, 8000, 16, 20)), chunk("data", someData())}), false},
        {"Format14", riff({chunk("fmt ", formatBody(1, 1, 8000, 16, 14)), chunk("data", someData())}), false},
        {"Pcm24BitTag1", riff({chunk("fmt ", formatBody(1, 1, 8000, 24)), chunk("data", Bytes(6, 1))}), false},
        {"Pcm32BitTag1", riff({chunk("fmt ", formatBody(1, 1, 8000, 32)), chunk("data", Bytes(8, 1))}), false},
        {"Pcm4Bit", riff({chunk("fmt ", formatBody(1, 1, 8000, 4)), chunk("data", Bytes(8, 1))}), false},
        {"FloatTag", riff({chunk("fmt ", formatBody(3, 1, 8000, 32)), chunk("data", Bytes(8, 1))}), false},
        {"ExtensibleTag16Bit", riff({chunk("fmt ", formatBody(0xFFFE, 1, 8000, 16, 40, 22)), chunk("data", someData())}), false},
        {"DataBeforeFormat", riff({chunk("data", someData()), chunk("fmt ", formatBody(1, 1, 8000, 16))}), false},
        {"SecondFormatAfterData", riff({chunk("fmt ", formatBody(1, 1, 8000, 16)), chunk("data", someData()), chunk("fmt ", formatBody(1, 1, 8000, 8))}), false},
        {"TwoFormats", riff({chunk("fmt ", formatBody(1, 1, 8000, 8)), chunk("fmt ", formatBody(1, 1, 8000, 16)), chunk("data", someData())}), false},
        {"NoDataChunk", riff({chunk("fmt ", formatBody(1, 1, 8000, 16))}), false},
        {"NotRiff", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
        {"NotWave", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, false},
        {"Empty", Bytes{}, false},
    };
}

TEST(WavReaderHeaders, AcceptsOnlyPlainPcmOf8Or16Bits)
{
    for (const HeaderCase& c : headerCases()) {
        auto file = VQ::readWavData(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(static_cast<bool>(file), c.accepted) << c.name;
        // Sample checks only apply where a file was both expected and returned.
        if (file && c.accepted) {
            EXPECT_EQ(file->getSampleCount(), 4u) << c.name;
            EXPECT_EQ(file->getSamples()[3], -4) << c.name;
        }
    }
}

TEST(WavReaderSamples, EightBitBytesBecomeSigned16Bit)
{
    // Unsigned 8-bit bytes become signed 16-bit as (b − 128) × 256: 0 gives -32768, 128 gives 0,
    // 255 gives 127 × 256 = 32512.
    Bytes wav = pcmWav(1, 8000, 8, Bytes{0, 128, 255});
    auto file = VQ::readWavData(wav.data(), wav.size());
    ASSERT_TRUE(file);
    ASSERT_EQ(file->getSampleCount(), 3u);
    EXPECT_EQ(file->getSamples()[0], -32768);
    EXPECT_EQ(file->getSamples()[1], 0);
    EXPECT_EQ(file->getSamples()[2], 32512);
}

TEST(WavReaderSamples, OddSized16BitDataKeepsWholeSamplesAndItsPadByte)
{
    // Five data bytes: two whole samples and half of a third, then the pad
    // byte, then a further chunk that is only found when the pad is skipped.
    Bytes data = le16Samples({1000, -1000});
    // Five data bytes: the reader keeps 5 / 2 = 2 whole samples and drops the half one.
    data.push_back(0x7F);
    Bytes wav = riff({chunk("fmt ", formatBody(1, 1, 8000, 16)), chunk("data", data), chunk("zzzz", Bytes{9, 9})});
    auto file = VQ::readWavData(wav.data(), wav.size());
    ASSERT_TRUE(file);
    ASSERT_EQ(file->getSampleCount(), 2u);
    EXPECT_EQ(file->getSamples()[0], 1000);
    EXPECT_EQ(file->getSamples()[1], -1000);

    // Without the pad byte in the middle of the file the next chunk header is
    // misread and the file is refused rather than misparsed.
    Bytes unpadded = riff({chunk("fmt ", formatBody(1, 1, 8000, 16)), chunk("data", data, false), chunk("zzzz", Bytes{9, 9})});
    // Here the reader meets the chunk header one byte early and must refuse the file.
    EXPECT_FALSE(VQ::readWavData(unpadded.data(), unpadded.size()));
}

TEST(WavReaderSamples, MissingPadByteAtTheVeryEndIsAccepted)
{
    // Three 8-bit samples with the pad byte left off at the very end of the file.
    Bytes wav = riff({chunk("fmt ", formatBody(1, 1, 8000, 8)), chunk("data", Bytes{1, 2, 3}, false)});
    auto file = VQ::readWavData(wav.data(), wav.size());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getSampleCount(), 3u);
}

// Every prefix of a valid file that cuts into a chunk is refused: no
// half-filled sound ever comes back as a success. A file may only end early
// where nothing of the sound is lost: without its final pad byte, or after the
// whole "data" chunk when more chunks followed it.
TEST(WavReaderTruncation, EveryCutIntoAChunkIsRefused)
{
    ScratchFolder folder("wav-truncated");
    auto made = folder / "made.wav";
    int status = 0;
    // 41 one-byte samples: 44 header bytes + 41 data bytes + 1 pad byte = 86.
    runCommand("sox -R -V1 -r 8000 -c 1 -n -b 8 '" + made.string() + "' synth 41s whitenoise", status);
    ASSERT_EQ(status, 0);
    const Bytes sox = readFile(made); // 44 header bytes, 41 data bytes, a pad byte
    ASSERT_EQ(sox.size(), 86u);
    struct Case {
        const char* name;
        Bytes whole;
        std::vector<std::size_t> completeCuts;
    };
    // `completeCuts` lists the sizes at which a cut still yields the whole sound: 85 only drops
    // sox's pad; after data, 85 and 86 end at the data chunk, and size − 1 drops the cue chunk's
    // pad. The 16-bit stereo data is 12 bytes, even, with nothing after it, so no cut is complete.
    const Case cases[] = {
        {"sox odd 8-bit", sox, {85}},
        {"LIST before data", listBeforeData(sox), {listBeforeData(sox).size() - 1}},
        {"chunk after data", chunksAfterData(sox), {85, 86, chunksAfterData(sox).size() - 1}},
        {"16-bit stereo", pcmWav(2, 8000, 16, le16Samples({1, 2, 3, 4, 5, 6})), {}},
    };
    for (const Case& c : cases) {
        auto full = VQ::readWavData(c.whole.data(), c.whole.size());
        ASSERT_TRUE(full) << c.name;
        // Every size from 0 up to one byte short of the whole file.
        for (std::size_t size = 0; size < c.whole.size(); ++size) {
            bool complete = std::find(c.completeCuts.begin(), c.completeCuts.end(), size) != c.completeCuts.end();
            Bytes cut(c.whole.begin(), c.whole.begin() + static_cast<std::ptrdiff_t>(size));
            auto file = VQ::readWavData(cut.data(), cut.size());
            EXPECT_EQ(static_cast<bool>(file), complete) << c.name << " cut to " << size << " bytes";
            if (file) {
                // A cut that is accepted must give the full sample count, never part of it.
                EXPECT_EQ(file->getSampleCount(), full->getSampleCount()) << c.name << " cut to " << size;
            }
            VQ::MemoryReader reader(cut.data(), cut.size());
            // The FileReader path must agree with the buffer path on every cut.
            EXPECT_EQ(static_cast<bool>(VQ::readWavFile(reader)), complete) << c.name << " cut to " << size << " bytes";
        }
    }
}

TEST(WavReaderTruncation, OversizedChunksAreRefusedWithoutAllocating)
{
    // Each declared size exceeds the 8 bytes that actually follow, up to the largest 32-bit
    // values.
    const uint32_t sizes[] = {9, 1000, 0x7FFFFFFF, 0xFFFFFFFF};
    for (uint32_t size : sizes) {
        for (const char* id : {"data", "LIST"}) {
            Bytes wav = riff({chunk("fmt ", formatBody(1, 1, 8000, 16))});
            wav.insert(wav.end(), id, id + 4);
            appendLE32(wav, size);
            Bytes body = le16Samples({1, 2, 3, 4});
            wav.insert(wav.end(), body.begin(), body.end());
            EXPECT_FALSE(VQ::readWavData(wav.data(), wav.size())) << id << " " << size;
        }
    }
}

TEST(AudioFileReadSamples, CopiesFromTheFramePosition)
{
    std::vector<int16_t> samples(40);
    for (int i = 0; i < 40; ++i)
        samples[i] = static_cast<int16_t>(i * 100);
    // 40 samples of i × 100 across two channels make 20 frames.
    Bytes wav = pcmWav(2, 8000, 16, le16Samples(samples));
    auto file = VQ::readWavData(wav.data(), wav.size());
    ASSERT_TRUE(file);

    struct Case {
        uint64_t position;
        uint64_t count;
        uint64_t copied;
        int16_t first;
    };
    // Position is a frame and count is in samples: frame 10 starts at sample 20, so 2000; frame 19
    // leaves only 2 samples (3800, 3900); frame 20 is the end; the huge positions would exceed the
    // range if doubled into a sample index.
    const Case cases[] = {
        {10, 4, 4, 2000}, {0, 40, 40, 0}, {19, 10, 2, 3800}, {20, 4, 0, 0}, {21, 4, 0, 0}, {UINT64_MAX / 2, 4, 0, 0},
        {UINT64_MAX, 4, 0, 0},
    };
    for (const Case& c : cases) {
        // Filled with -1 so any write past the copied samples shows.
        std::vector<int16_t> out(64, -1);
        EXPECT_EQ(file->readSamples(c.position, out.data(), c.count), c.copied) << c.position;
        if (c.copied > 0) {
            EXPECT_EQ(out[0], c.first) << c.position;
        }
        EXPECT_EQ(out[c.copied], -1) << "wrote past the copied samples at " << c.position;
    }

    // getSample(frame, channel) reads sample frame × 2 + channel: frame 10, channel 1 is sample
    // 21, 2100; a frame or channel out of range gives 0.
    EXPECT_EQ(file->getSample(10, 0), 2000);
    EXPECT_EQ(file->getSample(10, 1), 2100);
    EXPECT_EQ(file->getSample(19, 1), 3900);
    EXPECT_EQ(file->getSample(20, 0), 0);
    EXPECT_EQ(file->getSample(0, 2), 0);
    EXPECT_EQ(file->getSample(0, -1), 0);
    EXPECT_EQ(file->getSample(UINT64_MAX, 0), 0);
}

TEST(LoadAudioFile, ChoosesTheReaderByExtensionAndLooksInPreferencesFirst)
{
    ScratchFolder folder("wav-load");
    // Every file but broken.wav is a valid one-sample WAV, so only the name, the extension or the
    // folder decides.
    writeFile(folder / "assets/sounds/a.wav", pcmWav(1, 8000, 16, le16Samples({5})));
    writeFile(folder / "assets/sounds/b.WAV", pcmWav(1, 8000, 16, le16Samples({5})));
    writeFile(folder / "assets/sounds/c.ogg", pcmWav(1, 8000, 16, le16Samples({5})));
    writeFile(folder / "assets/sounds/over.wav", pcmWav(1, 8000, 16, le16Samples({5})));
    writeFile(folder / "prefs/sounds/over.wav", pcmWav(1, 8000, 16, le16Samples({6})));
    writeFile(folder / "assets/sounds/broken.wav", Bytes{'R', 'I', 'F', 'F'});
    // The preferences folder is searched first, so over.wav gives 6 from it rather than 5 from the
    // assets.
    AssetsFolderOverride assets(folder / "assets", folder / "prefs");

    struct Case {
        const char* path;
        int16_t sample; // 0: no file
    };
    // ".WAV" and ".ogg" find no reader, an empty path and a folder name load nothing, and
    // broken.wav holds only "RIFF".
    const Case cases[] = {
        {"sounds/a.wav", 5}, {"sounds/b.WAV", 0}, {"sounds/c.ogg", 0}, {"sounds/missing.wav", 0},
        {"sounds/over.wav", 6}, {"sounds/broken.wav", 0}, {"", 0}, {"sounds", 0},
    };
    for (const Case& c : cases) {
        auto file = VQ::loadAudioFile(c.path);
        EXPECT_EQ(static_cast<bool>(file), c.sample != 0) << c.path;
        if (file && c.sample != 0) {
            EXPECT_EQ(file->getSamples()[0], c.sample) << c.path;
        }
    }
}

// The log observer lambda captures nothing, so it collects lines into this namespace-scope vector.
std::vector<std::string> problemLines;

// A sound that cannot be played falls back to silence; the log says once
// which file and what is wrong, though the game loads a sound at every play.
TEST(LoadAudioFile, WhatCannotBePlayedIsLoggedOnceByName)
{
    ScratchFolder folder("wav-problems");
    writeFile(folder / "assets/sounds/cut.wav", Bytes{'R', 'I', 'F', 'F'});
    writeFile(folder / "assets/sounds/text.wav", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'});
    writeFile(folder / "assets/sounds/silent.wav", riff({chunk("fmt ", formatBody(1, 1, 8000, 16))}));
    writeFile(folder / "assets/sounds/float.wav", riff({chunk("fmt ", formatBody(3, 1, 8000, 32)), chunk("data", Bytes(8, 0))}));
    writeFile(folder / "assets/sounds/tune.ogg", pcmWav(1, 8000, 16, le16Samples({5})));
    AssetsFolderOverride assets(folder / "assets", folder / "prefs");

    std::vector<std::string>& lines = problemLines;
    VQ::setLogObserver([](int level, const char* line) {
        if (level == VQ::LogProblem)
            problemLines.emplace_back(line);
    });
    const struct {
        const char* path;
        const char* logged;
    } cases[] = {
        {"sounds/gone.wav", "AudioFile: sounds/gone.wav cannot be played: the file is missing."},
        {"sounds/cut.wav", "AudioFile: sounds/cut.wav cannot be played: it is not a RIFF/WAVE file."},
        {"sounds/text.wav", "AudioFile: sounds/text.wav cannot be played: it is not a RIFF/WAVE file."},
        {"sounds/silent.wav", "AudioFile: sounds/silent.wav cannot be played: it has no \"data\" chunk."},
        {"sounds/float.wav", "AudioFile: sounds/float.wav cannot be played: its samples are not plain PCM."},
        {"sounds/tune.ogg",
            "AudioFile: sounds/tune.ogg cannot be played: no reader for files of the extension \"ogg\"."},
    };
    for (const auto& c : cases) {
        lines.clear();
        // Three loads of the same path must log only one line between them.
        for (int play = 0; play < 3; ++play)
            EXPECT_FALSE(VQ::loadAudioFile(c.path)) << c.path;
        ASSERT_EQ(lines.size(), 1u) << c.path;
        EXPECT_EQ(lines[0], c.logged);
    }
    // Removing the observer keeps later tests from writing into `problemLines`.
    VQ::setLogObserver(nullptr);
}

TEST(ReadWavFileDeathTest, AnUnopenedReaderIsFatal)
{
    // Runs in a child process: reading through a reader that did not open must exit with code 1
    // and print exactly this line.
    EXPECT_EXIT(
        {
            VQ::FSReader reader("/nonexistent/folder/file.wav", true);
            VQ::readWavFile(reader);
        },
        testing::ExitedWithCode(1), "^WavFile: attempting to read from an unopened file.\n$");
}

// A reader that fails in the middle of the file, as a broken disk would.
class ThrowingReader : public VQ::FileReader {
public:
    explicit ThrowingReader(Bytes bytes) : bytes_(std::move(bytes)) {}
    std::int32_t read(void* buffer, std::uint64_t count) override
    {
        // Any read starting at byte 20 or later throws, so the failure hits after the RIFF header,
        // in the middle of the header chunks.
        if (position >= 20)
            throw std::runtime_error("disk on fire");
        // Copies what is left up to `count` and advances the position.
        std::uint64_t n = std::min<std::uint64_t>(count, bytes_.size() - position);
        std::memcpy(buffer, bytes_.data() + position, n);
        position += n;
        return static_cast<std::int32_t>(n);
    }
    void seek(std::uint64_t p) override { position = p; }
    bool isOpen() const override { return true; }
    std::uint64_t getSize() override { return bytes_.size(); }

private:
    Bytes bytes_;
};

// A separate vector from `problemLines`, so each test checks only its own lines.
std::vector<std::string> loggedLines;

TEST(ReadWavFile, AReaderExceptionIsLoggedAndGivesNoFile)
{
    VQ::setLogObserver([](int level, const char* line) {
        if (level == VQ::LogProblem)
            loggedLines.emplace_back(line);
    });
    ThrowingReader reader(pcmWav(1, 8000, 16, le16Samples({1, 2, 3})));
    EXPECT_FALSE(VQ::readWavFile(reader));
    VQ::setLogObserver(nullptr);
    ASSERT_EQ(loggedLines.size(), 1u);
    // The line is a fixed prefix followed by the exception's message.
    EXPECT_EQ(loggedLines[0], "Exception reading wav: disk on fire");
}

} // namespace
