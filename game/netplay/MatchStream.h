// One match as played so far, the way it travels to a program that plays it again from the
// start: its greeting (seed and settings), every merged poll as the two sides' samples and
// every frame's state. The host keeps one for the match it plays, so that a joiner started
// again can be sent it; that joiner builds its own from what arrives, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/net/Messages.h"
#include "engine/net/Transport.h"
#include "game/MatchSettings.h"

namespace netplay {

class MatchStream final {
public:
    // What a program keeps of a match at most (an hour of polls and then some); a sender
    // claiming more is not followed.
    static constexpr std::size_t kMaxPolls = std::size_t{1} << 22;

    // The host: a new match begins; `start` is its greeting.
    void begin(const net::Hello& start);
    // One poll as the game got it (a merged key state); false, and nothing kept, when it is
    // not one (the stream can no longer be sent).
    bool poll(const uint8_t state[256]);
    void frame(uint64_t hash);
    // Queues the whole match so far on `link`, in messages a watcher also reads.
    void sendTo(net::Transport& link) const;

    // The receiving side: takes one message of the stream in; false when it does not fit
    // (out of order, too much, or not part of a stream).
    bool take(const net::Message& message);

    bool started() const { return started_; }
    const net::Hello& start() const { return start_; }
    std::size_t polls() const { return left_.size(); }
    std::size_t frames() const { return hashes_.size(); }
    uint8_t left(std::size_t poll) const { return left_[poll]; }
    uint8_t right(std::size_t poll) const { return right_[poll]; }
    uint64_t hash(std::size_t frame) const { return hashes_[frame]; }

private:
    bool started_ = false;
    net::Hello start_;
    std::vector<uint8_t> left_;
    std::vector<uint8_t> right_;
    std::vector<uint64_t> hashes_;
};

}  // namespace netplay
