// The animation player on the headless platform: playing encoded files back exactly, the
// command stream's rules, its timing on the virtual clock, Escape, its sounds, and every
// damaged file ending in the error dialog before anything is written out of bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/graphics/Surface.h"
#include "engine/media/Animator.h"
#include "engine/media/KorInput.h"
#include "engine/media/UanEncoder.h"
#include "engine/media/UanFormat.h"
#include "platform/KeyCodes.h"
#include "tests/media/SoundTestFixture.h"

namespace {

using mediatest::MediaTest;
using testfiles::putLe16;
using testfiles::putLe32;

// A ".uan" file written by hand, for the cases the encoder never produces.
struct RawUan {
    // The file as built so far: three header words, then commands, each 32-bit value written low
    // byte first.
    std::vector<uint8_t> bytes;

    // The header in file order: width, height, then the frame period in milliseconds.
    RawUan(int32_t width, int32_t height, int32_t period) {
        putLe32(bytes, static_cast<uint32_t>(width));
        putLe32(bytes, static_cast<uint32_t>(height));
        putLe32(bytes, static_cast<uint32_t>(period));
    }
    // Appends one 32-bit word; every builder returns *this so commands can be chained.
    RawUan& code(int32_t c) {
        putLe32(bytes, static_cast<uint32_t>(c));
        return *this;
    }
    // A frame command with these words; `size` overrides the byte count written before them.
    RawUan& frame(const std::vector<uint16_t>& words, std::optional<int32_t> size = std::nullopt) {
        // The byte count defaults to two per word; an override lets a test declare a size that
        // does not match the words that follow.
        code(uan::kCodeFrame);
        putLe32(bytes,
                static_cast<uint32_t>(size.value_or(static_cast<int32_t>(2 * words.size()))));
        for (uint16_t w : words) {
            putLe16(bytes, w);
        }
        return *this;
    }
    // A pause is the pause code followed by its length in milliseconds.
    RawUan& pause(int32_t ms) { return code(uan::kCodePause).code(ms); }
    // The name goes into a zero-filled field of kSoundNameBytes, so a shorter name is followed by
    // zeros.
    RawUan& loadSound(const std::string& name) {
        code(uan::kCodeLoadSound);
        std::vector<uint8_t> field(uan::kSoundNameBytes, 0);
        std::copy(name.begin(), name.end(), field.begin());
        bytes.insert(bytes.end(), field.begin(), field.end());
        return *this;
    }
    // The index and the flag word each take a full 32-bit word after the code.
    RawUan& play(int32_t index, uint32_t flags) {
        return code(uan::kCodePlaySound).code(index).code(static_cast<int32_t>(flags));
    }
    RawUan& stop(int32_t index) { return code(uan::kCodeStopSound).code(index); }
    RawUan& end() { return code(uan::kCodeEnd); }
};

// Frame k of a test animation: a gradient that shifts with k and a block that moves.
std::vector<uint16_t> testFrame(int width, int height, int k) {
    // Pixels are 15-bit 555 values: (x / 4 + k) & 31 in bits 10 to 14, (y / 2) & 31 in bits 5 to 9
    // and 3 in the low bits, so every frame differs from the last. A 10 x 10 block at x 8k to 8k +
    // 9, y 5 to 14 gets 0x7FFF - k; frame 0 at (0, 0) is 0x0003.
    std::vector<uint16_t> p(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint16_t v = static_cast<uint16_t>(((x / 4 + k) & 31) << 10 | ((y / 2) & 31) << 5 | 3);
            if (x >= 8 * k && x < 8 * k + 10 && y >= 5 && y < 15) {
                v = static_cast<uint16_t>(0x7FFF - k);
            }
            p[static_cast<size_t>(y) * width + x] = v;
        }
    }
    return p;
}

class AnimatorTest : public MediaTest {
protected:
    explicit AnimatorTest(TestPlatform::Mode mode = TestPlatform::Mode::Windowed)
        : MediaTest(mode) {}

    void SetUp() override {
        MediaTest::SetUp();
        // The sound system is started for every test, so the sound commands have a mixer to play
        // on.
        startSound();
    }

    uint16_t back(int x, int y) const {
        return dx->backBuffer->pixels[static_cast<size_t>(y) * dx->backBuffer->width + x];
    }

    // Every pixel of the back buffer that is not `except` still holds `fill`.
    int changedPixelsBesides(uint16_t fill, const std::vector<std::pair<int, int>>& except) {
        // Counts instead of asserting, so a test can require exactly 0 and show how many pixels
        // went astray; each pixel is compared against the whole except list.
        int changed = 0;
        for (int y = 0; y < dx->backBuffer->height; ++y) {
            for (int x = 0; x < dx->backBuffer->width; ++x) {
                bool listed = false;
                for (auto [ex, ey] : except) {
                    listed = listed || (ex == x && ey == y);
                }
                if (!listed && back(x, y) != fill) {
                    ++changed;
                }
            }
        }
        return changed;
    }
};

class AnimatorPlayback : public AnimatorTest,
                         public ::testing::WithParamInterface<TestPlatform::Mode> {
protected:
    AnimatorPlayback() : AnimatorTest(GetParam()) {}
};

// Runs in both display modes through the parameter: each decoded page must equal the encoder's
// input, converted to 565, inside the box at (ox, oy), with every pixel outside it untouched.
TEST_P(AnimatorPlayback, EncodedFramesComeBackExactlyAtTheirPeriod) {
    const int w = 64, h = 40, ox = 100, oy = 50, frames = 4;
    UanEncoder enc(w, h, 100);
    for (int k = 0; k < frames; ++k) {
        enc.addFrame(testFrame(w, h, k));
    }
    usePack({{"gfx/a.uan", enc.bytes()}});
    const uint16_t outside = 0x1234;
    dx->backBuffer->fill(nullptr, outside);
    // keepAllPages keeps a copy of every presented page, not only the last one.
    tp.display().keepAllPages = true;
    const int64_t start = tp.clock().elapsedMs();

    dx->playAnimation("gfx/a.uan", ox, oy);

    // One page per frame, and one more for the end command's pass.
    const auto& pages = tp.display().allPages;
    // The virtual clock advances one 100 ms period per page, 500 ms for four frames and the end
    // pass.
    ASSERT_EQ(pages.size(), static_cast<size_t>(frames + 1));
    EXPECT_EQ(tp.clock().elapsedMs() - start, 100 * (frames + 1));
    for (int k = 0; k <= frames; ++k) {
        // The end command's page repeats the last frame, hence min(k, frames - 1).
        const auto expected = testFrame(w, h, std::min(k, frames - 1));
        const auto& page = pages[static_cast<size_t>(k)];
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const bool inside = x >= ox && x < ox + w && y >= oy && y < oy + h;
                const uint16_t want =
                    inside ? uan::to565(expected[static_cast<size_t>(y - oy) * w + (x - ox)])
                           : outside;
                ASSERT_EQ(page[static_cast<size_t>(y) * 640 + x], want)
                    << "page " << k << " at " << x << ", " << y;
            }
        }
    }
}

TEST_P(AnimatorPlayback, FileThatEndsAtOncePresentsOneUnchangedFrame) {
    usePack({{"gfx/a.uan", RawUan(8, 8, 0).end().bytes}});
    dx->backBuffer->fill(nullptr, 0x4321);
    // The file's period is 0, so the wait comes from the display device's frame timer, 38 ms here.
    dx->frameTimer.period = 38;
    dx->playAnimation("gfx/a.uan", 0, 0);
    EXPECT_EQ(tp.display().pagesShown, 1);
    EXPECT_EQ(tp.display().lastPage[1000], 0x4321);
    // Period 0 in the file: the display device's own period.
    EXPECT_EQ(tp.clock().sleeps, std::vector<int32_t>{38});
}

// A frame whose target cannot be locked is used up, not kept: the first frame, which would paint
// (0, 0), is never drawn, and the second frame's pixel lands at (1, 0) after a skip of one.
TEST_F(AnimatorTest, FrameIsDroppedWhenTheTargetCannotBeLocked) {
    usePack({{"gfx/a.uan", RawUan(4, 4, 0)
                               .frame({0, 1, 0x1F, uan::kEndOfFrame})
                               .frame({1, 1, 0x1F, uan::kEndOfFrame})
                               .end()
                               .bytes}});
    dx->backBuffer->fill(nullptr, 0);
    Surface blank(dx);  // a size but no pixels: every lock fails
    blank.width = 4;
    blank.height = 4;
    Animator animator(dx, "gfx/a.uan", 0);
    animator.target = &blank;
    animator.process();
    animator.target = dx->backBuffer.get();
    animator.process();
    EXPECT_EQ(back(0, 0), 0);
    EXPECT_EQ(back(1, 0), 0x1F);
    animator.process();
    EXPECT_TRUE(animator.finished);
}

INSTANTIATE_TEST_SUITE_P(BothModes, AnimatorPlayback,
                         ::testing::Values(TestPlatform::Mode::Windowed,
                                           TestPlatform::Mode::FullScreen));

TEST_F(AnimatorTest, EscapeHeldEndsPlayback) {
    UanEncoder enc(4, 4, 100);
    for (int k = 0; k < 10; ++k) {
        enc.addFrame(testFrame(4, 4, k));
    }
    usePack({{"gfx/a.uan", enc.bytes()}});
    dx->startInput(KorInput::kKeyboard);
    // Escape goes down at 250 ms: frames at 0, 100 and 200 ms are shown, and the check before the
    // one at 300 ms sees the key held.
    tp.keyboard().scheduleKey(tp.clock().elapsedMs() + 250, DIK_ESCAPE, true);
    dx->playAnimation("gfx/a.uan", 0, 0);
    // Frames at 0, 100 and 200 ms; the check before the fourth sees Escape held.
    EXPECT_EQ(tp.display().pagesShown, 3);

    tp.display().pagesShown = 0;
    // Escape is still held, so the check comes before the first frame and nothing is shown.
    dx->playAnimation("gfx/a.uan", 0, 0);  // still held: no frame at all
    EXPECT_EQ(tp.display().pagesShown, 0);
}

// Pauses wait only in whole 100 ms steps, rounding down: 250 waits 200 and 50 waits nothing. Each
// process() call plays up to one frame; the third reaches the end, releases the stream and sets
// finished.
TEST_F(AnimatorTest, PauseWaitsInWhole100MsSteps) {
    RawUan file(4, 4, 0);
    file.pause(250).frame({uan::kEndOfFrame}).pause(50).frame({uan::kEndOfFrame}).end();
    usePack({{"gfx/a.uan", file.bytes}});
    Animator animator(dx, "gfx/a.uan", 0);
    int64_t before = tp.clock().elapsedMs();
    animator.process();
    EXPECT_EQ(tp.clock().elapsedMs() - before, 200);
    before = tp.clock().elapsedMs();
    animator.process();
    EXPECT_EQ(tp.clock().elapsedMs() - before, 0);
    animator.process();
    EXPECT_TRUE(animator.finished);
    EXPECT_EQ(animator.stream, nullptr);
    animator.process();  // finished: nothing more
}

TEST_F(AnimatorTest, UnknownAndNegativeCodesAreSkippedWithoutPayload) {
    RawUan file(4, 4, 0);
    // Codes 6, -1, 99 and INT32_MIN are not commands: each is passed over without reading any
    // payload, so the very next word is taken as the frame command.
    file.code(6).code(-1).code(99).code(INT32_MIN).frame({0, 1, 0x001F, uan::kEndOfFrame}).end();
    usePack({{"gfx/a.uan", file.bytes}});
    dx->backBuffer->fill(nullptr, 0);
    Animator animator(dx, "gfx/a.uan", 0);
    animator.process();
    EXPECT_EQ(back(0, 0), 0x001F);
    EXPECT_FALSE(animator.finished);
    animator.process();
    EXPECT_TRUE(animator.finished);
}

// The frame is skip 0 and a count of five pixels. Red and green are shifted up one bit and the new
// low green bit stays 0: 0x7FFF gives 0xFFDF, 0x03E0 gives 0x07C0, and 0x0421 (1, 1, 1) gives
// 0x0841.
TEST_F(AnimatorTest, PixelsAreConvertedFrom555To565) {
    ASSERT_EQ(dx->pixelFormat, 565);
    const std::vector<uint16_t> in = {0x7FFF, 0x001F, 0x7C00, 0x03E0, 0x0421};
    const std::vector<uint16_t> out = {0xFFDF, 0x001F, 0xF800, 0x07C0, 0x0841};
    std::vector<uint16_t> words = {0, static_cast<uint16_t>(in.size())};
    words.insert(words.end(), in.begin(), in.end());
    words.push_back(uan::kEndOfFrame);
    usePack({{"gfx/a.uan", RawUan(8, 1, 0).frame(words).end().bytes}});
    Animator animator(dx, "gfx/a.uan", 0);
    animator.process();
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(back(static_cast<int>(i), 0), out[i]) << i;
    }
}

// Starting at (5, 7): skip 2 and one pixel at (7, 7). 0xFFFF moves down one line and back to
// column 5, then skip 0 paints (5, 8) and (6, 8). 0xFFFE moves two lines, to y 10, and skip 1
// paints (6, 10). A line word L moves 0x10000 - L lines.
TEST_F(AnimatorTest, LineMovesGoDownAndBackToTheLeftColumn) {
    RawUan file(8, 8, 0);
    file.frame({2, 1, 0x1111, 0xFFFF, 0, 2, 0x2222, 0x3333, 0xFFFE, 1, 1, 0x4444, uan::kEndOfFrame})
        .end();
    usePack({{"gfx/a.uan", file.bytes}});
    dx->backBuffer->fill(nullptr, 0);
    Animator animator(dx, "gfx/a.uan", 0);
    animator.x = 5;
    animator.y = 7;
    animator.process();
    EXPECT_EQ(back(7, 7), uan::to565(0x1111));
    EXPECT_EQ(back(5, 8), uan::to565(0x2222));
    EXPECT_EQ(back(6, 8), uan::to565(0x3333));
    EXPECT_EQ(back(6, 10), uan::to565(0x4444));
    EXPECT_EQ(changedPixelsBesides(0, {{7, 7}, {5, 8}, {6, 8}, {6, 10}}), 0);
}

// 0x8001 moves 0x10000 - 0x8001 = 32767 lines, so the second pixel, after a skip of 1, lands at
// (1, 32767), index 32767 * 2 + 1 of the 2-wide surface, which has 32770 rows.
TEST_F(AnimatorTest, WordJustAboveTheEndWordMoves32767Lines) {
    Surface tall(dx);
    tall.width = 2;
    tall.height = 32770;
    tall.pixels.assign(static_cast<size_t>(tall.width) * tall.height, 0);
    usePack(
        {{"gfx/a.uan", RawUan(2, 2, 0).frame({0, 1, 0x1, 0x8001, 1, 1, 0x2, 0x8000}).end().bytes}});
    Animator animator(dx, "gfx/a.uan", 0);
    animator.target = &tall;
    animator.process();
    EXPECT_EQ(tall.pixels[0], 0x1);
    EXPECT_EQ(tall.pixels[32767 * 2 + 1], 0x2);
}

// 0xFFFF - 479 moves 480 lines, to the first row below the page, where the count 0 run writes
// nothing. Three pages are shown: two frames and the end pass.
TEST_F(AnimatorTest, MovesBelowTheScreenWriteNothingAndPlay) {
    // On the real 640 x 480 back buffer: a pixel, then the word just above the end word moves
    // 32767 lines down, far below the screen; a run of no pixels there writes nothing either.
    const uint16_t E = uan::kEndOfFrame;
    usePack({{"gfx/a.uan", RawUan(640, 480, 0)
                               .frame({0, 1, 0x001F, 0x8001, E})
                               .frame({5, 1, 0x03E0, 0xFFFF - 479, 7, 0, E})
                               .end()
                               .bytes}});
    dx->backBuffer->fill(nullptr, 0);
    ASSERT_EQ(dx->backBuffer->width, 640);
    ASSERT_EQ(dx->backBuffer->height, 480);
    dx->playAnimation("gfx/a.uan", 0, 0);
    EXPECT_EQ(tp.display().pagesShown, 3);
    EXPECT_EQ(back(0, 0), uan::to565(0x001F));
    EXPECT_EQ(back(5, 0), uan::to565(0x03E0));
    EXPECT_EQ(changedPixelsBesides(0, {{0, 0}, {5, 0}}), 0);
}

// 900 steps of 100 ms, each reading the keyboard; the 200 ms margin allows for the frame after the
// pause. 0xFFDF is 0x7FFF converted to 565.
TEST_F(AnimatorTest, PauseLongerThanAMinutePlaysAsWrittenAndEscapeCutsIt) {
    // A pause of 90 s, then a frame: played whole, in 900 steps that each look at Escape.
    usePack({{"gfx/a.uan",
              RawUan(4, 4, 0).pause(90000).frame({0, 1, 0x7FFF, uan::kEndOfFrame}).end().bytes}});
    dx->startInput(KorInput::kKeyboard);
    const int64_t before = tp.clock().elapsedMs();
    const int readsBefore = tp.keyboard().reads;
    dx->playAnimation("gfx/a.uan", 0, 0);
    EXPECT_GE(tp.clock().elapsedMs() - before, 90000);
    EXPECT_LT(tp.clock().elapsedMs() - before, 90000 + 200);
    EXPECT_GE(tp.keyboard().reads - readsBefore, 900);
    EXPECT_EQ(back(0, 0), 0xFFDF);

    // The saved fuzz input that pauses for over nine days: Escape pressed 5 s in cuts the
    // pause, and the file plays on to its end.
    const std::string saved = testpaths::sourceDir() + "/fuzz/regressions/uan/uan-long-pause.uan";
    const std::vector<uint8_t> bytes = testpaths::readFixture(saved);
    usePack({{"gfx/b.uan", bytes}});
    const int64_t start = tp.clock().elapsedMs();
    tp.keyboard().scheduleKey(start + 5000, DIK_ESCAPE, true);
    dx->playAnimation("gfx/b.uan", 0, 0);
    EXPECT_GE(tp.clock().elapsedMs() - start, 5000);
    EXPECT_LT(tp.clock().elapsedMs() - start, 5000 + 200);
}

// Flag 0xFFFFFF01 has a low byte of 1, which loops. Rendering 1000 frames, more than the
// 400-sample tone, leaves the voice still playing; leaving the scope destroys the animator, and
// with it every voice.
TEST_F(AnimatorTest, LoopingSoundPlaysThroughFramesAndStopsWithTheAnimator) {
    std::vector<int16_t> tone(400, 9000);
    RawUan file(4, 4, 50);
    file.loadSound("sfx/loop.wav").play(0, 0xFFFFFF01u);
    for (int k = 0; k < 3; ++k) {
        file.frame({uan::kEndOfFrame});
    }
    file.end();
    usePack({{"gfx/a.uan", file.bytes}, {"sfx/loop.wav", mediatest::monoWav(tone)}});
    {
        Animator animator(dx, "gfx/a.uan", 0);
        animator.process();
        ASSERT_EQ(animator.sounds.size(), 1u);
        MixerVoice* voice = animator.sounds[0]->buffer;
        audio->render(1000);  // longer than the sound: it loops
        animator.process();
        EXPECT_TRUE(mixer()->isPlaying(voice));
    }
    EXPECT_EQ(mixer()->voiceCount(), 0u);

    dx->playAnimation("gfx/a.uan", 0, 0);
    EXPECT_EQ(mixer()->voiceCount(), 0u);
    // A stopped voice fades out over kFadeFrames, so silence is checked only after that fade.
    audio->render(Mixer::kFadeFrames);  // the fade that stands in for a hard cut
    for (int16_t s : audio->render(256)) {
        ASSERT_EQ(s, 0);
    }
}

// 0x100 has a low byte of 0 and plays once: the 100-sample sound is over after 150 rendered
// frames. Flag 1 loops and is still playing after 150, and stop silences it.
TEST_F(AnimatorTest, SoundCommandsPlayOnceLoopAndStop) {
    RawUan file(4, 4, 0);
    // Only the flag word's first byte decides: 0x100 is "once".
    file.loadSound("sfx/a.wav").play(0, 0x100).frame({uan::kEndOfFrame});
    file.play(0, 1).frame({uan::kEndOfFrame});
    file.stop(0).frame({uan::kEndOfFrame}).end();
    usePack({{"gfx/a.uan", file.bytes},
             {"sfx/a.wav", mediatest::monoWav(std::vector<int16_t>(100, 5))}});
    Animator animator(dx, "gfx/a.uan", 0);
    animator.process();
    MixerVoice* voice = animator.sounds[0]->buffer;
    audio->render(150);
    EXPECT_FALSE(mixer()->isPlaying(voice));
    animator.process();
    audio->render(150);
    EXPECT_TRUE(mixer()->isPlaying(voice));
    animator.process();
    EXPECT_FALSE(mixer()->isPlaying(voice));
}

// A frame must be strictly smaller than the buffer: 7 words (14 bytes) fit in 16, while 8 words
// (16 bytes) end in the error dialog, which reports the size as its error code.
TEST_F(AnimatorTest, FrameMustBeSmallerThanTheBuffer) {
    // A buffer of 8 words holds 16 bytes; a frame may use at most 15 of them.
    const std::vector<uint16_t> fits = {0, 1, 0x7FFF, 0x8000, 0, 0, 0};
    usePack({{"gfx/a.uan", RawUan(4, 4, 0).frame(fits).end().bytes},
             {"gfx/b.uan", RawUan(4, 4, 0).frame({0, 1, 0x7FFF, 0x8000, 0, 0, 0, 0}).end().bytes}});
    Animator ok(dx, "gfx/a.uan", 8);
    EXPECT_EQ(ok.bufferSize, 16);
    ok.process();
    EXPECT_EQ(back(0, 0), 0xFFDF);
    EXPECT_EXIT(
        {
            Animator full(dx, "gfx/b.uan", 8);
            full.process();
        },
        ::testing::ExitedWithCode(255),
        "Animator::process\\(\\).*'Frame size bigger than buffer!', error code: 16 ");
}

// With no buffer size given it is 2 bytes times (width + 1) * (height + 1) plus 4 words per row: 2
// * (308321 + 1920) = 620482 for 640 x 480.
TEST_F(AnimatorTest, DefaultBufferFollowsTheHeader) {
    usePack({{"gfx/a.uan", RawUan(640, 480, 0).end().bytes}});
    Animator animator(dx, "gfx/a.uan", 0);
    EXPECT_EQ(animator.bufferSize, 2 * (641 * 481 + 4 * 480));
    EXPECT_EQ(animator.width, 640);
    EXPECT_EQ(animator.height, 480);
}

// 4096 x 4096 declares 2 * (4097 * 4097 + 4 * 4096) = 33603586 bytes, yet nothing is reserved
// until a frame is read, and then only its 5 words: skip 3 and pixels 1 and 2 at (3, 0) and (4,
// 0).
TEST_F(AnimatorTest, MemoryFollowsTheFramesReadNotTheDeclaredBuffer) {
    // A few bytes declaring the largest buffer allowed must not cost 64 MB up front.
    usePack(
        {{"gfx/a.uan", RawUan(4096, 4096, 0).frame({3, 2, 1, 2, uan::kEndOfFrame}).end().bytes}});
    Animator animator(dx, "gfx/a.uan", 0);
    EXPECT_GT(animator.bufferSize, 32'000'000);
    EXPECT_EQ(animator.frameBuffer.capacity(), 0u);
    animator.process();
    EXPECT_EQ(animator.frameBuffer.size(), 5u);
    EXPECT_EQ(back(3, 0), uan::to565(1));
    EXPECT_EQ(back(4, 0), uan::to565(2));
}

// message is a regex fragment matched after "Animator::" in the dialog text.
struct DamagedUan {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
};

// Each file is 8 x 8 and played at (0, 0) on the 640-wide back buffer. A skip of 636 plus 5 pixels
// reaches column 641, and a count of 9 with only two pixels runs past the end word. The odd size 7
// covers only the first byte of the end word, and the 6-byte header is shorter than the 12 header
// bytes.
std::vector<DamagedUan> damagedFiles() {
    const uint16_t E = uan::kEndOfFrame;
    auto one = [](const std::vector<uint16_t>& words) {
        return RawUan(8, 8, 0).frame(words).end().bytes;
    };
    std::vector<uint8_t> shortHeader = {1, 0, 0, 0, 1, 0};
    return {
        {"run past the right edge", one({636, 5, 1, 2, 3, 4, 5, E}), "draws outside the screen"},
        {"skip past the right edge", one({700, 1, 7, E}), "draws outside the screen"},
        {"frame without its end word", one({0, 2, 1, 2}), "has no end mark"},
        {"count beyond the frame data", one({0, 9, 1, 2, E}), "has no end mark"},
        {"skip word as the last word", one({3}), "has no end mark"},
        {"empty frame", one({}), "has no end mark"},
        {"odd size leaves the end word half outside",
         RawUan(8, 8, 0).frame({0, 1, 5, E}, 7).end().bytes, "has no end mark"},
        {"play of a sound never loaded", RawUan(8, 8, 0).play(0, 1).end().bytes,
         "plays sound 0 but loaded only 0"},
        {"stop of a negative sound index", RawUan(8, 8, 0).stop(-3).end().bytes, "plays sound -3"},
        {"no end command", RawUan(8, 8, 0).frame({E}).bytes, "ends without its end command"},
        {"cut inside a command", RawUan(8, 8, 0).code(uan::kCodePause).bytes,
         "ends without its end command"},
        {"frame size past the end of the file", RawUan(8, 8, 0).frame({E}, 40).bytes,
         "Frame of 40 bytes runs past the end"},
        {"negative frame size", RawUan(8, 8, 0).frame({E}, -2).end().bytes,
         "Negative frame size -2"},
        {"negative width", RawUan(-5, 8, 0).end().bytes, "Negative animation size -5 x 8"},
        {"huge size", RawUan(100000, 100000, 0).end().bytes, "frame buffer of .* too large"},
        {"short header", shortHeader, "too short for its header"},
    };
}

// usePack sits inside the statement, so every damaged file is packed and played in its own
// death-test child.
TEST_F(AnimatorTest, DamagedFilesAreRejectedBeforeAnythingIsWritten) {
    for (const DamagedUan& d : damagedFiles()) {
        SCOPED_TRACE(d.what);
        EXPECT_EXIT(
            {
                usePack({{"gfx/bad.uan", d.bytes}});
                dx->playAnimation("gfx/bad.uan", 0, 0);
            },
            ::testing::ExitedWithCode(255), std::string("Animator::.*") + d.message);
    }
}

// Drawing at x -1, the first run starts one column left of the surface and must be refused like a
// run past the right edge.
TEST_F(AnimatorTest, RunStartingLeftOfTheSurfaceIsRejected) {
    usePack({{"gfx/a.uan", RawUan(8, 8, 0).frame({0, 2, 1, 1, uan::kEndOfFrame}).end().bytes}});
    EXPECT_EXIT(dx->playAnimation("gfx/a.uan", -1, 0), ::testing::ExitedWithCode(255),
                "Animator::process\\(\\).*draws outside the screen");
}

}  // namespace
