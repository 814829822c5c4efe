// The options screen, opened from the menu with F2 (a controller's shoulder button presses
// it): each player's actions with their keys and controller buttons, the two volumes, the
// sound on or off, and "defaults". Up and down choose a line, left and right change a volume,
// Return or either Shift on an action waits for its new key or button (the side's own
// controller gives a button; a key or button another action has is swapped with it; Escape
// keeps the old one), and on "defaults" gives back the design's keys, buttons and full
// volumes. Escape leaves and keeps the choices in the settings file. Every key the screen
// reads is a key code of the design or a controller's own code, so either player's keys and a
// controller (d-pad or stick, Start or fire, Back) work it, and a journal replays it; new keys
// and buttons take effect at the next start, the volumes at once.
#pragma once

#include <cstdint>

#include "game/Preferences.h"
#include "game/ShellObserver.h"
#include "platform/KeyCodes.h"

class RememberedChoices;
class TForm1;

class OptionsScreen final : public ShellObserver {
public:
    static constexpr uint8_t openKey = DIK_F2;
    // Ten action lines (the left player's five, then the right's), effects, music, sound,
    // defaults.
    static constexpr int32_t effectsLine = 2 * KeyBindings::actionCount;
    static constexpr int32_t musicLine = effectsLine + 1;
    static constexpr int32_t soundLine = effectsLine + 2;
    static constexpr int32_t defaultsLine = effectsLine + 3;
    static constexpr int32_t lineCount = defaultsLine + 1;
    static constexpr int32_t volumeStep = 10;

    // `form` and `choices` outlive the screen. `running` are the bindings this run started
    // with: the keyboard's key for each code the screen reads.
    OptionsScreen(TForm1& form, RememberedChoices& choices, const KeyBindings& running);

    bool menuFrame() override;

    bool open() const { return open_; }
    int32_t selected() const { return selected_; }
    bool waitingForKey() const { return waiting_; }
    const Preferences& draft() const { return draft_; }

private:
    void handleKeys();
    void takeKey();
    bool takeButton(int32_t side, int32_t action);
    void leave();
    void draw();

    TForm1& form_;                // not owned
    RememberedChoices& choices_;  // not owned
    KeyBindings running_;
    Preferences draft_;
    bool open_ = false;
    bool waiting_ = false;
    int32_t selected_ = 0;
};
