// Something outside the game that follows the main form's frames: a network session, a
// recording, a replay. Any number observe one form, called in the order they were added.
#pragma once

#include <cstdint>

class ShellObserver {
public:
    virtual ~ShellObserver() = default;

    // At the start of every menu frame. True when it dealt with the frame itself (drew its
    // own screen, or started a match): the menu then does nothing this frame and the
    // observers after this one are not asked.
    virtual bool menuFrame() { return false; }
    // "start!" was chosen in the menu. True when it dealt with it (started a match itself,
    // or keeps the menu up): the observers after this one are not asked. False everywhere
    // lets the menu start a local match.
    virtual bool startChosen() { return false; }
    // Over every finished page of the main loop, just before it is presented.
    virtual void drawOverlay() {}
    // The end of every main-loop frame, after presenting and pacing.
    virtual void frameEnded() {}
    // The rest of a frame's period, or a slice of a pause, lasts until the clock's counter
    // reaches `deadline`: time to look after a connection. May return early; whatever is
    // left is slept.
    virtual void idleUntil(uint64_t /*deadline*/) {}
};
