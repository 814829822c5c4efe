// The display device on the headless platform: construction, the frame cycle and its
// pacing, presentation with its flip chain, restore after a lost surface, timing bars,
// the Escape-cut pause and destruction order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/KorDX.h"
#include "engine/core/LogTarget.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorFileManager.h"
#include "engine/media/KorInput.h"
#include "platform/KeyCodes.h"
#include "tests/support/TestPlatform.h"

namespace {

using Mode = TestPlatform::Mode;

// A root-list object that runs `work` in its update (typically: spend virtual time, draw).
class Worker final : public KorBase {
public:
    // Moves the callable into `work`. A null action leaves update() doing nothing but counting.
    Worker(KorDX* device, std::function<void()> action)
        : KorBase(device), work(std::move(action)) {}
    // Runs onDestroy from the destructor, so a test can record what the device had already done at
    // the moment it deleted a root-list object.
    ~Worker() override {
        if (onDestroy) {
            onDestroy();
        }
    }
    // Counts the call before running the work, so `updates` stays meaningful when `work` is null.
    // A count of 0 proves the device skipped the root list.
    void update() override {
        ++updates;
        if (work) {
            work();
        }
    }
    std::function<void()> work;
    std::function<void()> onDestroy;
    // Number of update() calls this object received.
    int updates = 0;
};

// Reads the last presented page row by row: the index is y * pageWidth + x. With a pageWidth of
// 640, (5, 5) maps to 3205.
uint16_t pixelAt(const platform::HeadlessDisplay& display, int x, int y) {
    return display.lastPage.at(static_cast<size_t>(y) * display.pageWidth + x);
}

}  // namespace

TEST(Device, WindowedTakesItsSizeFromTheClientArea) {
    TestPlatform tp;
    tp.display().setClientSize(500, 400);
    KorDX* dx = tp.device();
    EXPECT_EQ(dx->displayWidth, 500);
    EXPECT_EQ(dx->displayHeight, 400);
    // Depth stays 16 in a window as well as in full screen.
    EXPECT_EQ(dx->displayDepth, 16);
    EXPECT_TRUE(tp.display().modes.empty());  // no mode change in a window
    EXPECT_FALSE(tp.display().lastSpec.fullScreen);
    EXPECT_EQ(dx->backBuffer->width, 500);
    EXPECT_EQ(dx->frontSurface->height, 400);
    EXPECT_EQ(dx->viewport.right, 500);
    EXPECT_EQ(dx->viewport.bottom, 400);
}

TEST(Device, FullScreenSetsItsModeAndStartsInItsDefaults) {
    TestPlatform tp(Mode::FullScreen);
    tp.display().setClientSize(1920, 1080);  // the desktop does not matter in full screen
    KorDX* dx = tp.device();
    ASSERT_EQ(tp.display().modes.size(), 1U);
    EXPECT_EQ(tp.display().modes[0], (std::array<int, 3>{640, 480, 16}));
    EXPECT_TRUE(tp.display().lastSpec.fullScreen);
    EXPECT_EQ(tp.display().lastSpec.caption, "Corvana!");
    EXPECT_EQ(dx->viewport.left, 0);
    EXPECT_EQ(dx->viewport.top, 0);
    EXPECT_EQ(dx->viewport.right, 640);
    EXPECT_EQ(dx->viewport.bottom, 480);
    // 565 is the 16-bit layout that the colours in these tests use: red 0xF800, green 0x07E0, blue
    // 0x001F.
    EXPECT_EQ(dx->pixelFormat, 565);
    EXPECT_EQ(dx->owner, nullptr);
    EXPECT_TRUE(dx->clearEachFrame);
    EXPECT_TRUE(dx->soundEnabled);
    EXPECT_FALSE(dx->halted);
    EXPECT_EQ(dx->frameCount, 0);
    // A period of 0 leaves frames unpaced (see PeriodZeroNeverSleeps).
    EXPECT_EQ(dx->frameTimer.period, 0);
    EXPECT_EQ(dx->frontSurface->blitFlags, 0U);
    EXPECT_EQ(dx->backBuffer->blitFlags, 0U);
    ASSERT_NE(dx->fileManager.get(), nullptr);
    EXPECT_FALSE(dx->fileManager->packOpen);
    // Input and sound are created only on request; startInput() is what fills `input`.
    EXPECT_EQ(dx->input.get(), nullptr);
    EXPECT_EQ(dx->sound.get(), nullptr);
}

TEST(Device, LogGoesToTheTargetOnlyWhenOneIsAttached) {
    struct Lines final : LogTarget {
        void appendLine(const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> lines;
    } target;
    TestPlatform tp;
    KorDX* dx = tp.device();
    dx->log("before");  // no target: nothing happens
    dx->logTarget = &target;
    dx->log("one");
    dx->log("two");
    EXPECT_EQ(target.lines, (std::vector<std::string>{"one", "two"}));
}

TEST(Device, WaitStepsInHundredsAndEscapeCutsItShort) {
    TestPlatform tp;
    KorDX* dx = tp.device();
    dx->startInput(KorInput::kKeyboard);
    platform::HeadlessClock& clock = tp.clock();

    struct Case {
        int32_t ms;
        int64_t escapeAtMs;  // relative to the start; < 0: never
        int64_t paused;
    };
    // Traced: a 250 ms wait pauses 200, because it goes in 100 ms steps and drops the remainder.
    // 99 and 0 pause nothing. With Escape scheduled at 50 ms, a 1000 ms wait ends after its first
    // step, at 100.
    const Case cases[] = {{250, -1, 200}, {99, -1, 0}, {0, -1, 0}, {1000, 50, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        // Releasing all keys and polling first keeps an Escape left from the previous case from
        // ending this wait at once.
        tp.keyboard().releaseAll();
        dx->input->poll();
        const int64_t start = clock.elapsedMs();
        if (c.escapeAtMs >= 0) {
            // The key time is absolute virtual time, so it is offset from this case's start.
            tp.keyboard().scheduleKey(start + c.escapeAtMs, DIK_ESCAPE, true);
        }
        dx->wait(c.ms);
        EXPECT_EQ(clock.elapsedMs() - start, c.paused);
    }
    EXPECT_EQ(tp.display().presentCalls, 0);  // a pause shows nothing
}

TEST(Device, FramesArePaddedToThePeriodButALongFrameIsNot) {
    TestPlatform tp;
    KorDX* dx = tp.device();
    platform::HeadlessClock& clock = tp.clock();
    int64_t workMs = 10;
    dx->add(new Worker(dx, [&] { clock.advanceMs(workMs); }));
    dx->frameTimer.start(38);

    std::vector<int64_t> pacingPoints;
    for (int64_t work : {10, 10, 50, 5}) {
        workMs = work;
        // Cleared each round so the check sees only this frame's sleeps.
        clock.sleeps.clear();
        dx->update();
        pacingPoints.push_back(clock.elapsedMs());
        if (work < 38) {
            EXPECT_EQ(clock.sleeps, (std::vector<int32_t>{static_cast<int32_t>(38 - work)}));
        } else {
            EXPECT_TRUE(clock.sleeps.empty());  // a long frame is not made up for
        }
    }
    // Traced: 10 ms of work plus a 28 ms sleep ends at 38, then again at 76. The 50 ms frame ends
    // at 126 with no sleep, and the next period starts there. 5 ms of work plus a 33 ms sleep ends
    // at 164.
    EXPECT_EQ(pacingPoints, (std::vector<int64_t>{38, 76, 126, 164}));
}

TEST(Device, PeriodZeroNeverSleeps) {
    TestPlatform tp;
    KorDX* dx = tp.device();
    for (int i = 0; i < 3; ++i) {
        dx->update();
    }
    EXPECT_TRUE(tp.clock().sleeps.empty());
    // Without a period nothing advances the virtual clock, so it stays at 0.
    EXPECT_EQ(tp.clock().elapsedMs(), 0);
}

TEST(Device, FrameCountCountsUpdatesNotPresentations) {
    TestPlatform tp;
    KorDX* dx = tp.device();
    for (int i = 0; i < 4; ++i) {
        dx->update();
        dx->frame();
        dx->frame();
    }
    EXPECT_EQ(dx->frameCount, 4);
    // Each round is one update plus two frame() calls, and update presents too: 4 × 3 = 12 pages,
    // while frameCount counts only the 4 updates.
    EXPECT_EQ(tp.display().pagesShown, 12);
}

TEST(Device, UpdateClearsRunsPresentsAndPollsInThatOrder) {
    TestPlatform tp;
    KorDX* dx = tp.device();
    dx->startInput(KorInput::kKeyboard);
    // A non-zero fill lets the worker tell that the clear ran before it.
    dx->backBuffer->fill(nullptr, 0x1234);
    int readsBefore = tp.keyboard().reads;
    int presentsBefore = tp.display().presentCalls;
    auto* worker = new Worker(dx, nullptr);
    worker->work = [&] {
        // The back buffer was cleared before the run; nothing presented or polled yet.
        EXPECT_EQ(dx->backBuffer->pixels[0], 0);
        EXPECT_EQ(tp.display().presentCalls, presentsBefore);
        EXPECT_EQ(tp.keyboard().reads, readsBefore);
        dx->backBuffer->pixels[0] = 0xABCD;
    };
    dx->add(worker);
    dx->update();
    EXPECT_EQ(worker->updates, 1);
    EXPECT_EQ(pixelAt(tp.display(), 0, 0), 0xABCD);
    // Exactly one more keyboard read: polling happens once per update, after presenting.
    EXPECT_EQ(tp.keyboard().reads, readsBefore + 1);

    // Without clearing, the picture of the previous frame stays.
    dx->clearEachFrame = false;
    // With no work this update draws nothing, so any 0xABCD on screen can only be the previous
    // frame's.
    worker->work = nullptr;
    dx->update();
    EXPECT_EQ(pixelAt(tp.display(), 0, 0), 0xABCD);
}

TEST(Device, BackgroundImageIsCopiedWithoutColourKey) {
    TestPlatform tp;
    KorDX* dx = tp.device();
    Surface background(dx);
    background.width = 640;
    background.height = 480;
    background.pixels.assign(640 * 480, 0x0841);
    background.pixels[1] = 0;  // black: copied, not transparent
    dx->backgroundImage = &background;
    dx->backBuffer->fill(nullptr, 0xFFFF);
    dx->update();
    // The copy leaves the source's blitFlags at 0, so no colour key is set on it.
    EXPECT_EQ(background.blitFlags, 0U);
    EXPECT_EQ(pixelAt(tp.display(), 0, 0), 0x0841);
    EXPECT_EQ(pixelAt(tp.display(), 1, 0), 0);
    // Detached before `background` leaves scope, so the device keeps no pointer to it.
    dx->backgroundImage = nullptr;
}

TEST(Device, HaltedDeviceUpdateChangesNothing) {
    TestPlatform tp;
    KorDX* dx = tp.device();
    dx->startInput(KorInput::kKeyboard);
    dx->frameTimer.start(38);
    auto* worker = new Worker(dx, nullptr);
    dx->add(worker);
    // This fill shows that no clear ran; the expectations below check that nothing else moved
    // either.
    dx->backBuffer->fill(nullptr, 0x5555);
    const int reads = tp.keyboard().reads;
    dx->halted = true;
    dx->update();
    EXPECT_EQ(worker->updates, 0);
    EXPECT_EQ(dx->frameCount, 0);
    EXPECT_EQ(tp.display().presentCalls, 0);
    EXPECT_TRUE(tp.clock().sleeps.empty());
    EXPECT_EQ(tp.keyboard().reads, reads);
    EXPECT_EQ(dx->backBuffer->pixels[0], 0x5555);
}

TEST(Device, FullScreenFlipLeavesThePreviouslyShownPageInTheBackBuffer) {
    TestPlatform tp(Mode::FullScreen);
    KorDX* dx = tp.device();
    dx->backBuffer->fill(nullptr, 0x1111);
    dx->frame();
    dx->backBuffer->fill(nullptr, 0x2222);
    dx->frame();
    EXPECT_EQ(pixelAt(tp.display(), 5, 5), 0x2222);
    EXPECT_EQ(dx->frontSurface->pixels[0], 0x2222);
    // Full screen swaps pages: after two frames the back buffer is the page shown first, still
    // 0x1111. A frame that is not cleared therefore starts from the picture of two frames ago.
    EXPECT_EQ(dx->backBuffer->pixels[0], 0x1111);
}

TEST(Device, WindowedFrameCopiesAndLeavesTheBackBufferAlone) {
    TestPlatform tp;
    KorDX* dx = tp.device();
    dx->backBuffer->fill(nullptr, 0x1111);
    dx->frame();
    dx->backBuffer->pixels[7] = 0x2222;
    dx->frame();
    EXPECT_EQ(dx->backBuffer->pixels[0], 0x1111);
    EXPECT_EQ(dx->backBuffer->pixels[7], 0x2222);
    // In a window the front surface receives a copy, so both surfaces hold the same pixels and the
    // back buffer keeps its own.
    EXPECT_EQ(dx->frontSurface->pixels, dx->backBuffer->pixels);
    EXPECT_EQ(pixelAt(tp.display(), 7, 0), 0x2222);
}

TEST(Device, BusyPresentationIsRetriedUntilAccepted) {
    TestPlatform tp(Mode::FullScreen);
    KorDX* dx = tp.device();
    // Three present attempts report busy and the fourth is accepted: 4 calls, one page.
    tp.display().stillDrawingFor(3);
    dx->frame();
    EXPECT_EQ(tp.display().presentCalls, 4);
    EXPECT_EQ(tp.display().pagesShown, 1);
}

TEST(Device, LostSurfaceSetsTheModeAgainAndRestores) {
    for (Mode mode : {Mode::FullScreen, Mode::Windowed}) {
        TestPlatform tp(mode);
        KorDX* dx = tp.device();
        const size_t modesBefore = tp.display().modes.size();
        tp.display().loseSurfaceAtNextPresent();
        dx->frame();
        EXPECT_EQ(tp.display().restoreCalls, 1);
        EXPECT_EQ(tp.display().pagesShown, 0);  // the lost frame is not shown again
        // Full screen sets its mode again on restore, adding one entry to `modes`; a window adds
        // none.
        EXPECT_EQ(tp.display().modes.size() - modesBefore, mode == Mode::FullScreen ? 1U : 0U);
        dx->frame();
        EXPECT_EQ(tp.display().pagesShown, 1);
        // The second frame shows normally and needs no further restore.
        EXPECT_EQ(tp.display().restoreCalls, 1);
    }
}

TEST(Device, TimingBarsShowTheFrameBudgetAndItsParts) {
    TestPlatform tp;
    KorDX* dx = tp.device();
    platform::HeadlessClock& clock = tp.clock();
    int64_t workMs = 30;
    dx->add(new Worker(dx, [&] { clock.advanceMs(workMs); }));
    dx->frameTimer.start(38);
    dx->debugLevel = 1;

    // Starting 5 ms into the period gives the bars a visible stretch before the frame.
    clock.advanceMs(5);
    dx->update();  // frame start 5, update done 35, nothing presented before
    EXPECT_EQ(dx->presentDoneMs, 35);
    workMs = 10;
    clock.advanceMs(5);
    dx->update();  // frame start 5, update done 15; the previous frame presented at 35

    const uint16_t white = 0xFFFF, red = 0xF800, green = 0x07E0, blue = 0x001F, black = 0;
    struct Probe {
        int x, y;
        uint16_t colour;
    };
    // At one pixel per millisecond, row 0 is the 38 ms budget in white. Rows 1–2 are blue for the
    // 5 ms before the frame started (x 0–4), then green for the 10 ms update (5–14). Red runs up
    // to the previous present at 35 (15–34), and white fills the rest up to 37. Column 37 stays
    // white down to row 3, and nothing is drawn at x 38 or y 4.
    const Probe probes[] = {
        {0, 0, white}, {37, 0, white}, {38, 0, black}, {37, 3, white}, {0, 4, black},
        {0, 1, blue},  {4, 2, blue},   {5, 1, green},  {14, 2, green}, {15, 1, red},
        {34, 2, red},  {35, 1, white}, {37, 2, white},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(pixelAt(tp.display(), p.x, p.y), p.colour) << "at " << p.x << ", " << p.y;
    }
}

TEST(Device, RootListGoesAfterTheDisplayAndRemovedObjectsStay) {
    TestPlatform tp;
    KorDX* dx = tp.device();
    int closedWhenDestroyed = -1;
    auto* inList = new Worker(dx, nullptr);
    inList->onDestroy = [&] { closedWhenDestroyed = tp.display().closeCalls; };
    dx->add(inList);
    Worker outside(dx, nullptr);
    // `outside` lives on the stack. Removing it from `children` keeps teardown from updating or
    // deleting it.
    dx->add(&outside);
    dx->children.remove(&outside);
    tp.destroyDevice();
    // A value of 1 means the display had already been closed once when the root-list object was
    // destroyed.
    EXPECT_EQ(closedWhenDestroyed, 1);
    EXPECT_EQ(outside.updates, 0);  // still alive, untouched
}

TEST(Device, SurvivesBeingBuiltAndTornDownTwice) {
    for (int round = 0; round < 2; ++round) {
        TestPlatform tp(round == 0 ? Mode::FullScreen : Mode::Windowed);
        KorDX* dx = tp.device();
        dx->startInput(KorInput::kKeyboard);
        dx->frameTimer.start(38);
        dx->update();
        EXPECT_EQ(dx->frameCount, 1);
        // Each round gets a fresh platform, so the clock again reads one period after a single
        // update.
        EXPECT_EQ(tp.clock().elapsedMs(), 38);
    }
}
