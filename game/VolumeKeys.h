// The volume keys of a run the player plays: F9 steps the effects' volume and F10 the
// music's, a quarter down a press from full to off and then back to full, shown for a moment
// in a small line at the foot of the page and kept in the settings file. They work wherever
// the main loop runs (menu, match, end screen). The keys come through the keyboard poll like
// any other, but a volume is no part of the game's state: a journal replays the same at any
// volume.
#pragma once

#include <cstdint>

#include "game/Preferences.h"
#include "game/ShellObserver.h"
#include "platform/KeyCodes.h"

class KorDX;
class RememberedChoices;
class TForm1;

class VolumeKeys final : public ShellObserver {
public:
    static constexpr uint8_t effectsKey = DIK_F9;
    static constexpr uint8_t musicKey = DIK_F10;
    static constexpr int32_t step = 25;  // percent a press
    // How long the line stays, in frames (about two seconds).
    static constexpr int32_t shownFrames = 50;

    // `form` and `choices` outlive this observer; the volumes start from `choices`.
    VolumeKeys(TForm1& form, RememberedChoices& choices);

    void frameEnded() override;
    void drawOverlay() override;
    void idleUntil(uint64_t deadline) override;

    // The next volume after `percent` on a press: a step down, and full again after off.
    static int32_t stepDown(int32_t percent);
    // Sets the mixer of `device` (if it has one) to the volumes of `prefs`: a volume in
    // percent as that share of the samples, off when muted.
    static void apply(KorDX& device, const Preferences& prefs);

private:
    // Applies the volumes once the device is there (its sound starts with the window).
    void sync();

    TForm1& form_;                // not owned
    RememberedChoices& choices_;  // not owned
    bool applied_ = false;
    int32_t lineFrames_ = 0;  // frames the line still shows
};
