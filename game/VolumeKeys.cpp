/*
 * Turns F9 and F10 presses into stepped volumes. frameEnded polls both keys, stores the new
 * preferences in the remembered choices, sets the mixer and starts a frame countdown. While that
 * countdown runs, drawOverlay shows the volume line. sync applies the stored volumes once, on
 * whichever callback first finds the device.
 */
#include "game/VolumeKeys.h"

#include <string>

#include "engine/core/KorDX.h"
#include "engine/graphics/KorFont.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorInput.h"
#include "engine/media/KorSound.h"
#include "engine/media/Mixer.h"
#include "game/RememberedChoices.h"
#include "game/Unit1.h"

namespace {

constexpr int32_t kLineY = 462;
constexpr uint32_t kLineColour = 0xFFFFFF;

std::string describe(int32_t percent) {
    return percent == 0 ? std::string("off") : std::to_string(percent) + " %";
}

}  // namespace

VolumeKeys::VolumeKeys(TForm1& form, RememberedChoices& choices) : form_(form), choices_(choices) {}

int32_t VolumeKeys::stepDown(int32_t percent) {
    if (percent <= 0) {
        return Preferences::maxVolume;
    }
    // A volume between the steps (written in the file by hand) goes to the step below it.
    return ((percent - 1) / step) * step;
}

void VolumeKeys::apply(KorDX& device, const Preferences& prefs) {
    // With no sound device or no mixer nothing is set, yet sync still marks the volumes as
    // applied.
    if (device.sound == nullptr || device.sound->directSound == nullptr) {
        return;
    }
    Mixer& mixer = *device.sound->directSound;
    const auto share = [&prefs](int32_t percent) {
        // A volume equal to Preferences::maxVolume gives a gain of 1.0, and muting gives 0 for
        // both kinds of sound.
        return prefs.muted
                   ? 0.0f
                   : static_cast<float>(percent) / static_cast<float>(Preferences::maxVolume);
    };
    mixer.setGain(SoundKind::Effects, share(prefs.effectsVolume));
    mixer.setGain(SoundKind::Music, share(prefs.musicVolume));
}

void VolumeKeys::sync() {
    if (!applied_ && form_.device != nullptr) {
        apply(*form_.device, choices_.prefs());
        applied_ = true;
    }
}

void VolumeKeys::idleUntil(uint64_t /*deadline*/) {
    sync();
}

void VolumeKeys::frameEnded() {
    sync();
    if (lineFrames_ > 0) {
        --lineFrames_;
    }
    if (form_.device == nullptr || form_.device->input == nullptr) {
        return;
    }
    KorInput& input = *form_.device->input;
    // Both keys are polled before either is tested, so a frame with both presses steps both
    // volumes with one store and one line.
    const bool effects = input.keyHit(effectsKey);
    const bool music = input.keyHit(musicKey);
    if (!effects && !music) {
        return;
    }
    Preferences prefs = choices_.prefs();
    if (effects) {
        prefs.effectsVolume = stepDown(prefs.effectsVolume);
    }
    if (music) {
        prefs.musicVolume = stepDown(prefs.musicVolume);
    }
    // A volume key means to be heard: it lifts a mute set on the options screen.
    prefs.muted = false;
    choices_.store(prefs);
    apply(*form_.device, prefs);
    // Every press restarts the countdown, so the line stays up for shownFrames frames after the
    // last press.
    lineFrames_ = shownFrames;
}

void VolumeKeys::drawOverlay() {
    sync();
    if (lineFrames_ == 0 || form_.textFont == nullptr || form_.device == nullptr) {
        return;
    }
    const Preferences& prefs = choices_.prefs();
    const std::string line =
        "effects " + describe(prefs.effectsVolume) + "   music " + describe(prefs.musicVolume);
    form_.textFont->drawText(form_.device->backBuffer.get(), 320, kLineY, line, kLineColour,
                             TA_CENTER);
}
