// Where the player's preferences live and how they reach the disk. Reading never fails the
// program: a missing file gives the design's values, a damaged one what it still holds, and a
// message of one line says what was wrong. Writing goes to a temporary file that is renamed
// over the old one, so a crash leaves either the old file or the new one, never half of one.
#pragma once

#include <string>

#include "game/Preferences.h"

namespace settingsfile {

// $XDG_CONFIG_HOME/corvana/settings, else $HOME/.config/corvana/settings (relative values are
// ignored, as the base directory rules say); empty when neither gives a place.
std::string defaultPath();

struct Loaded {
    Preferences prefs;
    // Empty when the file was good or absent; else one line for the player.
    std::string message;
    // False when a file is there but could not be read whole: writing over it then would
    // lose what it holds, so the run keeps its choices to itself.
    bool writable = true;
};

// The preferences in the file at `path` (the design's values where it is silent).
Loaded load(const std::string& path);

// Writes `prefs` to `path`, creating its folder. False with `error` set when it could not.
bool save(const std::string& path, const Preferences& prefs, std::string& error);

}  // namespace settingsfile
