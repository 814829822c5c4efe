// The main form on the headless platform with the real generated pack: virtual clock,
// captured pages, the headless audio device, and a keyboard whose keys a test can change
// in reaction to what the game is doing (a blocking sequence polls it without returning
// to the test in between).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/core/KorDX.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorInput.h"
#include "game/Unit1.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/HeadlessMachine.h"

class ScriptedKeyboard final : public platform::Keyboard {
public:
    bool read(uint8_t state[256]) override {
        ++reads;
        if (!queued.empty()) {
            held.fill(0);
            for (uint8_t code : queued.front()) {
                held[code] = 0x80;
            }
            queued.pop_front();
        } else if (beforeRead) {
            beforeRead(*this);
        }
        for (int i = 0; i < 256; ++i) {
            state[i] = held[i];
        }
        return true;
    }

    // Each entry is what exactly one later read returns; with the queue empty `held` stays.
    void queue(std::initializer_list<std::vector<uint8_t>> perRead) {
        for (const auto& keys : perRead) {
            queued.push_back(keys);
        }
    }
    void press(uint8_t code) { held[code] = 0x80; }
    void release(uint8_t code) { held[code] = 0; }
    void releaseAll() { held.fill(0); }
    bool anyHeld() const {
        for (uint8_t b : held) {
            if (b != 0) {
                return true;
            }
        }
        return false;
    }

    std::array<uint8_t, 256> held{};
    std::deque<std::vector<uint8_t>> queued;
    int reads = 0;
    // Runs before every read; may change `held`.
    std::function<void(ScriptedKeyboard&)> beforeRead;
};

class ShellFixture : public ::testing::Test {
protected:
    ShellFixture() : parts_(platform::makeHeadlessMachine()) {
        auto audio = std::make_unique<platform::HeadlessAudio>();
        audio_ = audio.get();
        parts_.platform.audio = std::move(audio);
        auto keyboard = std::make_unique<ScriptedKeyboard>();
        keyboard_ = keyboard.get();
        parts_.platform.keyboard = std::move(keyboard);
        form_ = std::make_unique<TForm1>(parts_.platform);
    }

    ~ShellFixture() override { form_.reset(); }

    TForm1& form() { return *form_; }
    // The device of the live main form (a test may make its own form).
    KorDX* dx() { return Form1 != nullptr ? Form1->device.get() : nullptr; }
    ScriptedKeyboard& keys() { return *keyboard_; }
    platform::HeadlessDisplay& display() { return *parts_.display; }
    platform::HeadlessClock& clock() { return *parts_.clock; }

    // Activation and the asset catalogue, without the intro.
    void loadWithoutIntro() {
        form_->FormActivate();
        form_->loadAssets();
        form_->assetsLoaded = true;
    }

    // One pass of the main loop over a sky-coloured page.
    void frame() {
        dx()->backBuffer->fill(nullptr, form().skyColour);
        dx()->update();
        form().notifyFrameEnded();
    }
    // A frame in which `codes` are newly down (read by a poll of their own, as a key wait
    // would); released at the frame's end.
    void frameWith(const std::vector<uint8_t>& codes) {
        keys().queue({codes, {}});
        dx()->input->poll();
        frame();
    }

    // The pixel the last presented page shows at (x, y).
    uint16_t shown(int x, int y) const {
        return parts_.display->lastPage[static_cast<size_t>(y) * 640 + x];
    }
    static uint16_t pixelOf(const std::vector<uint16_t>& page, int x, int y) {
        return page[static_cast<size_t>(y) * 640 + x];
    }

    // What a centred loadBMP of a pack image puts at the screen centre (320, 240).
    uint16_t centreOf(const std::string& name) {
        Surface image(dx(), name);
        const int x = 320 - (640 - image.width) / 2;
        const int y = 240 - (480 - image.height) / 2;
        return image.pixels[static_cast<size_t>(y) * image.width + x];
    }

    platform::HeadlessPlatform parts_;
    platform::HeadlessAudio* audio_ = nullptr;
    ScriptedKeyboard* keyboard_ = nullptr;
    std::unique_ptr<TForm1> form_;
};
