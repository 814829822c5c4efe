/*
 * Opens a LAN beacon and keeps its answer current: the game port, the machine name, the encoded
 * settings and a busy flag. poll rebuilds the settings bytes and hands a new answer to the beacon
 * only when settings or busy changed. It then lets the beacon answer the probes that arrived.
 */
#include "game/netplay/LanAnnounce.h"

namespace netplay {

LanAnnounce::LanAnnounce(uint16_t gamePort, uint16_t discoveryPort,
                         const std::function<void(const std::string&)>& log) {
    std::string error;
    beacon_ = net::LanBeacon::open(discoveryPort, error);
    // beacon_ stays null, so every poll returns at once.
    if (beacon_ == nullptr) {
        log("not found on the local network: " + error);
        return;
    }
    answer_.gamePort = gamePort;
    answer_.name = net::lan::machineName();
    answer_.settings = MatchSettings{}.encode();
    beacon_->setAnswer(answer_);
}

void LanAnnounce::poll(uint64_t nowMs, const std::optional<MatchSettings>& settings, bool busy) {
    if (beacon_ == nullptr) {
        return;
    }
    // With no settings given, the last settings answered stay.
    std::vector<uint8_t> shown = answer_.settings;
    if (settings) {
        // The right player is the joiner's, as the lobby shows it.
        MatchSettings theirs = *settings;
        theirs.rightComputer = false;
        shown = theirs.encode();
    }
    if (shown != answer_.settings || busy != answer_.busy) {
        answer_.settings = std::move(shown);
        answer_.busy = busy;
        beacon_->setAnswer(answer_);
    }
    beacon_->poll(nowMs);
}

}  // namespace netplay
