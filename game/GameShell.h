// What code around the game (a network session, a replay) may ask of it; the main form
// implements it. The network session asks nothing else of the game, so the form, the menu
// and the match can change behind it. Observers are not owned: one must be removed before
// it goes, or outlive the shell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/MatchSettings.h"

class ShellObserver;

class GameShell {
public:
    // The points both sides reached in the last match to end.
    struct Scores {
        int32_t left = 0;
        int32_t right = 0;
    };

    virtual ~GameShell() = default;

    virtual void addObserver(ShellObserver& observer) = 0;
    virtual void removeObserver(ShellObserver& observer) = 0;

    // True while the menu is the scene shown.
    virtual bool inMenu() const = 0;
    // The settings the menu shows now; nothing before it exists (loading, intro).
    virtual std::optional<MatchSettings> menuSettings() const = 0;
    // While set, the menu's right player reads "remote".
    virtual void showRightRemote(bool remote) = 0;
    // While set, a match's "paused" line names who paused: the pause key of the network
    // match's left player (P) or of its right (Pause). Unset, either key just pauses.
    virtual void namePausers(bool named) = 0;
    // The menu's left player becomes the human at this keyboard (a host's default).
    virtual void setMenuLeftHuman() = 0;
    // From the menu (and only there) to a match that both programs of a network match, and
    // its replay, play alike: the game's random numbers seeded with `seed`, the frame count
    // and the key history from zero, nothing left of an earlier match, then "start!" as the
    // menu does it. Blocks for the shutter and the first phase's intro screen.
    virtual void startSeededMatch(const MatchSettings& settings, uint32_t seed) = 0;
    // When Escape was hit this frame: the exit question, and after a yes the main loop ends
    // with this frame.
    virtual void offerExit() = 0;
    // True from the frame in which the exit was confirmed: the program is about to close.
    virtual bool quitChosen() const = 0;
    // The end screen's points of the last match; nothing before the first.
    virtual std::optional<Scores> lastScores() const = 0;

    // Adds a hint to the small line at the menu's foot ("F1 network play"), once.
    virtual void addMenuHint(const std::string& hint) = 0;

    // True when the key (a DIK code) went down in the frame's keyboard poll.
    virtual bool keyHit(uint8_t code) const = 0;

    // One line of text centred on x 320 with its top at `y` on the back buffer: the small
    // white text font, or the big sprite font of titles.
    virtual void drawStatusLine(int32_t y, const std::string& text) = 0;
    virtual void drawTitleLine(int32_t y, const std::string& text) = 0;
    // Fills the band of rows top..top + height - 1 across the back buffer with black, so that
    // lines drawn over it read on any page and can be drawn again with other text.
    virtual void clearBand(int32_t top, int32_t height) = 0;
    // The main loop's frame period in milliseconds.
    virtual int32_t framePeriodMs() const = 0;
    // Shows the back buffer as it stands (no update, no pacing).
    virtual void present() = 0;
    // Ends the program here (by unwinding) when a signal or a close request came.
    virtual void checkStop() = 0;

    // The digest of everything a match shared by two programs depends on (see StateHash.h).
    virtual uint64_t matchStateHash() const = 0;
};
