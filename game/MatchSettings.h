// What a match is played with: who plays each side, the war days and the palm trees per
// island. A value: the menu hands one out, the main form starts a match with it, the match
// controller keeps its own copy, and a network greeting and a match journal's header carry it
// as five bytes. The limits below are the only ones: the menu keeps its lines within them and
// the decoder refuses anything outside, so what the menu shows is what both sides play.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// How well a computer player flies and aims. Normal is the design's player; the others differ
// only in reaction, aim and choice of target, never in keys, energy or physics.
enum class ComputerLevel : uint8_t { Easy = 0, Normal = 1, Hard = 2 };

// "easy", "normal" or "hard": the menu's and the settings file's word for a level.
const char* levelName(ComputerLevel level);

struct MatchSettings {
    static constexpr int32_t minWarDays = 1;
    // The most the encoding's two bytes hold; far beyond what the menu reaches in play.
    static constexpr int32_t maxWarDays = 0xFFFF;
    static constexpr int32_t minPalmTrees = 1;
    // A player's palm array holds exactly this many.
    static constexpr int32_t maxPalmTrees = 10;
    static constexpr std::size_t encodedSize = 5;
    // With the two computer levels after the design's five bytes.
    static constexpr std::size_t encodedWithLevelsSize = 7;

    // The menu's start values: the computer on the left, a human on the right, five days,
    // three palm trees each.
    bool leftComputer = true;
    bool rightComputer = false;
    int32_t warDays = 5;
    int32_t palmTrees = 3;
    // Only read for a side the computer plays. Not part of the five encoded bytes.
    ComputerLevel leftLevel = ComputerLevel::Normal;
    ComputerLevel rightLevel = ComputerLevel::Normal;

    bool operator==(const MatchSettings&) const = default;

    // The same settings with each number brought within its limits.
    MatchSettings clamped() const;
    // Five bytes: left computer (0 or 1), right computer, war days (little-endian 16 bits),
    // palm trees; then, only when a level is not normal, the left and the right level (so
    // settings of the design's levels encode as they always have). Numbers out of range are
    // clamped first.
    std::vector<uint8_t> encode() const;
    // Nothing for bytes that are not settings (wrong size, a flag other than 0 or 1, a number
    // or a level outside its limits). Five bytes give normal levels.
    static std::optional<MatchSettings> decode(std::span<const uint8_t> bytes);
};
