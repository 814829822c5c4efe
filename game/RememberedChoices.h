// Carries the menu's choices from one run to the next: the first menu frame shows the
// choices the settings file holds, and every "start!" writes the menu's choices back when they
// changed; the volume keys write theirs through it too. Only a run the player plays uses it;
// recordings, replays and tests start from the design's menu so that a journal never depends on
// whoever plays it back.
#pragma once

#include <string>

#include "game/Preferences.h"
#include "game/ShellObserver.h"

class TForm1;

class RememberedChoices final : public ShellObserver {
public:
    // `form` outlives this observer. `writable` false keeps the file as it is (it could not
    // be read whole); `path` empty means there is no place for one.
    RememberedChoices(TForm1& form, Preferences prefs, std::string path, bool writable);

    bool menuFrame() override;
    bool startChosen() override;

    const Preferences& prefs() const { return prefs_; }
    // Makes `prefs` the choices of this run and writes them to the file when they differ
    // from what it holds (once the file is known to be unwritable, only the run keeps them).
    void store(const Preferences& prefs);

private:
    TForm1& form_;  // not owned
    Preferences prefs_;
    std::string path_;
    bool writable_;
    bool shown_ = false;
};
