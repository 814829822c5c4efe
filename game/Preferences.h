// What a player chooses that outlives a run: the menu's last settings (sides, computer levels,
// war days, palm trees), the sound volumes, the players' keys and controller buttons. A value read
// from and written to the settings file; the design's values when the file has nothing to say.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/KeyBindings.h"
#include "game/MatchSettings.h"
#include "game/PadBindings.h"

struct Preferences {
    static constexpr int32_t maxVolume = 100;
    // Longer lines are damage, not settings: the reader refuses them without keeping them.
    static constexpr std::size_t maxLineLength = 1024;
    // A settings file is a few hundred bytes; more than this is not one.
    static constexpr std::size_t maxFileSize = 64 * 1024;

    MatchSettings match;
    int32_t effectsVolume = maxVolume;  // 0..maxVolume percent
    int32_t musicVolume = maxVolume;    // 0..maxVolume percent
    bool muted = false;
    // The players' keys; the design's unless the file gives others.
    KeyBindings keys;
    // The controllers' buttons for those actions; the design's unless the file gives others.
    PadBindings pads;
    // Entries this program does not know, kept word for word so that writing the file back
    // never drops what a newer version (or the player) put there.
    std::vector<std::string> unknownLines;

    bool operator==(const Preferences&) const = default;

    // The file's text: one "name = value" a line after a short note, then the unknown lines.
    std::string format() const;

    // Reads `text` over the values already in `prefs`: every good line sets its value, every
    // damaged one (an unknown value, a number out of range, a line too long, bytes that are
    // not text) leaves the value as it was. The result is empty when all lines were good,
    // else one line naming the first problem and how many more there were.
    static std::string parse(std::string_view text, Preferences& prefs);
};
