#include "engine/media/KorSound.h"

#include <string>

#include "engine/core/KorDX.h"
#include "engine/media/Mixer.h"
#include "platform/Platform.h"

KorSound::KorSound(KorDX* device) : KorBase(device) {
    owner->log("Creating KorSound object...");

    platform::Audio* audio = owner->platform().audio.get();
    auto mixer = std::make_shared<Mixer>(kOutputRate);
    std::string error;
    // The callback holds its own reference, so the mixer outlives anything the device may
    // still run after close().
    bool opened =
        audio != nullptr &&
        audio->open(
            kOutputRate, [mixer](int16_t* out, int frames) { mixer->mix(out, frames); }, error);
    if (!opened) {
        if (!error.empty()) {
            owner->log("Audio device: " + error);
        }
        owner->showError("KorSound::KorSound()",
                         "Cannot create DirectSound object. Continuing without sound.",
                         DSERR_NODRIVER);
        return;
    }
    directSound = std::move(mixer);
    primaryBuffer = audio;
}

KorSound::~KorSound() {
    if (primaryBuffer != nullptr) {
        primaryBuffer->close();
    }
}
