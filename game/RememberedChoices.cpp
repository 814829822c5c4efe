#include "game/RememberedChoices.h"

#include <cstdio>
#include <utility>

#include "game/MMenu.h"
#include "game/SettingsFile.h"
#include "game/Unit1.h"

RememberedChoices::RememberedChoices(TForm1& form, Preferences prefs, std::string path,
                                     bool writable)
    : form_(form), prefs_(std::move(prefs)), path_(std::move(path)), writable_(writable) {}

bool RememberedChoices::menuFrame() {
    if (!shown_ && form_.menu != nullptr) {
        form_.menu->show(prefs_.match);
        shown_ = true;
    }
    return false;
}

bool RememberedChoices::startChosen() {
    if (form_.menu == nullptr) {
        return false;
    }
    const MatchSettings chosen = form_.menu->settings();
    if (chosen == prefs_.match || !writable_ || path_.empty()) {
        prefs_.match = chosen;
        return false;
    }
    prefs_.match = chosen;
    std::string error;
    if (!settingsfile::save(path_, prefs_, error)) {
        // Said once: the game goes on, and later starts would only repeat it.
        std::fprintf(stderr, "corvana: %s\n", error.c_str());
        writable_ = false;
    }
    return false;
}
