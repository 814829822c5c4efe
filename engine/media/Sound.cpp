/*
 * Builds one mixer voice from a WAV file. The constructor reads the 44-byte header from the file
 * manager's stream, checks it against the bytes after it, and hands those sample bytes to the
 * mixer. Every other method forwards to that voice, and most do so only while sound is enabled.
 * panForScreenX and playAt turn a world x into a pan.
 */
#include "engine/media/Sound.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/KorDX.h"
#include "engine/media/KorFileManager.h"
#include "engine/media/KorSound.h"
#include "engine/media/Mixer.h"
#include "engine/media/WavHeader.h"

Sound::Sound(KorDX* device, const std::string& fileName) : KorBase(device) {
    // With no mixer, `buffer` stays null, so every later call on this sound does nothing.
    if (owner->sound == nullptr || owner->sound->directSound == nullptr) {
        owner->log("Warning: DirectSound object not available, skipping sound load");
        return;
    }

    std::unique_ptr<ReadStream> stream = owner->fileManager->openFile(fileName);
    WavHeader header;
    bool whole = header.read(*stream);
    owner->log("Loading sound file [" + fileName + "], " + std::to_string(header.dataSize) +
               " bytes .");
    if (!whole) {
        owner->fail("Sound::Sound()",
                    "Sound file " + fileName + " is shorter than its 44-byte header (" +
                        std::to_string(stream->size()) + " bytes)",
                    -1);
    }
    WavCheck check = header.check(stream->remaining());
    if (!check.ok) {
        owner->fail("Sound::Sound()", check.text + " in " + fileName, -1);
    }

    mixer_ = owner->sound->directSound;
    // After read() the stream stands just past the header, so this points at the first sample;
    // check() has already ensured dataSize fits in what remains.
    const uint8_t* data = stream->data() + stream->position();
    buffer = mixer_->addVoice(data, static_cast<size_t>(header.dataSize), header.channels,
                              header.bitsPerSample(), header.samplesPerSec);
}

Sound::~Sound() {
    if (buffer != nullptr) {
        mixer_->removeVoice(buffer);
    }
}

void Sound::setKind(SoundKind kind) {
    if (buffer != nullptr) {
        mixer_->setKind(buffer, kind);
    }
}

bool Sound::active() const {
    // soundEnabled is looked up on every call, so switching it takes effect at once; setKind and
    // the destructor deliberately skip this test.
    return buffer != nullptr && owner->soundEnabled;
}

void Sound::play(bool loop) {
    if (active()) {
        mixer_->play(buffer, loop);
    }
}

void Sound::stop() {
    if (active()) {
        mixer_->stop(buffer);
    }
}

void Sound::setFrequency(int32_t hz) {
    if (active()) {
        mixer_->setFrequency(buffer, hz);
    }
}

void Sound::setPan(int32_t pan) {
    if (active()) {
        mixer_->setPan(buffer, pan);
    }
}

int32_t Sound::getFrequency() {
    return active() ? mixer_->getFrequency(buffer) : 0;
}

// Example with scrollX 0: x 320 gives 0, x 0 gives -320*10000/640 = -5000, x 960 gives 10000, and
// x 1 gives -3190000/640 = -4984 after truncation.
int32_t panForScreenX(int32_t x, int32_t scrollX) {
    // Computed wide so that far-off sources cannot overflow; the result is the 32-bit one
    // wherever that one is defined.
    int64_t pan = (static_cast<int64_t>(x) - scrollX - 320) * 10000 / 640;
    // The clamp only matters for sources so far off that the 64-bit value leaves the int32 range.
    return static_cast<int32_t>(std::clamp<int64_t>(pan, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

void playAt(Sound* sound, int32_t x) {
    sound->setPan(panForScreenX(x, sound->owner->scrollX));
    sound->play(false);
}
