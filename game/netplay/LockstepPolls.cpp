#include "game/netplay/LockstepPolls.h"

#include <algorithm>
#include <utility>

#include "engine/net/KeySamples.h"
#include "game/GameShell.h"
#include "game/netplay/ClockMs.h"
#include "game/netplay/Screens.h"

namespace netplay {

namespace {
constexpr uint32_t kWaitingRedrawMs = 100;
constexpr uint32_t kWindowPumpMs = 10;
// How long past the lockstep's own limit a wait is given up regardless.
constexpr uint32_t kBackstopMs = 2000;
// A loop waiting for a key polls every millisecond; over the network each poll is a message
// each way, so match polls are spaced at least this far apart (a frame is 38 ms).
constexpr uint64_t kPollSpacingMs = 15;
// A rest waiting on the network still looks after the lockstep (probes, repeated inputs)
// at least this often.
constexpr uint64_t kLongestRestMs = 50;
}  // namespace

LockstepPolls::LockstepPolls(net::Lockstep& lockstep, platform::Clock& clock, GameShell& shell,
                             std::function<void()> pump, uint32_t silenceLimitMs)
    : lockstep_(lockstep),
      clock_(clock),
      shell_(shell),
      pump_(std::move(pump)),
      silenceLimitMs_(silenceLimitMs) {}

LockstepPolls::Result LockstepPolls::poll(const uint8_t local[256], bool ok, uint8_t state[256]) {
    if (ok) {
        net::KeyState keys{};
        std::copy(local, local + 256, keys.begin());
        lastLocal_ = net::sampleKeys(keys);
    }
    if (!lockstep_.submitted()) {
        if (lastPollTicks_) {
            const uint64_t ticksPerMs = std::max<uint64_t>(clock_.frequency() / 1000, 1);
            idleUntil(*lastPollTicks_ + kPollSpacingMs * ticksPerMs);
        }
        lastPollTicks_ = clock_.counter();
        lockstep_.submit(lastLocal_);
    }
    const Result result = wait();
    if (result == Result::Ready) {
        std::copy(lockstep_.merged().begin(), lockstep_.merged().end(), state);
    }
    return result;
}

LockstepPolls::Result LockstepPolls::wait() {
    uint64_t lastDraw = 0;
    uint64_t lastPump = clockMs(clock_);
    uint64_t limit = lastPump + silenceLimitMs_ + kBackstopMs;
    for (;;) {
        const net::Lockstep::Status status = lockstep_.advance();
        if (status == net::Lockstep::Status::Ready) {
            return Result::Ready;
        }
        if (status == net::Lockstep::Status::Ended) {
            endMessage_ = lockstep_.endMessage();
            return Result::Ended;
        }
        const uint64_t t = clockMs(clock_);
        if (lockstep_.interrupted() && whileInterrupted_) {
            if (std::optional<std::string> end = whileInterrupted_()) {
                lockstep_.leave(net::GoodbyeReason::Error);
                endMessage_ = std::move(*end);
                return Result::Ended;
            }
            // The silence that counts starts when the other program is back.
            limit = t + silenceLimitMs_ + kBackstopMs;
            shell_.checkStop();
            clock_.sleepMs(1);
            continue;
        }
        if (lockstep_.peerCatchingUp()) {
            // A program started again plays the match so far first; the lockstep still
            // hears from it, or takes it to be gone.
            limit = t + silenceLimitMs_ + kBackstopMs;
        }
        if (t > limit) {
            lockstep_.leave(net::GoodbyeReason::Error);
            endMessage_ = "no input from the other player";
            return Result::Ended;
        }
        if (t - lastPump >= kWindowPumpMs) {
            lastPump = t;
            pump_();
            shell_.checkStop();
        }
        if (lockstep_.showWaiting() && t - lastDraw >= kWaitingRedrawMs) {
            lastDraw = t;
            showLate(shell_);
        }
        if (waitForTraffic_) {
            // Woken by the late input itself; the window's events are due again at the latest.
            const uint64_t sincePump = clockMs(clock_) - lastPump;
            waitForTraffic_(static_cast<uint32_t>(
                kWindowPumpMs - std::min<uint64_t>(sincePump, kWindowPumpMs - 1)));
        } else {
            clock_.sleepMs(1);
        }
    }
}

void LockstepPolls::idleUntil(uint64_t deadline) {
    const uint64_t slice = std::max<uint64_t>(clock_.frequency() / 1000, 1);
    for (uint64_t t = clock_.counter(); t < deadline; t = clock_.counter()) {
        lockstep_.pump();
        const uint64_t wholeMs = std::min((deadline - t) / slice, kLongestRestMs);
        if (waitForTraffic_ && wholeMs > 0) {
            // Woken by what arrives, which the next turn answers at once.
            waitForTraffic_(static_cast<uint32_t>(wholeMs));
        } else {
            clock_.sleepUntil(std::min(deadline, t + slice));
        }
    }
}

}  // namespace netplay
