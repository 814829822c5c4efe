#include "engine/media/Mixer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kChunkFrames = 1024;
constexpr uint64_t kOne = uint64_t{1} << 32;  // one source frame in 32.32 fixed point
constexpr float kFraction = 1.0f / 4294967296.0f;

// Where one pass over the samples reads: a position in 32.32 fixed point and whether it
// wraps at the end. A voice has its main cursor and, for a short while after a cut, a tail
// that fades the old sound out instead of breaking it off.
struct Cursor {
    uint64_t pos = 0;
    bool active = false;
    bool loop = false;
};

}  // namespace

class MixerVoice final {
public:
    std::vector<int16_t> samples;  // interleaved, `channels` per frame
    int32_t channels = 1;
    uint64_t frames = 0;
    int32_t ownRate = 22050;
    int32_t frequency = 22050;
    uint64_t step = kOne;
    int32_t pan = 0;
    SoundKind kind = SoundKind::Effects;

    Cursor main;
    Cursor tail;
    int32_t tailLeft = 0;  // frames of fade still to go

    float gainL = 1.0f;  // gains in effect now
    float gainR = 1.0f;
    float targetL = 1.0f;  // gains the pan asks for
    float targetR = 1.0f;
    int32_t glideLeft = 0;  // frames until the gains reach their targets

    // Sample of channel `c` at frame `i`; past the end: the start again when looping, else
    // silence, so that interpolation runs into what actually follows.
    float at(uint64_t i, int c, bool loop) const {
        if (i >= frames) {
            if (!loop || frames == 0) {
                return 0.0f;
            }
            i %= frames;
        }
        return samples[i * channels + c];
    }

    // Adds `count` frames of one cursor to `acc`, each scaled by the gains and, for a fading
    // tail, by a ramp falling from `fade` by `fadeStep` per frame. Returns false when the
    // cursor ran off the end of a sound played once.
    template <bool kStereo>
    bool render(Cursor& c, float* acc, int count, float fade, float fadeStep, float gl, float gr,
                float dl, float dr) const {
        const uint64_t end = frames * kOne;
        for (int n = 0; n < count; ++n) {
            const uint64_t index = c.pos >> 32;
            const float frac = static_cast<float>(c.pos & 0xFFFFFFFFu) * kFraction;
            float left;
            float right;
            if (index + 1 < frames) {
                const int16_t* s = samples.data() + index * (kStereo ? 2 : 1);
                left = s[0] + (s[kStereo ? 2 : 1] - s[0]) * frac;
                right = kStereo ? s[1] + (s[3] - s[1]) * frac : left;
            } else {
                float a = at(index, 0, c.loop);
                left = a + (at(index + 1, 0, c.loop) - a) * frac;
                if (kStereo) {
                    float b = at(index, 1, c.loop);
                    right = b + (at(index + 1, 1, c.loop) - b) * frac;
                } else {
                    right = left;
                }
            }
            acc[2 * n] += left * gl * fade;
            acc[2 * n + 1] += right * gr * fade;
            gl += dl;
            gr += dr;
            fade -= fadeStep;
            c.pos += step;
            if (c.pos >= end) {
                if (!c.loop) {
                    c.pos = end;
                    return false;
                }
                c.pos %= end;
            }
        }
        return true;
    }

    bool stereo() const { return channels == 2; }

    void snapGains() {
        gainL = targetL;
        gainR = targetR;
        glideLeft = 0;
    }
};

namespace {

float attenuation(int32_t hundredthsDb) {
    if (hundredthsDb >= 10000) {
        return 0.0f;
    }
    return static_cast<float>(std::pow(10.0, -hundredthsDb / 2000.0));
}

void renderCursor(const MixerVoice& v, Cursor& c, float* acc, int count, float fade, float fadeStep,
                  float gl, float gr, float dl, float dr) {
    bool running = v.stereo() ? v.render<true>(c, acc, count, fade, fadeStep, gl, gr, dl, dr)
                              : v.render<false>(c, acc, count, fade, fadeStep, gl, gr, dl, dr);
    if (!running) {
        c.active = false;
    }
}

}  // namespace

Mixer::Mixer(int32_t outputRate) : outputRate_(outputRate > 0 ? outputRate : 22050) {
    accumulator_.resize(2 * kChunkFrames);
}

Mixer::~Mixer() = default;

MixerVoice* Mixer::addVoice(const uint8_t* data, size_t bytes, int32_t channels, int32_t bits,
                            int32_t rate) {
    auto voice = std::make_unique<MixerVoice>();
    voice->channels = channels == 2 ? 2 : 1;
    const size_t bytesPerSample = bits == 8 ? 1 : 2;
    const size_t frameBytes = bytesPerSample * voice->channels;
    voice->frames = bytes / frameBytes;
    const size_t count = voice->frames * voice->channels;
    voice->samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (bytesPerSample == 1) {
            voice->samples[i] = static_cast<int16_t>((data[i] - 128) * 256);
        } else {
            voice->samples[i] =
                static_cast<int16_t>(static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
        }
    }
    voice->ownRate = std::clamp(rate, kMinFrequency, kMaxFrequency);
    voice->frequency = voice->ownRate;
    voice->step = (static_cast<uint64_t>(voice->frequency) << 32) / outputRate_;

    MixerVoice* handle = voice.get();
    std::vector<std::unique_ptr<MixerVoice>> faded;  // freed outside the lock
    std::lock_guard<std::mutex> guard(mutex_);
    voices_.push_back(std::move(voice));
    collectFaded(faded);
    return handle;
}

void Mixer::collectFaded(std::vector<std::unique_ptr<MixerVoice>>& out) {
    auto silent = [](const std::unique_ptr<MixerVoice>& v) {
        return !v->main.active && !v->tail.active;
    };
    for (auto& v : retiring_) {
        if (silent(v)) {
            out.push_back(std::move(v));
        }
    }
    std::erase_if(retiring_, [](const auto& v) { return v == nullptr; });
}

void Mixer::releaseFaded() {
    std::vector<std::unique_ptr<MixerVoice>> faded;  // freed outside the lock
    std::lock_guard<std::mutex> guard(mutex_);
    collectFaded(faded);
}

void Mixer::removeVoice(MixerVoice* voice) {
    std::vector<std::unique_ptr<MixerVoice>> doomed;  // freed outside the lock
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = std::find_if(voices_.begin(), voices_.end(),
                           [voice](const auto& v) { return v.get() == voice; });
    if (it == voices_.end()) {
        return;
    }
    // A voice still sounding fades out like a stop before it goes, rather than breaking off.
    if (voice->main.active) {
        voice->tail = voice->main;
        voice->tailLeft = kFadeFrames;
        voice->main.active = false;
    }
    retiring_.push_back(std::move(*it));
    voices_.erase(it);
    collectFaded(doomed);
}

void Mixer::play(MixerVoice* voice, bool loop) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (voice->main.active) {
        voice->tail = voice->main;
        voice->tailLeft = kFadeFrames;
    }
    voice->main.pos = 0;
    voice->main.loop = loop;
    voice->main.active = voice->frames > 0;
    // A new start takes the pan set for it at once (playAt sets the pan just before).
    voice->snapGains();
}

void Mixer::stop(MixerVoice* voice) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (voice->main.active) {
        voice->tail = voice->main;
        voice->tailLeft = kFadeFrames;
        voice->main.active = false;
    }
}

void Mixer::setFrequency(MixerVoice* voice, int32_t hz) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (hz == 0) {
        hz = voice->ownRate;
    }
    if (hz < kMinFrequency || hz > kMaxFrequency) {
        return;
    }
    voice->frequency = hz;
    voice->step = (static_cast<uint64_t>(hz) << 32) / outputRate_;
}

int32_t Mixer::getFrequency(MixerVoice* voice) {
    std::lock_guard<std::mutex> guard(mutex_);
    return voice->frequency;
}

void Mixer::setPan(MixerVoice* voice, int32_t pan) {
    std::lock_guard<std::mutex> guard(mutex_);
    pan = std::clamp(pan, -10000, 10000);
    voice->pan = pan;
    voice->targetL = pan > 0 ? attenuation(pan) : 1.0f;
    voice->targetR = pan < 0 ? attenuation(-pan) : 1.0f;
    if (voice->main.active || voice->tail.active) {
        voice->glideLeft = kFadeFrames;
    } else {
        voice->snapGains();
    }
}

int32_t Mixer::getPan(MixerVoice* voice) {
    std::lock_guard<std::mutex> guard(mutex_);
    return voice->pan;
}

void Mixer::setKind(MixerVoice* voice, SoundKind kind) {
    std::lock_guard<std::mutex> guard(mutex_);
    voice->kind = kind;
}

void Mixer::setGain(SoundKind kind, float gain) {
    std::lock_guard<std::mutex> guard(mutex_);
    gains_[static_cast<size_t>(kind)] = std::clamp(gain, 0.0f, 1.0f);
}

float Mixer::gain(SoundKind kind) {
    std::lock_guard<std::mutex> guard(mutex_);
    return gains_[static_cast<size_t>(kind)];
}

bool Mixer::isPlaying(MixerVoice* voice) {
    std::lock_guard<std::mutex> guard(mutex_);
    return voice->main.active;
}

int64_t Mixer::position(MixerVoice* voice) {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int64_t>(voice->main.pos >> 32);
}

size_t Mixer::voiceCount() {
    std::lock_guard<std::mutex> guard(mutex_);
    return voices_.size();
}

void Mixer::mix(int16_t* out, int frames) {
    std::lock_guard<std::mutex> guard(mutex_);
    while (frames > 0) {
        int n = std::min(frames, kChunkFrames);
        mixChunk(out, n);
        out += 2 * n;
        frames -= n;
    }
}

void Mixer::mixChunk(int16_t* out, int frames) {
    float* acc = accumulator_.data();
    std::fill(acc, acc + 2 * frames, 0.0f);

    for (int list = 0; list < 2; ++list) {
        for (auto& owned : list == 0 ? voices_ : retiring_) {
            mixVoice(*owned, acc, frames);
        }
    }

    for (int i = 0; i < 2 * frames; ++i) {
        float s = std::clamp(acc[i], -32768.0f, 32767.0f);
        out[i] = static_cast<int16_t>(std::lrint(s));
    }
}

void Mixer::mixVoice(MixerVoice& v, float* acc, int frames) {
    if (!v.main.active && !v.tail.active) {
        return;
    }
    // The kind's gain scales the pan's gains: at 1 it multiplies by one exactly, so a full
    // volume mixes the very samples it always has. A silenced voice still moves on, so its
    // sound is where it would be when the volume comes back.
    const float g = gains_[static_cast<size_t>(v.kind)];
    // The gains glide to a new pan over the first frames of the chunk, then hold.
    int done = 0;
    while (done < frames) {
        int n = frames - done;
        float dl = 0.0f;
        float dr = 0.0f;
        if (v.glideLeft > 0) {
            n = std::min(n, v.glideLeft);
            dl = (v.targetL - v.gainL) / v.glideLeft;
            dr = (v.targetR - v.gainR) / v.glideLeft;
        }
        float* a = acc + 2 * done;
        if (v.main.active) {
            renderCursor(v, v.main, a, n, 1.0f, 0.0f, v.gainL * g, v.gainR * g, dl * g, dr * g);
        }
        if (v.tail.active) {
            int t = std::min(n, v.tailLeft);
            float fade = static_cast<float>(v.tailLeft) / kFadeFrames;
            renderCursor(v, v.tail, a, t, fade, 1.0f / kFadeFrames, v.gainL * g, v.gainR * g,
                         dl * g, dr * g);
            v.tailLeft -= t;
            if (v.tailLeft == 0) {
                v.tail.active = false;
            }
        }
        if (v.glideLeft > 0) {
            v.gainL += dl * n;
            v.gainR += dr * n;
            v.glideLeft -= n;
            if (v.glideLeft == 0) {
                v.snapGains();
            }
        }
        done += n;
        if (!v.main.active && !v.tail.active) {
            break;
        }
    }
}
