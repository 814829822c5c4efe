// What reaches the running game from outside it: a request to end the program (termination
// signal, the window system's close request), the pointer brought back by a message box, and
// the sound device going away mid-match.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/media/KorInput.h"
#include "engine/media/KorSound.h"
#include "engine/media/Mixer.h"
#include "engine/media/Sound.h"
#include "game/Application.h"
#include "game/GameController.h"
#include "game/MMenu.h"
#include "platform/KeyCodes.h"
#include "tests/game/MatchFixture.h"

namespace {

// Where in the game the request arrives, told apart by what the keyboard is asked for.
enum class Moment {
    IntroStart,    // the first poll after loading: the logo animation and the intro's waits
    TitleCard,     // a minute later: the title's prompt blinks, waiting for Escape
    Menu,          // the third frame of the main loop
    ExitQuestion,  // the question after Escape in the menu, waiting for its key
};

struct StopCase {
    const char* name;
    Moment moment;
    int signo;                // 0: the window system's close request
    bool throughWindowEvent;  // the close arrives as a window event instead of from the platform
};

class StopTest : public ShellFixture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, EndsWithinOneStepThroughTheUsualShutdownWithoutClosingPictures) {
    const StopCase& c = GetParam();
    form_.reset();
    std::optional<Application> application(std::in_place, parts_.platform);
    TForm1* f = application->adopt(std::make_unique<TForm1>(parts_.platform, &application.value()));

    int64_t loadedAtMs = -1;
    int64_t requestedAtMs = -1;
    int32_t frameCountAtRequest = -1;
    int readsInQuestion = 0;
    const auto request = [&] {
        requestedAtMs = clock().elapsedMs();
        frameCountAtRequest = f->device->frameCount;
        if (c.throughWindowEvent) {
            display().queueEvent(platform::WindowEvent::Close);
        } else if (c.signo == 0) {
            parts_.stops->closeAt(requestedAtMs);
        } else {
            parts_.stops->signalAt(requestedAtMs, c.signo);
        }
    };
    keys().beforeRead = [&](ScriptedKeyboard& k) {
        KorDX* d = f->device.get();
        if (d == nullptr || !f->assetsLoaded || requestedAtMs >= 0) {
            return;
        }
        if (loadedAtMs < 0) {
            loadedAtMs = clock().elapsedMs();
        }
        switch (c.moment) {
            case Moment::IntroStart:
                request();
                return;
            case Moment::TitleCard:
                if (clock().elapsedMs() - loadedAtMs >= 60000) {
                    request();
                }
                return;
            case Moment::Menu:
            case Moment::ExitQuestion:
                if (d->frameCount == 0) {
                    k.held[DIK_ESCAPE] ^= 0x80;  // through the intro
                    return;
                }
                if (c.moment == Moment::Menu && d->frameCount == 3) {
                    request();
                } else if (c.moment == Moment::ExitQuestion && d->frameCount == 3 &&
                           readsInQuestion == 0) {
                    k.queue({{DIK_ESCAPE}, {}});
                    readsInQuestion = 1;
                } else if (readsInQuestion > 0 && ++readsInQuestion == 20) {
                    request();  // the shutter has closed; the question waits for a key
                }
                k.releaseAll();
                return;
        }
    };
    application->run();

    EXPECT_TRUE(application->terminated());
    EXPECT_EQ(application->exitCode(), c.signo == 0 ? 0 : 128 + c.signo);
    ASSERT_GE(requestedAtMs, 0);
    // One frame (38 ms) or one step of a wait (100 ms) at most; the window event waits for
    // the main loop's message processing, one frame later.
    EXPECT_LE(clock().elapsedMs() - requestedAtMs, 100);
    EXPECT_FALSE(f->quitRequested);
    // No closing picture was drawn.
    EXPECT_NE(shown(320, 240), centreOf("gfx/apologies.bmp"));
    // No pass of the main loop completed after the request (the question's included).
    EXPECT_EQ(f->device->frameCount, frameCountAtRequest);

    // The usual shutdown: sounds, images and fonts with their lists, then the device, which
    // closes the audio device and the display.
    application.reset();
    EXPECT_EQ(Form1, nullptr);
    const std::vector<std::string> calls = audio_->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "close");
    EXPECT_EQ(display().closeCalls, 1);
    EXPECT_FALSE(display().isOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, StopTest,
    ::testing::Values(StopCase{"IntroSigterm", Moment::IntroStart, SIGTERM, false},
                      StopCase{"TitleSigint", Moment::TitleCard, SIGINT, false},
                      StopCase{"TitleClose", Moment::TitleCard, 0, false},
                      StopCase{"MenuSighup", Moment::Menu, SIGHUP, false},
                      StopCase{"MenuCloseWindowEvent", Moment::Menu, 0, true},
                      StopCase{"QuestionSigterm", Moment::ExitQuestion, SIGTERM, false}),
    [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.name); });

using PointerTest = ShellFixture;

TEST_F(PointerTest, StaysHiddenAfterTheNoSoundDialog) {
    audio_->failOpen = true;
    form_.reset();
    Application application(parts_.platform);
    TForm1* f = application.adopt(std::make_unique<TForm1>(parts_.platform, &application));
    keys().beforeRead = [&](ScriptedKeyboard& k) {
        KorDX* d = f->device.get();
        if (d == nullptr || !f->assetsLoaded) {
            return;
        }
        if (d->frameCount == 0) {
            k.held[DIK_ESCAPE] ^= 0x80;
            return;
        }
        k.releaseAll();
        if (d->frameCount == 5) {
            // A later activation (switching back to the game) hides it again too.
            display().showPointer(true);
            display().queueEvent(platform::WindowEvent::Activate);
        } else if (d->frameCount == 8) {
            parts_.stops->closeAt(clock().elapsedMs());
        }
    };
    application.run();

    ASSERT_EQ(parts_.dialog->messages.size(), 1u);
    EXPECT_NE(parts_.dialog->messages[0].text.find("Continuing without sound"), std::string::npos);
    EXPECT_GT(display().pagesShown, 50);
    // Loading, intro and menu: no page with the pointer over it, neither after the dialog
    // nor after the pointer came back while the game was switched away from.
    EXPECT_EQ(display().pagesWithPointer, 0);
    EXPECT_FALSE(display().pointerShown);
}

class SoundDeviceLossTest : public MatchFixture {
protected:
    // Starts a match and runs it until the left plane's engine loop sounds.
    void untilEngineSounds() {
        startMatch();
        const auto engineOn = [&] {
            return dx()->sound->directSound->isPlaying(
                form().sideSound(SoundSlot::Engine, 0)->buffer);
        };
        ASSERT_GT(runUntil(engineOn, 1000), 0) << "the engine loop never started";
    }
    static bool audible(const std::vector<int16_t>& samples) {
        return std::any_of(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    }
};

TEST_F(SoundDeviceLossTest, DefaultDeviceTakesOverAndTheLoopsPlayOn) {
    untilEngineSounds();
    ASSERT_TRUE(audible(audio_->render(512)));
    audio_->disconnect();
    EXPECT_FALSE(audible(audio_->render(512)));  // unplugged: nothing comes out
    ::testing::internal::CaptureStderr();
    frame();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Sound device lost; playing on the default device now"), std::string::npos)
        << said;
    const std::vector<std::string> calls = audio_->calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"disconnect", "close", "open 22050"}));
    EXPECT_TRUE(
        dx()->sound->directSound->isPlaying(form().sideSound(SoundSlot::Engine, 0)->buffer));
    EXPECT_TRUE(audible(audio_->render(512)));
    frames(50);  // and the match goes on
    EXPECT_NE(form().controller, nullptr);
}

TEST_F(SoundDeviceLossTest, WithNoDeviceLeftTheMatchGoesOnSilentAndSoundsKeepTheirState) {
    untilEngineSounds();
    audio_->failOpen = true;
    audio_->disconnect();
    ::testing::internal::CaptureStderr();
    frame();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Sound device lost; continuing without sound"), std::string::npos) << said;
    EXPECT_EQ(dx()->sound->primaryBuffer, nullptr);
    EXPECT_TRUE(
        dx()->sound->directSound->isPlaying(form().sideSound(SoundSlot::Engine, 0)->buffer));
    EXPECT_TRUE(parts_.dialog->messages.empty());  // no dialog in the middle of a match
    frames(50);
    form().sound(SoundSlot::CannonFire)->play(false);  // a sound played while silent is harmless
    frames(5);
    const std::vector<std::string> calls = audio_->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "open 22050"), 2);  // no retry per frame
    EXPECT_NE(form().controller, nullptr);
}

}  // namespace
