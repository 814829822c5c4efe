// What the replay tests share: a whole headless machine as --verify builds it, whose
// keyboard plays a list of key taps, and the run most of them record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/KeyCodes.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/HeadlessMachine.h"

namespace replaytest {

struct Tap {
    int64_t atMs;
    uint8_t code;
};

// Stands for a game that never ends: the run is cut after this much virtual time.
struct RanTooLong {};

class BoundedKeyboard final : public platform::Keyboard {
public:
    BoundedKeyboard(std::unique_ptr<platform::Keyboard> inner, const platform::HeadlessClock& clock)
        : inner_(std::move(inner)), clock_(clock) {}
    bool read(uint8_t state[256]) override {
        if (clock_.elapsedMs() > kLimitMs) {
            throw RanTooLong{};
        }
        return inner_->read(state);
    }
    static constexpr int64_t kLimitMs = 60LL * 1000;

private:
    std::unique_ptr<platform::Keyboard> inner_;
    const platform::HeadlessClock& clock_;
};

struct Machine {
    explicit Machine(const std::vector<Tap>& taps = {}) : parts(platform::makeHeadlessMachine()) {
        parts.clock->recordSleeps = false;
        for (const Tap& tap : taps) {
            parts.keyboard->scheduleKey(tap.atMs, tap.code, true);
            parts.keyboard->scheduleKey(tap.atMs + 100, tap.code, false);
        }
        parts.platform.keyboard =
            std::make_unique<BoundedKeyboard>(std::move(parts.platform.keyboard), *parts.clock);
    }
    platform::HeadlessPlatform parts;
};

// Through the intro with Escape (the menu comes at about 7 s), the exit question answered no
// and then yes, both closing pictures passed with a key.
inline const std::vector<Tap> kExitNoThenYes = {
    {1000, DIK_ESCAPE}, {3000, DIK_ESCAPE}, {5000, DIK_ESCAPE},  {7000, DIK_ESCAPE},
    {9000, DIK_ESCAPE}, {10000, DIK_N},     {11000, DIK_ESCAPE}, {12000, DIK_Y},
    {13000, DIK_SPACE}, {14000, DIK_SPACE},
};

}  // namespace replaytest
