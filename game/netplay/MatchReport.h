// The statistics line at the end of every network match: the lockstep's own summary (frames,
// input delay, round trip, stalls), how evenly frames followed each other, the points, and
// the bytes each way on the real transport.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/GameShell.h"

namespace net {
class EnetTransport;
class Lockstep;
}  // namespace net

namespace netplay {

class MatchReport final {
public:
    // A new match: nothing measured yet.
    void start();
    // A frame of the match ended at `nowMs`, run by `lockstep`. A frame that held a wait for
    // the other player is left out of the intervals: the interruptions have their own part of
    // the line.
    void frameEnded(uint64_t nowMs, const net::Lockstep& lockstep);
    // The line; `scores` when the match reached its end screen, `enet` when it ran on the
    // real transport.
    std::string line(const net::Lockstep& lockstep, const std::optional<GameShell::Scores>& scores,
                     const net::EnetTransport* enet) const;

private:
    std::optional<uint64_t> lastFrameMs_;
    // The lockstep's interruptions at the last frame's end, and whether one was on.
    uint32_t lastInterruptions_ = 0;
    bool lastInterrupted_ = false;
    std::vector<uint32_t> frameIntervals_;  // milliseconds between frame ends
};

}  // namespace netplay
