/*
 * Holds the preferences loaded at start. It puts their match settings on the menu once, and when a
 * start is chosen it stores the menu's settings, writing the file only when something changed.
 * Both menu hooks return false.
 */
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
    if (form_.menu != nullptr) {
        Preferences chosen = prefs_;
        chosen.match = form_.menu->settings();
        store(chosen);
    }
    return false;
}

void RememberedChoices::store(const Preferences& prefs) {
    // Equal preferences skip the write, so starting again with unchanged settings leaves the file
    // alone.
    if (prefs == prefs_) {
        return;
    }
    prefs_ = prefs;
    if (!writable_ || path_.empty()) {
        return;
    }
    std::string error;
    if (!settingsfile::save(path_, prefs_, error)) {
        // Said once: the game goes on, and later changes would only repeat it.
        std::fprintf(stderr, "corvana: %s\n", error.c_str());
        writable_ = false;
    }
}
