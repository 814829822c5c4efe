// The sound device. Opens the platform's audio output once, at 22050 Hz 16-bit stereo, and
// runs the engine's own mixer behind it. When no device opens, the game goes on silent: one
// non-fatal error dialog, and every Sound loaded afterwards is empty.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KorBase.h"
#include "engine/media/Sound.h"

class Mixer;
namespace platform {
class Audio;
}

// The result code shown when no sound device can be opened ("no sound driver").
constexpr int32_t DSERR_NODRIVER = static_cast<int32_t>(0x88780078U);

class KorSound final : public KorBase {
public:
    // Output format of the device: the mixer renders at this rate, stereo, 16-bit.
    static constexpr int32_t kOutputRate = 22050;

    // Opens the device through owner->platform().audio. Without a device: the dialog
    // "Cannot create DirectSound object. Continuing without sound." and silent mode.
    explicit KorSound(KorDX* owner);
    // Closes the device. Sounds still alive keep the mixer alive and stay harmless.
    ~KorSound() override;

    // Once per frame: when the device has gone away (a headset unplugged), closes it and
    // opens the default device in its place; with none there the game goes on silent. The
    // mixer stays, so every sound keeps its state (playing, looping, position, pan) and
    // carries on on the new device. Says which in the log and on stderr.
    void checkDevice();

    // The mixer every Sound plays through; null in silent mode. Shared with the sounds and
    // the device's callback so that none of them can outlive it.
    std::shared_ptr<Mixer> directSound;
    // The opened output device; null in silent mode. Not owned (the platform owns it).
    platform::Audio* primaryBuffer = nullptr;
};
