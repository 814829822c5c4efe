// The mixer on its own: timing of voices, pan, pitch, summing, and the smoothing of cuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <thread>
#include <utility>
#include <vector>

#include "engine/media/Mixer.h"

namespace {

constexpr int kRate = 22050;

std::vector<uint8_t> bytes16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        out.push_back(static_cast<uint8_t>(s & 0xFF));
        out.push_back(static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) & 0xFF));
    }
    return out;
}

// Distinct, non-zero samples: 1, 101, 201, ...
std::vector<int16_t> ramp(int n) {
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        s[static_cast<size_t>(i)] = static_cast<int16_t>(1 + 100 * i);
    }
    return s;
}

std::vector<int16_t> constant(int n, int16_t value) {
    return std::vector<int16_t>(static_cast<size_t>(n), value);
}

struct Rendered {
    std::vector<int16_t> left;
    std::vector<int16_t> right;
};

Rendered render(Mixer& mixer, int frames) {
    std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0x5555);
    mixer.mix(out.data(), frames);
    Rendered r;
    for (int i = 0; i < frames; ++i) {
        r.left.push_back(out[2 * static_cast<size_t>(i)]);
        r.right.push_back(out[2 * static_cast<size_t>(i) + 1]);
    }
    return r;
}

MixerVoice* monoVoice(Mixer& mixer, const std::vector<int16_t>& samples, int rate = kRate) {
    auto data = bytes16(samples);
    return mixer.addVoice(data.data(), data.size(), 1, 16, rate);
}

TEST(Mixer, LoopingVoiceCrossesItsEndWithoutAGap) {
    Mixer mixer(kRate);
    const auto source = ramp(100);
    MixerVoice* v = monoVoice(mixer, source);
    mixer.play(v, true);
    // Odd chunk sizes so that the seam falls inside a render call as well as between two.
    Rendered a = render(mixer, 130);
    Rendered b = render(mixer, 175);
    a.left.insert(a.left.end(), b.left.begin(), b.left.end());
    for (size_t i = 0; i < a.left.size(); ++i) {
        ASSERT_EQ(a.left[i], source[i % source.size()]) << "frame " << i;
    }
    EXPECT_TRUE(mixer.isPlaying(v));
}

TEST(Mixer, OnceEndsAfterLastSampleAndLeavesSilence) {
    Mixer mixer(kRate);
    const auto source = ramp(50);
    MixerVoice* v = monoVoice(mixer, source);
    mixer.play(v, false);
    Rendered r = render(mixer, 80);
    for (size_t i = 0; i < 50; ++i) {
        ASSERT_EQ(r.left[i], source[i]);
        ASSERT_EQ(r.right[i], source[i]);
    }
    for (size_t i = 50; i < 80; ++i) {
        ASSERT_EQ(r.left[i], 0);
    }
    EXPECT_FALSE(mixer.isPlaying(v));
}

TEST(Mixer, PlayRestartsAtSampleZero) {
    Mixer mixer(kRate);
    const auto source = ramp(300);
    MixerVoice* v = monoVoice(mixer, source);

    // Stopped voice: stop keeps the position, play rewinds it.
    mixer.play(v, false);
    render(mixer, 40);
    mixer.stop(v);
    EXPECT_EQ(mixer.position(v), 40);
    render(mixer, Mixer::kFadeFrames + 10);
    EXPECT_EQ(mixer.position(v), 40);
    mixer.play(v, true);
    EXPECT_EQ(mixer.position(v), 0);
    Rendered fresh = render(mixer, 100);
    for (size_t i = 0; i < 100; ++i) {
        ASSERT_EQ(fresh.left[i], source[i]) << "frame " << i;
    }

    // Playing voice: the new start is at sample 0 at once; the old sound only fades out
    // underneath it for a few milliseconds, then the output is the source exactly.
    mixer.play(v, false);
    Rendered again = render(mixer, 200);
    const int fade = Mixer::kFadeFrames;
    for (int i = 0; i < fade; ++i) {
        const int oldSample = source[static_cast<size_t>(100 + i)];
        const int extra = again.left[static_cast<size_t>(i)] - source[static_cast<size_t>(i)];
        ASSERT_GE(extra, 0) << "frame " << i;
        ASSERT_LE(extra, oldSample) << "frame " << i;
    }
    for (size_t i = static_cast<size_t>(fade); i < 200; ++i) {
        ASSERT_EQ(again.left[i], source[i]) << "frame " << i;
    }
}

TEST(Mixer, PanAttenuatesTheFarChannel) {
    struct Case {
        int32_t pan;
        double left;  // expected gain
        double right;
    };
    const Case cases[] = {
        {0, 1.0, 1.0},
        {-10000, 1.0, 0.0},
        {10000, 0.0, 1.0},
        {-600, 1.0, std::pow(10.0, -6.0 / 20.0)},  // 6 dB: about half
        {2000, std::pow(10.0, -1.0), 1.0},         // 20 dB: a tenth
        {-25000, 1.0, 0.0},                        // beyond the range: as -10000
        {25000, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        Mixer mixer(kRate);
        MixerVoice* v = monoVoice(mixer, constant(200, 20000));
        mixer.setPan(v, c.pan);
        mixer.play(v, false);
        Rendered r = render(mixer, 100);
        for (size_t i = 0; i < 100; ++i) {
            ASSERT_NEAR(r.left[i], 20000 * c.left, 1.0) << "pan " << c.pan;
            ASSERT_NEAR(r.right[i], 20000 * c.right, 1.0) << "pan " << c.pan;
        }
        EXPECT_EQ(mixer.getPan(v), std::clamp(c.pan, -10000, 10000));
    }
}

TEST(Mixer, FrequencySetsThePlaybackRate) {
    Mixer mixer(kRate);
    const auto source = ramp(1000);
    MixerVoice* v = monoVoice(mixer, source);
    EXPECT_EQ(mixer.getFrequency(v), kRate);

    // Twice the rate: every other sample, half the duration.
    mixer.setFrequency(v, 2 * kRate);
    EXPECT_EQ(mixer.getFrequency(v), 2 * kRate);
    mixer.play(v, false);
    Rendered fast = render(mixer, 600);
    for (size_t i = 0; i < 500; ++i) {
        ASSERT_EQ(fast.left[i], source[2 * i]);
    }
    for (size_t i = 500; i < 600; ++i) {
        ASSERT_EQ(fast.left[i], 0);
    }

    // Half the rate: twice the duration, the frames between samples interpolated.
    mixer.setFrequency(v, kRate / 2);
    mixer.play(v, false);
    Rendered slow = render(mixer, 2100);
    for (size_t i = 0; i + 2 < 2000; i += 2) {
        ASSERT_EQ(slow.left[i], source[i / 2]);
        ASSERT_EQ(slow.left[i + 1], (source[i / 2] + source[i / 2 + 1]) / 2);
    }
    EXPECT_EQ(slow.left[2050], 0);

    // 0 goes back to the file's own rate; rates the mixer cannot play are ignored.
    mixer.setFrequency(v, 0);
    EXPECT_EQ(mixer.getFrequency(v), kRate);
    mixer.setFrequency(v, Mixer::kMinFrequency - 1);
    mixer.setFrequency(v, Mixer::kMaxFrequency + 1);
    mixer.setFrequency(v, -5);
    EXPECT_EQ(mixer.getFrequency(v), kRate);
}

TEST(Mixer, SourceAtItsOwnLowerRateLastsItsRealDuration) {
    Mixer mixer(kRate);
    MixerVoice* v = monoVoice(mixer, constant(1000, 1000), 11025);
    EXPECT_EQ(mixer.getFrequency(v), 11025);
    mixer.play(v, false);
    render(mixer, 1990);
    EXPECT_TRUE(mixer.isPlaying(v));
    render(mixer, 20);
    EXPECT_FALSE(mixer.isPlaying(v));
}

TEST(Mixer, VoicesSumAndSaturateInsteadOfWrapping) {
    struct Case {
        int16_t a;
        int16_t b;
        int16_t sum;
    };
    const Case cases[] = {
        {1000, 2000, 3000},
        {20000, 20000, 32767},
        {-20000, -20000, -32768},
        {32767, -32768, -1},
    };
    for (const Case& c : cases) {
        Mixer mixer(kRate);
        MixerVoice* a = monoVoice(mixer, constant(50, c.a));
        MixerVoice* b = monoVoice(mixer, constant(50, c.b));
        mixer.play(a, false);
        mixer.play(b, false);
        Rendered r = render(mixer, 50);
        for (size_t i = 0; i < 50; ++i) {
            ASSERT_EQ(r.left[i], c.sum) << c.a << " + " << c.b;
            ASSERT_EQ(r.right[i], c.sum) << c.a << " + " << c.b;
        }
    }
}

// A scene of an effect and a music piece, as the game mixes them: a panned looping effect
// that is stopped half way (a fade tail and a pan glide), and a stereo music loop at another
// rate (resampled). `gains` is applied before any sample is mixed; `music` false leaves the
// music voice out.
std::vector<int16_t> scene(std::initializer_list<std::pair<SoundKind, float>> gains,
                           bool music = true) {
    Mixer mixer(kRate);
    std::vector<int16_t> effectSamples(700);
    std::vector<int16_t> musicSamples(2 * 900);
    for (size_t i = 0; i < effectSamples.size(); ++i) {
        effectSamples[i] = static_cast<int16_t>(9000 * std::sin(0.05 * static_cast<double>(i)));
    }
    for (size_t i = 0; i < musicSamples.size(); ++i) {
        musicSamples[i] = static_cast<int16_t>((i % 2 == 0 ? 7001 : -5003) *
                                               std::cos(0.011 * static_cast<double>(i)));
    }
    MixerVoice* effect = monoVoice(mixer, effectSamples);
    const auto musicBytes = bytes16(musicSamples);
    MixerVoice* tune = mixer.addVoice(musicBytes.data(), musicBytes.size(), 2, 16, 16000);
    mixer.setKind(tune, SoundKind::Music);
    for (const auto& [kind, gain] : gains) {
        mixer.setGain(kind, gain);
    }
    mixer.setPan(effect, -1500);
    mixer.play(effect, true);
    if (music) {
        mixer.play(tune, true);
    }
    std::vector<int16_t> out(2 * 3000);
    mixer.mix(out.data(), 1000);
    mixer.setPan(effect, 2500);
    mixer.mix(out.data() + 2000, 1000);
    mixer.stop(effect);
    mixer.mix(out.data() + 4000, 1000);
    return out;
}

TEST(Mixer, EachKindFollowsItsGain) {
    const std::vector<int16_t> full = scene({});
    const std::vector<int16_t> effectsOnly = scene({}, false);
    ASSERT_NE(full, effectsOnly);

    // Full gain, even set again after another, mixes exactly what no gain at all did.
    EXPECT_EQ(scene({{SoundKind::Music, 0.3f}, {SoundKind::Music, 1.0f}}), full);
    // Music off leaves exactly the effects; both off is silence.
    EXPECT_EQ(scene({{SoundKind::Music, 0.0f}}), effectsOnly);
    EXPECT_EQ(scene({{SoundKind::Music, 0.0f}, {SoundKind::Effects, 0.0f}}),
              std::vector<int16_t>(full.size(), 0));
    // Half of both halves every sample (to the rounding of the last bit).
    const std::vector<int16_t> half = scene({{SoundKind::Music, 0.5f}, {SoundKind::Effects, 0.5f}});
    int differing = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        ASSERT_LE(std::abs(2 * half[i] - full[i]), 1) << "sample " << i;
        differing += half[i] != full[i] ? 1 : 0;
    }
    EXPECT_GT(differing, static_cast<int>(full.size()) / 2);
    // Gains beyond the range are held to it.
    EXPECT_EQ(scene({{SoundKind::Music, 7.0f}}), full);
    EXPECT_EQ(scene({{SoundKind::Music, -1.0f}}), effectsOnly);
}

TEST(Mixer, EightBitAndStereoSources) {
    Mixer mixer(kRate);
    const std::vector<uint8_t> eight = {0x80, 0xFF, 0x00, 0xC0};
    MixerVoice* e = mixer.addVoice(eight.data(), eight.size(), 1, 8, kRate);
    mixer.play(e, false);
    Rendered r = render(mixer, 4);
    EXPECT_EQ(r.left, (std::vector<int16_t>{0, 32512, -32768, 16384}));
    mixer.removeVoice(e);

    // Left and right stay apart; a trailing half frame is dropped.
    auto data = bytes16({100, -200, 300, -400, 500});
    MixerVoice* s = mixer.addVoice(data.data(), data.size(), 2, 16, kRate);
    mixer.play(s, false);
    r = render(mixer, 3);
    EXPECT_EQ(r.left, (std::vector<int16_t>{100, 300, 0}));
    EXPECT_EQ(r.right, (std::vector<int16_t>{-200, -400, 0}));
}

// Cuts that the source does not contain are smoothed: no step between two output frames may be
// larger than the fade allows, where a hard cut would jump the full amplitude.
TEST(Mixer, StopRestartPanAndRemovalDoNotClick) {
    const int16_t level = 30000;
    const int maxStep = level / Mixer::kFadeFrames + 2;
    auto largestStep = [](const std::vector<int16_t>& s) {
        int largest = 0;
        for (size_t i = 1; i < s.size(); ++i) {
            largest = std::max(largest, std::abs(s[i] - s[i - 1]));
        }
        return largest;
    };

    Mixer mixer(kRate);
    MixerVoice* v = monoVoice(mixer, constant(5000, level));
    mixer.play(v, true);
    render(mixer, 100);

    mixer.stop(v);
    Rendered stopped = render(mixer, 2 * Mixer::kFadeFrames);
    stopped.left.insert(stopped.left.begin(), level);
    EXPECT_LE(largestStep(stopped.left), maxStep);
    EXPECT_EQ(stopped.left.back(), 0);

    mixer.play(v, true);
    render(mixer, 100);
    mixer.setPan(v, -10000);
    Rendered panned = render(mixer, 2 * Mixer::kFadeFrames);
    panned.right.insert(panned.right.begin(), level);
    EXPECT_LE(largestStep(panned.right), maxStep);
    EXPECT_EQ(panned.right.back(), 0);
    EXPECT_EQ(panned.left.back(), level);

    mixer.removeVoice(v);
    Rendered removed = render(mixer, 2 * Mixer::kFadeFrames);
    removed.left.insert(removed.left.begin(), level);
    EXPECT_LE(largestStep(removed.left), maxStep);
    EXPECT_EQ(removed.left.back(), 0);
}

TEST(Mixer, EmptyAndRemovedVoicesAreSilent) {
    Mixer mixer(kRate);
    MixerVoice* empty = mixer.addVoice(nullptr, 0, 1, 16, kRate);
    mixer.play(empty, true);
    EXPECT_FALSE(mixer.isPlaying(empty));
    MixerVoice* v = monoVoice(mixer, constant(500, 1234));
    mixer.play(v, true);
    EXPECT_EQ(mixer.voiceCount(), 2u);
    mixer.removeVoice(v);
    EXPECT_EQ(mixer.voiceCount(), 1u);
    // A voice removed while sounding fades out like a stop, then is silent for good.
    Rendered r = render(mixer, 3 * Mixer::kFadeFrames);
    EXPECT_EQ(r.left[0], 1234);
    for (size_t i = Mixer::kFadeFrames; i < r.left.size(); ++i) {
        ASSERT_EQ(r.left[i], 0);
    }
    MixerVoice* quiet = monoVoice(mixer, constant(500, 1));  // frees what has faded
    mixer.removeVoice(quiet);
    EXPECT_EQ(mixer.voiceCount(), 1u);
}

// The audio thread mixes while the game thread changes, adds and removes voices. Meant to
// run under ThreadSanitizer as well as plainly.
TEST(Mixer, GameThreadChangesVoicesWhileTheDeviceMixes) {
    Mixer mixer(kRate);
    std::atomic<bool> done{false};
    std::thread device([&] {
        std::vector<int16_t> out(2 * 256);
        while (!done.load()) {
            mixer.mix(out.data(), 256);
        }
    });
    std::vector<MixerVoice*> voices;
    for (int i = 0; i < 2000; ++i) {
        if (voices.size() < 8) {
            voices.push_back(monoVoice(mixer, constant(300, static_cast<int16_t>(i))));
        }
        MixerVoice* v = voices[static_cast<size_t>(i) % voices.size()];
        mixer.play(v, (i & 1) != 0);
        mixer.setPan(v, (i * 37) % 20001 - 10000);
        mixer.setFrequency(v, 8000 + (i % 20) * 1000);
        if (i % 7 == 0) {
            mixer.stop(v);
        }
        if (i % 13 == 0) {
            mixer.removeVoice(voices.back());
            voices.pop_back();
        }
    }
    done = true;
    device.join();
    EXPECT_EQ(mixer.voiceCount(), voices.size());
}

}  // namespace
