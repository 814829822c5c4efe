/*
 * Joins the engine's Mixer to the platform's audio output, falling back to silence when no device
 * opens. The constructor hands the device a callback that pulls frames from the mixer. It keeps
 * the mixer and the device only when the open succeeds. checkDevice reopens a lost device with the
 * same mixer, and the destructor closes whatever device is still held.
 */
#include "engine/media/KorSound.h"

#include <cstdio>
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
        // Returning here leaves directSound and primaryBuffer null, which is the silent mode.
        return;
    }
    directSound = std::move(mixer);
    primaryBuffer = audio;
}

void KorSound::checkDevice() {
    // Nothing to do in silent mode or while the device is still present.
    if (primaryBuffer == nullptr || !primaryBuffer->lost()) {
        return;
    }
    primaryBuffer->close();
    std::string error;
    // The new callback takes its own copy of the shared pointer, just as the constructor's does.
    const std::shared_ptr<Mixer> mixer = directSound;
    const bool reopened = primaryBuffer->open(
        kOutputRate, [mixer](int16_t* out, int frames) { mixer->mix(out, frames); }, error);
    std::string line = "Sound device lost; ";
    if (reopened) {
        line += "playing on the default device now";
    } else {
        line += "continuing without sound";
        if (!error.empty()) {
            line += " (" + error + ")";
        }
        primaryBuffer = nullptr;  // the mixer stays, so the sounds keep their state
    }
    owner->log(line);
    std::fprintf(stderr, "corvana: %s\n", line.c_str());
    std::fflush(stderr);
}

KorSound::~KorSound() {
    if (primaryBuffer != nullptr) {
        primaryBuffer->close();
    }
}
