// A match started from the real menu on the headless platform with the generated pack, and
// helpers to step it frame by frame, hold keys and reach the match's objects.
#pragma once

#include <cstdlib>
#include <functional>
#include <initializer_list>

#include "engine/core/KorDX.h"
#include "engine/core/Random.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorInput.h"
#include "game/GameController.h"
#include "game/MMenu.h"
#include "game/Player.h"
#include "game/Vehicle.h"
#include "platform/KeyCodes.h"
#include "tests/game/ShellFixture.h"

class MatchFixture : public ShellFixture {
protected:
    static constexpr unsigned kSeed = 1234;

    void SetUp() override { loadWithoutIntro(); }

    // Chooses the settings and "start!" in the menu; returns with the morning of day 1 set up
    // (its intro screen shown) and no key held.
    void startMatch(int32_t warDays = 5, int32_t palmTrees = 3) {
        chooseStart(0, warDays, palmTrees, kSeed);
        frame();
        ASSERT_NE(form().controller, nullptr);
    }

    // The menu's settings (`computer` on both sides or neither) with the arrows on "start!" and
    // Return read: the next frame starts the match.
    void chooseStart(int32_t computer, int32_t warDays, int32_t palmTrees, unsigned seed) {
        MMenu& menu = *form().menu;
        menu.leftComputer = computer;
        menu.rightComputer = computer;
        menu.warDays = warDays;
        menu.palmTrees = palmTrees;
        menu.selected = 4;
        gameRandom().seed(seed);
        keys().queue({{DIK_RETURN}, {}});
        dx()->input->poll();
    }

    GameController& match() { return *form().controller; }
    Vehicle& unit(int side) { return *match().units[side]; }
    Player& player(int side) { return *match().players[side]; }

    // One pass of the main loop.
    // The shell fixture's frame without its frame-end notice: the observer tests send that
    // notice themselves and count it.
    void frame() {
        dx()->backBuffer->fill(nullptr, form().skyColour);
        dx()->update();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }
    // Runs frames until `done` holds; the number of frames run, or -1 after `limit`.
    int runUntil(const std::function<bool()>& done, int limit) {
        for (int i = 1; i <= limit; ++i) {
            frame();
            if (done()) {
                return i;
            }
        }
        return -1;
    }

    // From the next frame on exactly these keys are held (newly pressed where they were up).
    void hold(std::initializer_list<uint8_t> codes) {
        keys().releaseAll();
        for (uint8_t code : codes) {
            keys().press(code);
        }
        dx()->input->poll();
    }
    void releaseKeys() { hold({}); }

    bool linked(KorBase* object) {
        for (KorBase* node = dx()->children.head; node != nullptr; node = node->nextLink) {
            if (node == object) {
                return true;
            }
        }
        return false;
    }
    static int count(const KorListOwner& list) {
        int n = 0;
        for (KorBase* node = list.children.head; node != nullptr; node = node->nextLink) {
            ++n;
        }
        return n;
    }
    template <typename T>
    static T* last(const KorListOwner& list) {
        return dynamic_cast<T*>(list.children.tail);
    }
};
