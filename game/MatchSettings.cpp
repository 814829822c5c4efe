#include "game/MatchSettings.h"

#include <algorithm>

MatchSettings MatchSettings::clamped() const {
    MatchSettings s = *this;
    s.warDays = std::clamp(warDays, minWarDays, maxWarDays);
    s.palmTrees = std::clamp(palmTrees, minPalmTrees, maxPalmTrees);
    return s;
}

std::vector<uint8_t> MatchSettings::encode() const {
    const MatchSettings s = clamped();
    const auto days = static_cast<uint32_t>(s.warDays);
    return {static_cast<uint8_t>(s.leftComputer ? 1 : 0),
            static_cast<uint8_t>(s.rightComputer ? 1 : 0), static_cast<uint8_t>(days & 0xFF),
            static_cast<uint8_t>(days >> 8), static_cast<uint8_t>(s.palmTrees)};
}

std::optional<MatchSettings> MatchSettings::decode(std::span<const uint8_t> bytes) {
    if (bytes.size() != encodedSize || bytes[0] > 1 || bytes[1] > 1) {
        return std::nullopt;
    }
    MatchSettings s;
    s.leftComputer = bytes[0] != 0;
    s.rightComputer = bytes[1] != 0;
    s.warDays = bytes[2] | (bytes[3] << 8);
    s.palmTrees = bytes[4];
    if (s.clamped() != s) {
        return std::nullopt;
    }
    return s;
}
