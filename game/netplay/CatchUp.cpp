/*
 * Puts a pass-through wrapper over the machine's clock, display and audio, each keeping the device
 * it replaced and reading the owner's atomic active flag on every call. While the flag is set, the
 * clock runs scaled, the display draws only some pages and the audio output is overwritten with
 * silence. setActive changes both the flag and the clock's factor. realMs keeps reading the
 * unscaled clock inside the wrapper.
 */
#include "game/netplay/CatchUp.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "game/netplay/ClockMs.h"

namespace netplay {

// Forwards every call unchanged except present, which may drop pages.
class CatchUp::Display final : public platform::Display {
public:
    Display(std::unique_ptr<platform::Display> inner, const CatchUp& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    int32_t open(const platform::WindowSpec& window, std::string& error) override {
        return inner_->open(window, error);
    }
    int32_t setMode(int width, int height, int depth) override {
        return inner_->setMode(width, height, depth);
    }
    void clientSize(int& width, int& height) const override { inner_->clientSize(width, height); }
    int32_t present(const uint16_t* pixels, int width, int height, int pitchBytes) override {
        // While active, calls 1 to 29 only count and report kOk without drawing; the 30th reaches
        // the inner display.
        if (owner_.active() && ++skipped_ < kPresentEvery) {
            return platform::kOk;
        }
        // Also reset on every inactive page, so a new catch-up starts its count from zero.
        skipped_ = 0;
        return inner_->present(pixels, width, height, pitchBytes);
    }
    int32_t restore() override { return inner_->restore(); }
    void leaveFullScreen() override { inner_->leaveFullScreen(); }
    void showPointer(bool shown) override { inner_->showPointer(shown); }
    void pumpEvents(const std::function<void(platform::WindowEvent)>& sink) override {
        inner_->pumpEvents(sink);
    }
    void close() override { inner_->close(); }

private:
    std::unique_ptr<platform::Display> inner_;
    const CatchUp& owner_;
    int skipped_ = 0;
};

// The mix still runs (the sounds started while catching up end as they would), but its
// output is silence.
class CatchUp::Audio final : public platform::Audio {
public:
    Audio(std::unique_ptr<platform::Audio> inner, const CatchUp& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    bool open(int rate, MixCallback mix, std::string& error) override {
        return inner_->open(
            rate,
            [this, mix = std::move(mix)](int16_t* out, int frames) {
                mix(out, frames);
                if (owner_.active()) {
                    // Two int16 samples per frame, widened before multiplying so the end pointer
                    // is computed in pointer width.
                    std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, int16_t{0});
                }
            },
            error);
    }
    void close() override { inner_->close(); }
    bool lost() override { return inner_->lost(); }

private:
    std::unique_ptr<platform::Audio> inner_;
    const CatchUp& owner_;
};

void CatchUp::install(platform::Platform& machine) {
    // The scaled clock now owns the machine's clock; clock_ is a raw pointer into what the machine
    // owns.
    auto clock = std::make_unique<platform::ScaledClock>(std::move(machine.clock));
    clock_ = clock.get();
    machine.clock = std::move(clock);
    // A missing display or audio is left null rather than wrapped.
    if (machine.display != nullptr) {
        machine.display = std::make_unique<Display>(std::move(machine.display), *this);
    }
    if (machine.audio != nullptr) {
        machine.audio = std::make_unique<Audio>(std::move(machine.audio), *this);
    }
}

void CatchUp::setActive(bool active) {
    active_.store(active);
    if (clock_ != nullptr) {
        // A factor of 1 gives the game real time again.
        clock_->setFactor(active ? kFactor : 1);
    }
}

uint64_t CatchUp::realMs() const {
    // Reads the wrapped inner clock, so scaling never changes it; 0 before install.
    return clock_ != nullptr ? clockMs(clock_->inner()) : 0;
}

}  // namespace netplay
