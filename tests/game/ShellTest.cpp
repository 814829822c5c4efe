#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/graphics/SurfaceChain.h"
#include "engine/graphics/TileLayer.h"
#include "engine/media/KorFileManager.h"
#include "engine/media/KorInput.h"
#include "engine/media/KorSound.h"
#include "engine/media/Mixer.h"
#include "engine/media/Sound.h"
#include "game/Application.h"
#include "game/MMenu.h"
#include "game/Messenger.h"
#include "platform/KeyCodes.h"
#include "tests/game/ShellFixture.h"

namespace {

using ShellTest = ShellFixture;

std::vector<KorBase*> rootList(KorDX* dx) {
    std::vector<KorBase*> out;
    for (KorBase* node = dx->children.head; node != nullptr; node = node->nextLink) {
        out.push_back(node);
    }
    return out;
}

size_t childCount(const KorListOwner& list) {
    size_t n = 0;
    for (KorBase* node = list.children.head; node != nullptr; node = node->nextLink) {
        ++n;
    }
    return n;
}

// The prompt band of the title picture: "press escape" is drawn at y 400.
bool sameBand(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    for (int y = 400; y < 436; ++y) {
        for (int x = 160; x < 480; ++x) {
            if (a[static_cast<size_t>(y) * 640 + x] != b[static_cast<size_t>(y) * 640 + x]) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(ShellTest, PaintBeforeActivationDoesNothing) {
    form().FormPaint();
    EXPECT_FALSE(form().paintEntered);
    EXPECT_EQ(form().device, nullptr);
    EXPECT_EQ(display().presentCalls, 0);
}

TEST_F(ShellTest, FirstActivationSetsUpEverythingOnce) {
    form().FormActivate();
    KorDX* first = dx();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(form().deviceReady);
    EXPECT_TRUE(first->fullScreen);
    EXPECT_EQ(first->displayWidth, 640);
    EXPECT_EQ(first->displayHeight, 480);
    EXPECT_EQ(first->frameTimer.period, 38);
    EXPECT_FALSE(first->clearEachFrame);
    EXPECT_NE(first->sound.get(), nullptr);
    ASSERT_NE(first->input.get(), nullptr);
    EXPECT_TRUE(first->input->keyboardSelected);
    EXPECT_FALSE(first->input->mouseSelected);
    EXPECT_TRUE(first->fileManager->packOpen);
    EXPECT_EQ(first->fileManager->packName, "Corvana.dat");
    EXPECT_NE(form().fontList, nullptr);
    EXPECT_NE(form().imageList, nullptr);
    EXPECT_NE(form().soundList, nullptr);
    EXPECT_EQ(display().lastSpec.caption, "Corvana!");

    // Switching back to the program only activates again.
    form().FormActivate();
    EXPECT_EQ(dx(), first);
    EXPECT_EQ(display().openCalls, 1);
}

TEST_F(ShellTest, LoadingFillsEverySlotBehindFiftyProgressFrames) {
    form().FormActivate();
    display().keepAllPages = true;
    form().loadAssets();

    // 35 frames after an asset, 15 to run the bar out.
    ASSERT_EQ(display().allPages.size(), 50u);
    const uint16_t white = 0xFFFF;
    for (int step = 1; step <= 50; ++step) {
        const auto& page = display().allPages[static_cast<size_t>(step - 1)];
        const int filled = std::min(4 * step, 200);
        EXPECT_EQ(pixelOf(page, 218 - 2, 240), white) << "frame at step " << step;
        EXPECT_NE(pixelOf(page, 218 + filled - 1, 240), 0) << "step " << step;
        if (filled < 200) {
            EXPECT_EQ(pixelOf(page, 218 + filled, 240), 0) << "step " << step;
        }
    }
    // The bar ends full, showing the gradient's first 200 columns.
    Surface* gradient = form().gradient;
    EXPECT_EQ(gradient->hotspotX, 0);
    EXPECT_EQ(gradient->hotspotY, 0);
    const auto& last = display().allPages.back();
    for (int x = 0; x < 200; x += 33) {
        EXPECT_EQ(pixelOf(last, 218 + x, 240), gradient->pixels[10 * gradient->width + x]) << x;
    }

    TForm1& f = form();
    for (Surface* s :
         {f.gradient, f.skyImage, f.seaImage, f.islandImage, f.shadowImage, f.smallLogo}) {
        EXPECT_NE(s, nullptr);
    }
    for (SurfaceChain* c :
         {f.sparcImages, f.palmImages, f.planeImages, f.cannonImages, f.bombImages,
          f.cannonballImages, f.splashImages, f.arrowImages, f.iconImages}) {
        ASSERT_NE(c, nullptr);
        EXPECT_GT(c->count, 0);
    }
    EXPECT_NE(f.textFont, nullptr);
    EXPECT_NE(f.spriteFont, nullptr);
    EXPECT_EQ(childCount(*f.imageList), 15u);
    EXPECT_EQ(childCount(*f.fontList), 2u);
    EXPECT_EQ(childCount(*f.soundList), 17u);
    EXPECT_EQ(f.skyColour, f.skyImage->pixels[0]);
    EXPECT_DOUBLE_EQ(f.planeImages->getSurf(0)->hitScale, 0.9);
    EXPECT_DOUBLE_EQ(f.cannonImages->getSurf(0)->hitScale, 0.75);
    EXPECT_EQ(f.cannonballImages->getSurf(0)->hitScale, 1.0);

    // Each side has its own copy of every per-side effect.
    std::set<Sound*> distinct(std::begin(f.sounds), std::end(f.sounds));
    EXPECT_EQ(distinct.size(), 17u);
    EXPECT_EQ(distinct.count(nullptr), 0u);

    // The splash plays once: its images are linked in order and the last leads nowhere.
    SurfaceChain* splash = f.splashImages;
    EXPECT_EQ(splash->getSurf(0)->next, splash->getSurf(1));
    EXPECT_EQ(splash->getSurf(splash->count - 1)->next, nullptr);
    EXPECT_EQ(splash->getSurf(0)->hotspotY, splash->getSurf(0)->height);

    // The root list draws sky, sea, then the menu; the messenger waits outside it.
    const auto roots = rootList(dx());
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0], f.skyLayer);
    EXPECT_EQ(roots[1], f.seaLayer);
    EXPECT_EQ(roots[2], f.menu.get());
    EXPECT_NE(f.messenger, nullptr);
    EXPECT_EQ(f.skyLayer->parallaxX, 0.0);
    EXPECT_TRUE(f.seaLayer->wrapX);
    EXPECT_EQ(f.seaLayer->originX, -6400);
}

TEST_F(ShellTest, IntroShowsCardsTitleAndBlinkingPromptAndEndsWithNoKeyHeld) {
    loadWithoutIntro();
    display().keepAllPages = true;
    auto& pages = display().allPages;

    // The first time each page count is seen, and when.
    std::map<size_t, int64_t> seenAt;
    bool tapped = false;
    keys().beforeRead = [&](ScriptedKeyboard& k) {
        seenAt.emplace(pages.size(), clock().elapsedMs());
        k.releaseAll();
        if (pages.empty()) {
            k.press(DIK_ESCAPE);  // held as the animation starts
        } else if (pages.size() == 2 && !tapped) {
            tapped = true;  // a tap during the second card's pause
            k.press(DIK_ESCAPE);
        } else if (pages.size() >= 10 && k.reads % 2 == 0) {
            // Tapped at every other poll once the prompt has blinked a few times: the first
            // hit ends the loop.
            k.press(DIK_ESCAPE);
        }
    };
    form().playIntro();

    // No animation frame was shown: the first page is the first card.
    const char* cards[] = {"gfx/presents.bmp", "gfx/korDX.bmp", "gfx/Brennik.bmp",
                           "gfx/lumivar.bmp", "gfx/dolby.bmp"};
    ASSERT_GE(pages.size(), 10u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(pixelOf(pages[i], 320, 240), centreOf(cards[i])) << cards[i];
    }
    EXPECT_EQ(pixelOf(pages[5], 320, 240), centreOf("gfx/logo.bmp"));
    // A card stays 1.5 s; the tap only shortened the second card's pause.
    EXPECT_GE(seenAt[2] - seenAt[1], 1400);
    EXPECT_LT(seenAt[3] - seenAt[2], 100);
    EXPECT_GE(seenAt[4] - seenAt[3], 1400);

    // Only one page of the flip chain carries the prompt, so it blinks.
    EXPECT_FALSE(sameBand(pages[5], pages[6]));
    EXPECT_TRUE(sameBand(pages[5], pages[7]));
    EXPECT_TRUE(sameBand(pages[6], pages[8]));
    EXPECT_EQ(pixelOf(pages[6], 320, 240), centreOf("gfx/logo.bmp"));
    // About every 200 ms.
    EXPECT_EQ(seenAt[8] - seenAt[7], 200);

    for (int code = 0; code < 256; ++code) {
        EXPECT_FALSE(dx()->input->keyDown(static_cast<uint8_t>(code))) << code;
    }
    EXPECT_TRUE(dx()->sound->directSound->isPlaying(form().sound(SoundSlot::Music)->buffer));
}

TEST_F(ShellTest, TitleEndsOnAnEscapeFirstSeenByItsOwnPoll) {
    loadWithoutIntro();
    display().keepAllPages = true;
    auto& pages = display().allPages;

    // Pages (the animation skipped): five cards, the title (5), then one per pass of the
    // prompt loop. The first read
    // after page 7 appeared is that pass's own poll; Escape goes down there and stays down for
    // three reads. Should the press be lost, later taps end the loop so the test cannot hang.
    size_t lastSize = 0;
    int heldReads = 0;
    bool pressed = false;
    keys().beforeRead = [&](ScriptedKeyboard& k) {
        const bool newPage = pages.size() != lastSize;
        lastSize = pages.size();
        if (pages.empty()) {
            k.press(DIK_ESCAPE);  // held as the animation starts: no animation pages
        } else if (pages.size() < 7) {
            k.releaseAll();
        } else if (!pressed && newPage && pages.size() == 7) {
            pressed = true;
            heldReads = 3;
            k.press(DIK_ESCAPE);
        } else if (heldReads > 0 && --heldReads > 0) {
            k.press(DIK_ESCAPE);
        } else if (pages.size() >= 12) {
            if (k.held[DIK_ESCAPE] != 0) {
                k.releaseAll();
            } else {
                k.press(DIK_ESCAPE);
            }
        } else {
            k.releaseAll();
        }
    };
    form().playIntro();

    EXPECT_TRUE(pressed);
    EXPECT_EQ(pages.size(), 7u);
}

// The whole program as the entry point runs it: first activation and paint, the intro cut
// short, two exit questions in the menu (no, then yes), the closing pictures and the end.
TEST_F(ShellTest, WholeRunFromActivationToTerminate) {
    form_.reset();
    Application application(parts_.platform);
    TForm1* f = application.adopt(std::make_unique<TForm1>(parts_.platform, &application));

    // A paint and an activation that arrive while the game runs must change nothing.
    display().queueEvent(platform::WindowEvent::Paint);
    display().queueEvent(platform::WindowEvent::Activate);

    keys().beforeRead = [&](ScriptedKeyboard& k) {
        KorDX* d = f->device.get();
        if (d == nullptr || !f->assetsLoaded) {
            return;
        }
        if (d->frameCount == 0) {
            // Intro: Escape tapped at every poll.
            k.held[DIK_ESCAPE] ^= 0x80;
            return;
        }
        if (d->frameCount == 3) {
            k.queue({{DIK_ESCAPE}, {}, {DIK_N}, {}});
        } else if (d->frameCount == 8) {
            // Y still held after the answer must not skip the first closing picture.
            k.queue(
                {{DIK_ESCAPE}, {}, {DIK_Y}, {DIK_Y}, {DIK_Y}, {}, {DIK_SPACE}, {}, {DIK_SPACE}});
            display().keepAllPages = true;
        }
        k.releaseAll();
    };
    application.run();

    EXPECT_TRUE(application.terminated());
    EXPECT_TRUE(f->quitRequested);
    EXPECT_EQ(display().openCalls, 1);
    EXPECT_EQ(childCount(*f->imageList), 15u);
    // The menu survived the first question and ran on until the second.
    EXPECT_GE(f->device->frameCount, 9);
    // A menu frame, the question's eight shutter frames and prompt, the frame that ends the
    // loop, then the two pictures.
    const auto& pages = display().allPages;
    ASSERT_EQ(pages.size(), 13u);
    EXPECT_EQ(pixelOf(pages[9], 0, 0), f->skyColour);
    EXPECT_EQ(pixelOf(pages[11], 320, 240), centreOf("gfx/apologies.bmp"));
    EXPECT_EQ(pixelOf(pages[12], 320, 240), centreOf("gfx/copyright.bmp"));
    EXPECT_TRUE(keys().queued.empty());
    // Both sides' engine and falling loops are silent.
    for (int i : {0, 1, 4, 5}) {
        EXPECT_FALSE(f->device->sound->directSound->isPlaying(f->sounds[i]->buffer)) << i;
    }
}

}  // namespace
