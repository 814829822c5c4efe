/*
 * Wraps a LanSearch. Each poll refreshes the hosts found and keeps the first five as the numbered
 * list. keys turns a fresh press of 1 to 5 into a single pending choice, which takeChoice hands
 * out once. lines and draw show the list under a title, with a prompt line last.
 */
#include "game/netplay/LanPicker.h"

#include <algorithm>
#include <utility>

#include "game/GameShell.h"
#include "game/MatchSettings.h"
#include "platform/KeyCodes.h"

namespace netplay {

namespace {
constexpr int32_t kTitleY = 240;
constexpr int32_t kListY = 290;
constexpr int32_t kListStep = 22;
}  // namespace

std::unique_ptr<LanPicker> LanPicker::open(std::vector<net::Endpoint> targets, std::string& error) {
    std::unique_ptr<net::LanSearch> search = net::LanSearch::open(std::move(targets), error);
    if (search == nullptr) {
        return nullptr;
    }
    // The constructor is private, so open is the only way to get a picker, and it fails only with
    // the search.
    return std::unique_ptr<LanPicker>(new LanPicker(std::move(search)));
}

void LanPicker::poll(uint64_t nowMs) {
    search_->poll(nowMs);
    const std::vector<net::LanSearch::Host> found = search_->hosts(nowMs);
    // In the order first heard, so that a game keeps its number while it answers.
    shown_.assign(found.begin(),
                  found.begin() + static_cast<std::ptrdiff_t>(std::min(found.size(), kListed)));
}

void LanPicker::keys(const uint8_t state[256]) {
    for (std::size_t i = 0; i < kListed; ++i) {
        // DIK_1 to DIK_5 are consecutive key codes; the high bit of a state byte means down.
        const bool down = (state[DIK_1 + i] & 0x80) != 0;
        // Only a press not held at the last poll counts, on a listed game that is not busy, and
        // never while a choice waits.
        if (down && !held_[i] && i < shown_.size() && !shown_[i].busy && !choice_) {
            choice_ = shown_[i];
        }
        // Updated for every key, so holding one down never picks twice.
        held_[i] = down;
    }
}

std::optional<net::LanSearch::Host> LanPicker::takeChoice() {
    return std::exchange(choice_, std::nullopt);
}

std::string LanPicker::describe(const net::LanSearch::Host& host) {
    std::string line = host.name;
    // Settings that fail to decode leave the name alone on the line.
    if (const std::optional<MatchSettings> settings = MatchSettings::decode(host.settings)) {
        line += ", war days " + std::to_string(settings->warDays) + ", palm trees " +
                std::to_string(settings->palmTrees);
    }
    return host.busy ? line + ", playing" : line;
}

std::vector<std::string> LanPicker::lines() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        lines.push_back(std::to_string(i + 1) + "  " + describe(shown_[i]));
    }
    lines.push_back(shown_.empty() ? "no game found yet" : "press its number to join a game");
    return lines;
}

void LanPicker::draw(GameShell& shell) const {
    shell.drawTitleLine(kTitleY, "games on the local network");
    int32_t y = kListY;
    for (const std::string& line : lines()) {
        shell.drawStatusLine(y, line);
        // Lines are 22 apart from 290, so the prompt of a full five-game list is drawn at 400.
        y += kListStep;
    }
}

}  // namespace netplay
