/*
 * Gathers the milliseconds between frame ends during a match, leaving out intervals that held a
 * lockstep wait. It then joins them with the lockstep's summary, the scores and the transport's
 * byte counts into one report line. start() clears what the previous match measured.
 */
#include "game/netplay/MatchReport.h"

#include <algorithm>
#include <cstddef>

#include "engine/net/EnetTransport.h"
#include "engine/net/Lockstep.h"

namespace netplay {

namespace {

uint32_t percentile(std::vector<uint32_t> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    // The index rounds down: with 5 values and 0.99, 0.99 × 4 = 3.96 gives index 3, so the p99 of
    // a short list is below its maximum.
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    // The vector comes by value, so nth_element's partial reordering touches a copy and the
    // recorded intervals keep their order.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

}  // namespace

void MatchReport::start() {
    lastFrameMs_.reset();
    lastInterruptions_ = 0;
    lastInterrupted_ = false;
    frameIntervals_.clear();
}

void MatchReport::frameEnded(uint64_t nowMs, const net::Lockstep& lockstep) {
    // The connection can go at the end of one frame and the wait fill the next: an interval
    // that began interrupted, or saw an interruption begin, held a wait.
    const uint32_t interruptions = lockstep.stats().interruptions;
    // Both tests use the previous frame's end, so the interval in which a pause began, or through
    // which one lasted, is the one dropped.
    const bool paused = lastInterrupted_ || interruptions != lastInterruptions_;
    lastInterruptions_ = interruptions;
    lastInterrupted_ = lockstep.interrupted();
    if (lastFrameMs_ && !paused) {
        frameIntervals_.push_back(
            static_cast<uint32_t>(std::min<uint64_t>(nowMs - *lastFrameMs_, UINT32_MAX)));
    }
    lastFrameMs_ = nowMs;
}

std::string MatchReport::line(const net::Lockstep& lockstep,
                              const std::optional<GameShell::Scores>& scores,
                              const net::EnetTransport* enet) const {
    std::string line = lockstep.summary();
    line += ", frame interval median " + std::to_string(percentile(frameIntervals_, 0.5)) +
            " ms, p99 " + std::to_string(percentile(frameIntervals_, 0.99)) + " ms";
    if (scores) {
        line += ", points " + std::to_string(scores->left) + " to " + std::to_string(scores->right);
    }
    if (enet != nullptr) {
        line += ", UDP " + std::to_string(enet->bytesSent()) + " bytes sent, " +
                std::to_string(enet->bytesReceived()) + " received";
    }
    return line;
}

}  // namespace netplay
