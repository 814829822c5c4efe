// A clock that runs a whole factor times as fast as the one it wraps (1: the same), for the
// game's pacing: a replay's viewer holding Tab, a watcher catching up with the players. A
// change of factor starts from the time already shown, so the clock never goes back.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/Platform.h"

namespace platform {

class ScaledClock final : public Clock {
public:
    explicit ScaledClock(std::unique_ptr<Clock> inner) : inner_(std::move(inner)) {
        baseInner_ = inner_->counter();
        baseOwn_ = baseInner_;
    }
    uint64_t counter() override { return baseOwn_ + (inner_->counter() - baseInner_) * factor_; }
    uint64_t frequency() override { return inner_->frequency(); }
    void sleepMs(int32_t ms) override {
        if (ms > 0) {
            const uint64_t ticks = static_cast<uint64_t>(ms) * inner_->frequency() / 1000;
            inner_->sleepUntil(inner_->counter() + ticks / factor_);
        }
    }
    void sleepUntil(uint64_t deadline) override {
        const uint64_t now = counter();
        if (deadline > now) {
            inner_->sleepUntil(inner_->counter() + (deadline - now + factor_ - 1) / factor_);
        }
    }
    void setFactor(uint64_t factor) {
        if (factor != factor_ && factor != 0) {
            baseOwn_ = counter();
            baseInner_ = inner_->counter();
            factor_ = factor;
        }
    }
    // The wrapped clock, at its own pace.
    Clock& inner() { return *inner_; }

private:
    std::unique_ptr<Clock> inner_;
    uint64_t baseInner_ = 0;
    uint64_t baseOwn_ = 0;
    uint64_t factor_ = 1;
};

}  // namespace platform
