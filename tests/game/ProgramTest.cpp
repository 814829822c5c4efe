// The whole program, as main runs it, twice in one process: each run assembles its own
// headless machine, plays the real pack's intro into the menu, is closed by the window system
// a few menu frames later and tears everything down. Nothing one run leaves behind (a clock,
// a global form, a fatal-path flag, a cached asset) may change the second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KorDX.h"
#include "game/Replays.h"
#include "game/Unit1.h"
#include "platform/KeyCodes.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/HeadlessMachine.h"

namespace {

// Stands for a run that never reached the menu: the run is cut after this many reads.
struct NeverReachedTheMenu {};

// Taps Escape through the intro and the title; on the third frame of the menu the window
// system asks the window to close.
class MenuVisit final : public platform::Keyboard {
public:
    explicit MenuVisit(platform::HeadlessPlatform& machine) : machine_(machine) {}

    bool read(uint8_t state[256]) override {
        if (++reads_ > kMaxReads) {
            throw NeverReachedTheMenu{};
        }
        std::fill(state, state + 256, uint8_t{0});
        const KorDX* device = Form1 != nullptr ? Form1->device.get() : nullptr;
        if (device == nullptr || !Form1->assetsLoaded || closeRequested) {
            return true;
        }
        if (device->frameCount == 0) {
            escape_ = !escape_;
            state[DIK_ESCAPE] = escape_ ? 0x80 : 0;
        } else if (device->frameCount >= 3) {
            machine_.stops->closeAt(machine_.clock->elapsedMs());
            closeRequested = true;
        }
        return true;
    }

    bool closeRequested = false;

private:
    static constexpr int kMaxReads = 200000;
    platform::HeadlessPlatform& machine_;
    int reads_ = 0;
    bool escape_ = false;
};

struct ProgramRun {
    int exitCode = -1;
    bool reachedMenu = false;
    std::vector<uint16_t> lastPage;
    int displayCloses = 0;
    std::vector<std::string> audioCalls;
    size_t messages = 0;
};

ProgramRun runProgram() {
    platform::HeadlessPlatform machine = platform::makeHeadlessMachine();
    machine.clock->recordSleeps = false;
    // The machine's sound device is the headless one, which keeps a log of its calls.
    auto& sound = static_cast<platform::HeadlessAudio&>(*machine.platform.audio);
    auto keys = std::make_unique<MenuVisit>(machine);
    MenuVisit& visit = *keys;
    machine.platform.keyboard = std::move(keys);

    ProgramRun run;
    run.exitCode = replays::run(machine.platform);
    run.reachedMenu = visit.closeRequested;
    run.lastPage = machine.display->lastPage;
    run.displayCloses = machine.display->closeCalls;
    run.audioCalls = sound.calls();
    run.messages = machine.dialog->messages.size();
    return run;
}

}  // namespace

TEST(Program, RunsIntoTheMenuAndTearsDownTwiceInOneProcess) {
    const ProgramRun first = runProgram();
    EXPECT_EQ(Form1, nullptr);
    const ProgramRun second = runProgram();
    EXPECT_EQ(Form1, nullptr);

    for (const ProgramRun* run : {&first, &second}) {
        EXPECT_TRUE(run->reachedMenu);
        EXPECT_EQ(run->exitCode, 0);  // a close request ends the program with 0
        EXPECT_EQ(run->messages, 0U);
        EXPECT_EQ(run->displayCloses, 1);
        ASSERT_FALSE(run->audioCalls.empty());
        EXPECT_EQ(run->audioCalls.front(), "open 22050");
        EXPECT_EQ(run->audioCalls.back(), "close");
        ASSERT_EQ(run->lastPage.size(), 640U * 480U);
        EXPECT_TRUE(std::any_of(run->lastPage.begin(), run->lastPage.end(),
                                [](uint16_t pixel) { return pixel != 0; }));
    }
    // The second run shows the same menu page as the first.
    EXPECT_TRUE(first.lastPage == second.lastPage);
}
