/*
 * Clamps, encodes and decodes match settings. clamped() bounds only war days and palm trees.
 * encode writes five base bytes and appends two level bytes only when a level is not Normal.
 * decode accepts exactly 5 or 7 bytes and refuses any value that clamped() would change.
 */
#include "game/MatchSettings.h"

#include <algorithm>

// A value outside the named levels falls through to "normal".
const char* levelName(ComputerLevel level) {
    switch (level) {
        case ComputerLevel::Easy:
            return "easy";
        case ComputerLevel::Hard:
            return "hard";
        case ComputerLevel::Normal:
            break;
    }
    return "normal";
}

MatchSettings MatchSettings::clamped() const {
    MatchSettings s = *this;
    s.warDays = std::clamp(warDays, minWarDays, maxWarDays);
    s.palmTrees = std::clamp(palmTrees, minPalmTrees, maxPalmTrees);
    return s;
}

std::vector<uint8_t> MatchSettings::encode() const {
    const MatchSettings s = clamped();
    // Low byte first: 300 war days give 0x2C then 0x01 (256 + 44).
    const auto days = static_cast<uint32_t>(s.warDays);
    std::vector<uint8_t> bytes = {
        static_cast<uint8_t>(s.leftComputer ? 1 : 0), static_cast<uint8_t>(s.rightComputer ? 1 : 0),
        static_cast<uint8_t>(days & 0xFF), static_cast<uint8_t>(days >> 8),
        static_cast<uint8_t>(s.palmTrees)};
    // Both levels Normal keeps the five-byte form, which decodes with Normal levels anyway.
    if (s.leftLevel != ComputerLevel::Normal || s.rightLevel != ComputerLevel::Normal) {
        bytes.push_back(static_cast<uint8_t>(s.leftLevel));
        bytes.push_back(static_cast<uint8_t>(s.rightLevel));
    }
    return bytes;
}

std::optional<MatchSettings> MatchSettings::decode(std::span<const uint8_t> bytes) {
    constexpr auto kHardest = static_cast<uint8_t>(ComputerLevel::Hard);
    const bool withLevels = bytes.size() == encodedWithLevelsSize;
    // The size is checked before any index is read, so bytes[0] and bytes[1] exist here.
    if ((bytes.size() != encodedSize && !withLevels) || bytes[0] > 1 || bytes[1] > 1) {
        return std::nullopt;
    }
    if (withLevels && (bytes[5] > kHardest || bytes[6] > kHardest)) {
        return std::nullopt;
    }
    MatchSettings s;
    s.leftComputer = bytes[0] != 0;
    s.rightComputer = bytes[1] != 0;
    // For example, bytes 0 and 0 give 0 war days, which the clamped() check below refuses.
    s.warDays = bytes[2] | (bytes[3] << 8);
    s.palmTrees = bytes[4];
    if (withLevels) {
        s.leftLevel = static_cast<ComputerLevel>(bytes[5]);
        s.rightLevel = static_cast<ComputerLevel>(bytes[6]);
    }
    // Catches war days of 0 and palm trees of 0 or above 10; the flags and levels were checked
    // above.
    if (s.clamped() != s) {
        return std::nullopt;
    }
    return s;
}
