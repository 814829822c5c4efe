// A watcher that is behind the players runs its game as fast as it can: the frame timer's
// clock runs kFactor times as fast, only one page in kPresentEvery is shown, and the sound
// is mixed but not heard. Installed over the machine's own clock, display and audio, which
// it keeps; off, it passes everything on unchanged.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Platform.h"
#include "platform/ScaledClock.h"

namespace netplay {

class CatchUp final {
public:
    static constexpr uint64_t kFactor = 1000;
    static constexpr int kPresentEvery = 30;

    // Wraps `machine`'s clock, display and audio, which must be there; this must outlive
    // them (declare it before the machine).
    void install(platform::Platform& machine);

    void setActive(bool active);
    bool active() const { return active_.load(); }
    // Milliseconds of the machine's own clock, whatever the game's clock does meanwhile.
    uint64_t realMs() const;

private:
    class Display;
    class Audio;

    std::atomic<bool> active_{false};
    platform::ScaledClock* clock_ = nullptr;  // owned by the machine once installed
};

}  // namespace netplay
