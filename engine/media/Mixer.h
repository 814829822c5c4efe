// The engine's software mixer: one voice per Sound, mixed into interleaved signed 16-bit
// stereo at a fixed output rate.
//
// The audio device calls mix() on its own thread while the game thread plays, stops and
// changes voices; every operation takes the mixer's lock, so the callback never sees a
// voice half changed. Voices are resampled with linear interpolation. Anything that would
// jump the waveform without the source doing so (a stop or restart in mid-sound, a pan
// change) is smoothed over a few milliseconds; sums beyond the 16-bit range saturate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class MixerVoice;

// What a voice plays, for the volume it follows: each kind has a gain of its own.
enum class SoundKind : uint8_t { Effects, Music };

class Mixer final {
public:
    // Lowest and highest playback rates a voice takes; others are refused.
    static constexpr int32_t kMinFrequency = 100;
    static constexpr int32_t kMaxFrequency = 200000;
    // Length of the fade that stands in for a hard cut when a playing voice is stopped or
    // restarted, and of the glide to a new pan, in output frames.
    static constexpr int32_t kFadeFrames = 64;

    explicit Mixer(int32_t outputRate);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // A new silent voice over PCM data: interleaved frames of `channels` (1 or 2) samples of
    // `bits` (8: unsigned, 16: signed little-endian) at `rate` Hz. Trailing bytes that do not
    // make a whole frame are dropped. The caller has checked the format. Owned by the mixer.
    MixerVoice* addVoice(const uint8_t* data, size_t bytes, int32_t channels, int32_t bits,
                         int32_t rate);
    // Destroys the voice. One still sounding fades out over kFadeFrames first, without its
    // handle: the caller must not use `voice` again.
    void removeVoice(MixerVoice* voice);

    // Starts the voice from its first frame, once or looping.
    void play(MixerVoice* voice, bool loop);
    // Stops the voice and keeps its position.
    void stop(MixerVoice* voice);
    // 0 = the voice's own rate; rates outside kMinFrequency..kMaxFrequency are ignored.
    void setFrequency(MixerVoice* voice, int32_t hz);
    int32_t getFrequency(MixerVoice* voice);
    // Hundredths of a dB; the far channel is attenuated by |pan| / 100 dB, and +-10000 or
    // beyond silences it.
    void setPan(MixerVoice* voice, int32_t pan);
    int32_t getPan(MixerVoice* voice);
    // The voice follows the gain of `kind` from now on; a new voice is an effect.
    void setKind(MixerVoice* voice, SoundKind kind);
    // Every voice of `kind` sounds at `gain` (clamped to 0..1) times its level: 1 leaves the
    // samples exactly as they are, 0 silences them. Takes effect from the next mix.
    void setGain(SoundKind kind, float gain);
    float gain(SoundKind kind);
    bool isPlaying(MixerVoice* voice);
    // Play position in source frames (the integer part).
    int64_t position(MixerVoice* voice);
    size_t voiceCount();
    // Frees removed voices whose fade has ended (adding or removing a voice does this too).
    void releaseFaded();

    // Renders `frames` stereo frames (2 * frames samples) of every playing voice into `out`.
    void mix(int16_t* out, int frames);

    int32_t outputRate() const { return outputRate_; }

private:
    void mixChunk(int16_t* out, int frames);
    void mixVoice(MixerVoice& voice, float* acc, int frames);
    // Moves removed voices whose fade has ended into `out`, to be freed outside the lock.
    void collectFaded(std::vector<std::unique_ptr<MixerVoice>>& out);

    const int32_t outputRate_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<MixerVoice>> voices_;
    std::vector<std::unique_ptr<MixerVoice>> retiring_;  // removed, still fading out
    std::vector<float> accumulator_;
    std::array<float, 2> gains_{1.0f, 1.0f};  // by SoundKind
};
