// The joiner given no address: the games found on the local network, listed over sky and sea,
// and the one whose number the player presses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/LanSearch.h"

class GameShell;

namespace netplay {

class LanPicker final {
public:
    static constexpr std::size_t kListed = 5;

    // Probes `targets` (LanSearch::defaultTargets() in the program); null, with the reason
    // in `error`, when no socket can be had.
    static std::unique_ptr<LanPicker> open(std::vector<net::Endpoint> targets, std::string& error);

    void poll(uint64_t nowMs);
    // One keyboard poll's state: a number key newly down picks the game listed under it.
    void keys(const uint8_t state[256]);
    // The game picked (its name and where it listens), once.
    std::optional<net::LanSearch::Host> takeChoice();
    void draw(GameShell& shell) const;
    // The games listed now, under the numbers 1, 2, ...
    const std::vector<net::LanSearch::Host>& shown() const { return shown_; }
    // One game as a line lists it: its name and its settings.
    static std::string describe(const net::LanSearch::Host& host);
    // The lines drawn: what is found, numbered, or what it waits for.
    std::vector<std::string> lines() const;

private:
    explicit LanPicker(std::unique_ptr<net::LanSearch> search) : search_(std::move(search)) {}

    std::unique_ptr<net::LanSearch> search_;
    std::vector<net::LanSearch::Host> shown_;
    std::vector<bool> held_ = std::vector<bool>(kListed, false);
    std::optional<net::LanSearch::Host> choice_;
};

}  // namespace netplay
