// One sound effect or music piece: a WAV file from the data pack, loaded whole into one
// mixer voice. One voice means one Sound sounds once at a time: playing it again restarts it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/KorBase.h"
#include "engine/media/Mixer.h"

class Mixer;
class MixerVoice;

class Sound final : public KorBase {
public:
    // Loads `fileName` (a WAV with the plain 44-byte header) through the file manager. In
    // silent mode nothing is opened and the sound stays empty. A damaged file ends the
    // program through the error dialog.
    Sound(KorDX* owner, const std::string& fileName);
    // Releases the voice, which silences it.
    ~Sound() override;

    // These five do nothing (getFrequency answers 0) when the sound is empty or the display
    // device's soundEnabled is false.

    // Restarts from the first sample, once or looping.
    void play(bool loop);
    // Silences the sound; the position is kept until the next play() rewinds it.
    void stop();
    // Playback rate in Hz; 0 = the file's own rate. Rates the mixer cannot play are ignored.
    void setFrequency(int32_t hz);
    // Hundredths of a dB: -10000 left only, 0 centre, 10000 right only; beyond acts as +-10000.
    void setPan(int32_t pan);
    int32_t getFrequency();
    // Which volume the sound follows (an effect unless told); works in silent mode too.
    void setKind(SoundKind kind);

    // The sound's voice; null when empty. Owned by the mixer.
    MixerVoice* buffer = nullptr;

private:
    bool active() const;

    std::shared_ptr<Mixer> mixer_;  // keeps the voice's owner alive as long as the sound
};

// The pan for a source at world x with the view scrolled by scrollX: 0 at the centre of the
// 640-pixel screen, -5000 and 5000 at its edges, unclamped beyond. Integer arithmetic, the
// division truncating toward zero.
int32_t panForScreenX(int32_t x, int32_t scrollX);

// Plays `sound` once, panned by where world x lies on the screen (the owner's scrollX).
void playAt(Sound* sound, int32_t x);
