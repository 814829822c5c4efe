/*
 * Records a match as left and right samples for each poll plus a state hash for each frame, and
 * moves it between programs. The host fills it through begin(), poll() and frame(). sendTo()
 * writes the greeting, then poll runs and hash runs in chunks. A receiver rebuilds it with take(),
 * which accepts only a host greeting first, then only runs that continue exactly where the stored
 * data ends.
 */
#include "game/netplay/MatchStream.h"

#include <algorithm>
#include <variant>

#include "engine/net/KeySamples.h"

namespace netplay {

void MatchStream::begin(const net::Hello& start) {
    started_ = true;
    start_ = start;
    left_.clear();
    right_.clear();
    hashes_.clear();
}

bool MatchStream::poll(const uint8_t state[256]) {
    net::KeyState keys{};
    std::copy(state, state + 256, keys.begin());
    const std::optional<std::pair<uint8_t, uint8_t>> samples = net::splitMerged(keys);
    // A state splitMerged() cannot split, or a full stream, adds to neither side, so left_ and
    // right_ always keep equal lengths.
    if (!samples || left_.size() >= kMaxPolls) {
        return false;
    }
    left_.push_back(samples->first);
    right_.push_back(samples->second);
    return true;
}

void MatchStream::frame(uint64_t hash) {
    // Hashes past the cap are dropped without a word, unlike poll(), which reports a refusal.
    if (hashes_.size() < kMaxPolls) {
        hashes_.push_back(hash);
    }
}

void MatchStream::sendTo(net::Transport& link) const {
    link.send(net::encode(start_));
    // Each poll run holds at most kMaxPollsPerRun polls and is tagged with its first index. If
    // that limit were 100, 250 polls would go as runs starting at 0, 100 and 200, the last holding
    // 50.
    for (std::size_t at = 0; at < left_.size(); at += net::kMaxPollsPerRun) {
        const std::size_t n = std::min(left_.size() - at, net::kMaxPollsPerRun);
        const auto from = static_cast<std::ptrdiff_t>(at);
        const auto to = from + static_cast<std::ptrdiff_t>(n);
        link.send(net::encode(net::PollRun{static_cast<uint32_t>(at),
                                           {left_.begin() + from, left_.begin() + to},
                                           {right_.begin() + from, right_.begin() + to}}));
    }
    for (std::size_t at = 0; at < hashes_.size(); at += net::kMaxHashesPerRun) {
        const std::size_t n = std::min(hashes_.size() - at, net::kMaxHashesPerRun);
        const auto from = hashes_.begin() + static_cast<std::ptrdiff_t>(at);
        link.send(net::encode(
            net::HashRun{static_cast<uint32_t>(at),
                         std::vector<uint64_t>(from, from + static_cast<std::ptrdiff_t>(n))}));
    }
    link.flush();
}

bool MatchStream::take(const net::Message& message) {
    if (const auto* hello = std::get_if<net::Hello>(&message)) {
        // A second greeting, or one not from the host, is refused, so take() never restarts a
        // stream already begun.
        if (started_ || !hello->fromHost) {
            return false;
        }
        begin(*hello);
        return true;
    }
    if (const auto* polls = std::get_if<net::PollRun>(&message)) {
        if (!started_ || polls->firstPoll != left_.size() ||
            left_.size() + polls->left.size() > kMaxPolls) {
            return false;
        }
        left_.insert(left_.end(), polls->left.begin(), polls->left.end());
        right_.insert(right_.end(), polls->right.begin(), polls->right.end());
        return true;
    }
    if (const auto* states = std::get_if<net::HashRun>(&message)) {
        if (!started_ || states->firstFrame != hashes_.size() ||
            hashes_.size() + states->hashes.size() > kMaxPolls) {
            return false;
        }
        hashes_.insert(hashes_.end(), states->hashes.begin(), states->hashes.end());
        return true;
    }
    return false;
}

}  // namespace netplay
