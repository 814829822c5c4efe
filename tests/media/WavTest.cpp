// Reading sounds at the fixed 44-byte header: what the fields give, and every damaged file
// ending in the error dialog and exit code -1 rather than a read past the pack entry.
#include <gtest/gtest.h>

#include "engine/media/Mixer.h"
#include "engine/media/ReadStream.h"
#include "engine/media/Sound.h"
#include "engine/media/WavHeader.h"
#include "tests/media/SoundTestFixture.h"

namespace {

using mediatest::makeWav;
using mediatest::MediaTest;
using mediatest::WavFormat;

// The expected values fit (blockAlign / channels) * 8, with the integer division done first. Two
// channels with an align of 3 gives 1 * 8 = 8, and zero channels gives 0 rather than a division by
// zero.
TEST(WavHeader, BitsPerSampleComeFromBlockAlignAndChannels) {
    struct Case {
        uint16_t channels;
        uint16_t blockAlign;
        uint16_t claimedBits;
        int32_t bits;
    };
    const Case cases[] = {
        {1, 1, 8, 8},  {2, 4, 16, 16}, {1, 2, 16, 16},
        {2, 2, 8, 8},  {1, 2, 24, 16},  // the header's own field is ignored
        {2, 3, 8, 8},                   // integer division
        {0, 4, 16, 0},
    };
    for (const Case& c : cases) {
        WavFormat f;
        f.channels = c.channels;
        f.blockAlign = c.blockAlign;
        f.bits = c.claimedBits;
        ReadStream stream("x.wav", makeWav(f, {}));
        WavHeader h;
        ASSERT_TRUE(h.read(stream));
        EXPECT_EQ(h.bitsPerSample(), c.bits) << c.channels << " channels, align " << c.blockAlign;
        // read consumes exactly the 44 header bytes, whatever the fields hold.
        EXPECT_EQ(stream.position(), 44u);
    }
}

TEST(WavHeader, FieldsAreTakenFromTheirOffsetsWithoutLookingAtTags) {
    WavFormat f;
    f.channels = 2;
    f.rate = 11025;
    f.blockAlign = 4;
    auto bytes = makeWav(f, std::vector<uint8_t>(8, 1));
    // Overwrites the RIFF, size, WAVE and fmt tags; parse still reads every field from its fixed
    // offset.
    std::fill(bytes.begin(), bytes.begin() + 16, 'X');  // RIFF, size, WAVE, fmt all garbage
    WavHeader h;
    h.parse(bytes.data());
    EXPECT_EQ(h.formatTag, 1);
    EXPECT_EQ(h.channels, 2);
    EXPECT_EQ(h.samplesPerSec, 11025);
    // 11025 Hz times a block align of 4 is 44100.
    EXPECT_EQ(h.avgBytesPerSec, 44100);
    EXPECT_EQ(h.dataSize, 8);
    // check passes when the declared 8 data bytes fit in the byte count given, and fails at 7.
    EXPECT_TRUE(h.check(8).ok);
    EXPECT_FALSE(h.check(7).ok);
}

using Wav = MediaTest;

TEST_F(Wav, ZeroByteDataChunkIsAValidSilentSound) {
    usePack({{"sfx/empty.wav", makeWav(WavFormat{}, {})}});
    startSound();
    Sound sound(dx, "sfx/empty.wav");
    EXPECT_TRUE(log.has("Loading sound file [sfx/empty.wav], 0 bytes ."));
    ASSERT_NE(sound.buffer, nullptr);
    sound.play(true);
    // With no samples, play(true) leaves nothing playing, even when looping, and the output is
    // silence.
    EXPECT_FALSE(mixer()->isPlaying(sound.buffer));
    for (int16_t s : audio->render(64)) {
        ASSERT_EQ(s, 0);
    }
}

TEST_F(Wav, OnlyTheDeclaredDataIsPlayed) {
    // Bytes after the data chunk (another chunk, padding) are not samples.
    auto bytes = makeWav(WavFormat{}, mediatest::pcm16({500, 600}));
    auto tail = mediatest::pcm16({9999, 9999});
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    usePack({{"sfx/a.wav", bytes}});
    startSound();
    Sound sound(dx, "sfx/a.wav");
    sound.play(false);
    auto left = MediaTest::channel(audio->render(4), 0);
    // Two samples are followed by silence; the 9999 samples after the data chunk are never read.
    EXPECT_EQ(left, (std::vector<int16_t>{500, 600, 0, 0}));
}

// One damaged file: a name for the trace, its bytes, and a fragment of the expected error text,
// used as a regex.
struct Damaged {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
};

std::vector<Damaged> damagedWavs() {
    // A default format with one field changed, always followed by 16 bytes of zero data.
    auto with = [](auto change) {
        WavFormat f;
        change(f);
        return makeWav(f, std::vector<uint8_t>(16, 0));
    };
    const std::vector<uint8_t> data(16, 0);
    // The third makeWav argument replaces the declared data size; 17 exceeds the 16 bytes present
    // by one.
    return {
        {"negative data size", makeWav(WavFormat{}, data, -4), "Negative sound data size -4"},
        {"data size past the entry", makeWav(WavFormat{}, data, 17),
         "Sound data size 17 runs past the end of the file"},
        {"huge data size", makeWav(WavFormat{}, data, 0x7FFFFFFF), "runs past the end"},
        {"zero channels", with([](WavFormat& f) { f.channels = 0; }), "no channels"},
        {"zero block align", with([](WavFormat& f) { f.blockAlign = 0; }), "block align of 0"},
        {"float samples", with([](WavFormat& f) { f.tag = 3; }), "Unsupported sound format 3"},
        {"24-bit samples", with([](WavFormat& f) { f.blockAlign = 3; }), "24 bits per sample"},
        {"three channels", with([](WavFormat& f) {
             // An align of 6 over 3 channels is 16 bits per sample, so only the channel count is
             // at fault.
             f.channels = 3;
             f.blockAlign = 6;
         }),
         "3 channels"},
        {"block align not a whole number of samples", with([](WavFormat& f) {
             // 5 bytes cannot be split evenly over 2 channels.
             f.channels = 2;
             f.blockAlign = 5;
         }),
         "block align 5 does not fit 2 channels"},
        {"rate zero", with([](WavFormat& f) { f.rate = 0; }), "sample rate 0 Hz"},
        {"shorter than the header", std::vector<uint8_t>(30, 1),
         "sfx/bad.wav is shorter than its 44-byte header"},
    };
}

TEST_F(Wav, DamagedFilesEndInTheErrorDialog) {
    for (const Damaged& d : damagedWavs()) {
        SCOPED_TRACE(d.what);
        // Each case runs in its own child process, so loading the pack and starting sound happen
        // there. 255 is the exit code -1 in 8 bits, and the regex requires the Sound::Sound()
        // error output to carry the case's text.
        EXPECT_EXIT(
            {
                usePack({{"sfx/bad.wav", d.bytes}});
                startSound();
                Sound sound(dx, "sfx/bad.wav");
            },
            ::testing::ExitedWithCode(255), std::string("Sound::Sound\\(\\).*") + d.message);
    }
}

}  // namespace
