// The host on the local network: answers the probes of joiners looking for a game with this
// machine's name, the game's port and the menu's settings as they stand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/LanBeacon.h"
#include "game/MatchSettings.h"

namespace netplay {

class LanAnnounce final {
public:
    // Answers on `discoveryPort` of every interface; when that cannot be had the reason goes
    // to `log` and the host is found only by its address.
    LanAnnounce(uint16_t gamePort, uint16_t discoveryPort,
                const std::function<void(const std::string&)>& log);

    // Answers what has arrived. `settings` is the menu's (none: not in the menu); `busy`, a
    // player is connected already.
    void poll(uint64_t nowMs, const std::optional<MatchSettings>& settings, bool busy);
    bool listening() const { return beacon_ != nullptr; }

private:
    std::unique_ptr<net::LanBeacon> beacon_;
    net::lan::Answer answer_;
};

}  // namespace netplay
