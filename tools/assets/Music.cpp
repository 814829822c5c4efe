// "Sunshine dance": a bright four-on-the-floor tune in C major, 16 bars at 126 beats a
// minute, with drums, an offbeat bass, chord stabs, a pad and a lead. Every note is mixed
// into a circular buffer, so tails that run past the last bar land at the start and the
// loop has no seam.

#include <array>
#include <cmath>

#include "tools/assets/Families.h"
#include "tools/assets/Synth.h"

using namespace synth;

namespace {

constexpr int kRate = 22050;
// The step size is 22050 × 60 / 126 / 4, which is exactly 2625.
constexpr int kStep = 2625;  // samples per sixteenth note at 126 bpm
constexpr int kBars = 16;
// The loop is 672000 samples long, about 30.5 s.
constexpr int kLength = kBars * 16 * kStep;

struct Stereo {
    std::vector<double> left = std::vector<double>(kLength, 0.0);
    std::vector<double> right = std::vector<double>(kLength, 0.0);

    void add(long index, double value, double pan) {  // pan -1 left .. 1 right
        // Wrapping the index twice keeps negative indices in range as well. For example, -1 maps
        // to kLength-1 and kLength+10 maps to 10.
        const std::size_t i = static_cast<std::size_t>(((index % kLength) + kLength) % kLength);
        // The pan is equal-power. A pan of 0 sends about 0.707 to each side, and -1 sends
        // everything left.
        left[i] += value * std::sqrt(0.5 * (1 - pan));
        right[i] += value * std::sqrt(0.5 * (1 + pan));
    }
};

long stepStart(int bar, int step) {
    // For example, bar 1 step 2 starts at 18 × 2625 = 47250.
    return static_cast<long>(bar * 16 + step) * kStep;
}

// The kick lasts 6000 samples, about 0.27 s.
void kick(Stereo& mix, long start) {
    double phase = 0;
    for (int i = 0; i < 6000; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The pitch falls from 158 Hz toward 48 Hz. Accumulating the phase keeps the falling sine
        // continuous.
        phase += kTwoPi * (48 + 110 * std::exp(-t * 28)) / kRate;
        mix.add(start + i, 0.95 * std::sin(phase) * pluck(t, 0.001, 0.11), 0);
    }
}

void clap(Stereo& mix, long start, Rng& rng, double level) {
    // A fresh filter per hit means no filter state carries over from the last clap. The shared Rng
    // gives each hit different noise.
    Biquad bp(Biquad::Kind::BandPass, 1800, 0.9, kRate);
    for (int i = 0; i < 5000; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Three quick smacks, then the ring of the room.
        const double smack = std::fmod(t, 0.011) < 0.004 && t < 0.033 ? 1.0 : 0.0;
        const double env = smack * 0.7 + pluck(t - 0.022, 0.001, 0.07);
        const double tone = 0.3 * std::sin(kTwoPi * 190 * t) * pluck(t, 0.001, 0.04);
        mix.add(start + i, level * (bp.process(rng.noise()) * env * 1.3 + tone), 0.1);
    }
}

void hat(Stereo& mix, long start, Rng& rng, double level, double decay) {
    Biquad hp(Biquad::Kind::HighPass, 7000, 0.7, kRate);
    // The length is six times decay. For example, 0.05 gives 6615 samples and 0.015 gives 1984.
    const int n = static_cast<int>(decay * 6 * kRate);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        mix.add(start + i, level * hp.process(rng.noise()) * pluck(t, 0.0005, decay), 0.35);
    }
}

void bass(Stereo& mix, long start, int note, int steps) {
    const double f = midiToHz(note);
    const int n = steps * kStep;
    Biquad lp(Biquad::Kind::LowPass, 900, 1.4, kRate);
    // The extra 800 samples let the gate's release finish. The cutoff falls from 1700 Hz toward
    // 300 Hz as each note sounds.
    for (int i = 0; i < n + 800; ++i) {
        const double t = static_cast<double>(i) / kRate;
        lp.set(300 + 1400 * std::exp(-t * 14));
        const double osc = softSaw(f * t, 12) + 0.5 * std::sin(kTwoPi * f * 0.5 * t);
        const double env = pluck(t, 0.003, 0.35) * gate(t, n / double(kRate) + 0.03, 0.001, 0.03);
        mix.add(start + i, 0.55 * lp.process(osc) * env, -0.05);
    }
}

// A bright offbeat chord stab, like a plucked electric piano.
void stab(Stereo& mix, long start, const std::array<int, 3>& chord) {
    // The three voices sit at pans -0.45, -0.15 and 0.15. Their second and third harmonics die
    // away faster than the fundamental.
    for (int v = 0; v < 3; ++v) {
        const double f = midiToHz(chord[v]);
        for (int i = 0; i < 5500; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double env = pluck(t, 0.002, 0.09);
            const double tone = std::sin(kTwoPi * f * t) +
                                0.45 * std::sin(kTwoPi * 2 * f * t) * std::exp(-t * 20) +
                                0.2 * std::sin(kTwoPi * 3 * f * t) * std::exp(-t * 30);
            mix.add(start + i, 0.16 * tone * env, -0.45 + 0.3 * v);
        }
    }
}

// A soft sustained pad under each bar, slightly detuned for width.
void pad(Stereo& mix, long start, const std::array<int, 3>& chord) {
    // The pad runs one bar of 16 steps plus 2000 samples, so it overlaps into the next bar. It
    // plays an octave down, with copies detuned ±0.3% and panned hard left and right.
    const int n = 16 * kStep;
    for (int v = 0; v < 3; ++v) {
        const double f = midiToHz(chord[v] - 12);
        for (int i = 0; i < n + 2000; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double env = gate(t, (n + 2000.0) / kRate, 0.25, 0.35);
            const double l = softSaw(f * 1.003 * t, 6), r = softSaw(f * 0.997 * t, 6);
            mix.add(start + i, 0.035 * l * env, -0.8);
            mix.add(start + i, 0.035 * r * env, 0.8);
        }
    }
}

void lead(Stereo& mix, long start, int note, int steps, double level) {
    const double f = midiToHz(note);
    const double length = steps * kStep / static_cast<double>(kRate);
    // The note is padded with 0.12 s of tail. Vibrato starts after 0.12 s at 5.5 Hz with a depth
    // of 0.6%, and the accumulated phase keeps the pitch bend smooth.
    const int n = static_cast<int>((length + 0.12) * kRate);
    Biquad lp(Biquad::Kind::LowPass, 3500, 0.8, kRate);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double vib = t > 0.12 ? 0.006 * std::sin(kTwoPi * 5.5 * t) : 0.0;
        phase += f * (1 + vib) / kRate;
        const double osc = 0.6 * softSquare(phase, 7) + 0.4 * softSaw(phase * 1.004, 8);
        const double env = gate(t, length + 0.1, 0.008, 0.1) * (0.75 + 0.25 * pluck(t, 0, 0.15));
        mix.add(start + i, level * lp.process(osc) * env, 0.25);
    }
}

struct Note {
    // step is the sixteenth within the bar, length is the number of sixteenths, and pitch is a
    // MIDI note number.
    int step, length, pitch;
};

// Two melodies of four bars over C, G, Am, F.
const std::vector<Note> kMelodyA[4] = {
    {{0, 2, 76}, {2, 2, 79}, {4, 2, 76}, {6, 2, 74}, {8, 4, 72}, {12, 2, 74}, {14, 2, 76}},
    {{0, 4, 74}, {4, 2, 71}, {6, 2, 74}, {8, 6, 79}},
    {{0, 2, 72}, {2, 2, 76}, {4, 4, 81}, {8, 2, 79}, {10, 2, 76}, {12, 4, 72}},
    {{0, 2, 69}, {2, 2, 72}, {4, 4, 77}, {8, 2, 76}, {10, 2, 74}, {12, 2, 72}, {14, 2, 74}},
};
const std::vector<Note> kMelodyB[4] = {
    {{0, 3, 79}, {3, 3, 76}, {6, 2, 79}, {8, 4, 84}, {12, 2, 83}, {14, 2, 79}},
    {{0, 3, 83}, {3, 3, 79}, {6, 2, 74}, {8, 4, 79}, {12, 2, 81}, {14, 2, 83}},
    {{0, 3, 84}, {3, 3, 81}, {6, 2, 76}, {8, 4, 81}, {12, 4, 79}},
    {{0, 3, 77}, {3, 3, 81}, {6, 2, 84}, {8, 2, 81}, {10, 2, 79}, {12, 2, 77}, {14, 2, 76}},
};

const std::array<int, 3> kChords[4] = {{60, 64, 67}, {59, 62, 67}, {57, 60, 64}, {57, 60, 65}};
// These are MIDI bass roots, matching kChords by index.
const int kRoots[4] = {36, 43, 45, 41};

// Simple stereo echo on the lead, computed around the loop.
void echo(Stereo& mix, const Stereo& dry, int delay, double feedback) {
    // l and r start as copies of the dry signal. Each pass rebuilds them from the dry signal plus
    // the other channel delayed, so the echoes bounce between sides. The second pass carries
    // echoes from the loop's end into its start, which the first pass could not reach yet.
    std::vector<double> l = dry.left, r = dry.right;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kLength; ++i) {
            const int j = (i - delay + kLength) % kLength;
            l[i] = dry.left[i] + feedback * r[j];
            r[i] = dry.right[i] + feedback * l[j];
        }
    }
    for (int i = 0; i < kLength; ++i) {
        // l and r already contain the dry lead, so this adds both the lead and its echoes to the
        // mix.
        mix.left[i] += l[i];
        mix.right[i] += r[i];
    }
}

}  // namespace

void makeMusic(AssetSet& set) {
    Stereo mix, leadBus;
    // A fixed seed makes every build produce the same noise.
    Rng rng(909);
    for (int bar = 0; bar < kBars; ++bar) {
        // The chord index cycles every four bars, which repeats the C, G, Am, F order.
        const int chord = bar % 4;
        for (int beat = 0; beat < 4; ++beat) {
            kick(mix, stepStart(bar, beat * 4));
            hat(mix, stepStart(bar, beat * 4 + 2), rng, 0.22, 0.05);
            if (bar >= 4) {
                // From bar 4, quieter and shorter hats fill the sixteenths on either side of each
                // offbeat hat.
                hat(mix, stepStart(bar, beat * 4 + 1), rng, 0.07, 0.015);
                hat(mix, stepStart(bar, beat * 4 + 3), rng, 0.07, 0.015);
            }
            if (beat % 2 == 1) {
                // Claps fall on beats 2 and 4.
                clap(mix, stepStart(bar, beat * 4), rng, 0.45);
            }
            // Offbeat bass with an octave jump on the last beat.
            bass(mix, stepStart(bar, beat * 4 + 2), kRoots[chord] + (beat == 3 ? 12 : 0), 2);
            stab(mix, stepStart(bar, beat * 4 + 2), kChords[chord]);
        }
        pad(mix, stepStart(bar, 0), kChords[chord]);
        // A snare roll in the last bar leads back to the top.
        if (bar == kBars - 1) {
            // The roll is four claps on steps 12 to 15, rising in level from 0.2 to 0.38.
            for (int s = 12; s < 16; ++s) {
                clap(mix, stepStart(bar, s), rng, 0.2 + 0.06 * (s - 12));
            }
        }
        // No lead in the first four bars, then A, B, A.
        const std::vector<Note>* melody = nullptr;
        // Melody A plays in bars 4 to 7, B in bars 8 to 11, and A again in bars 12 to 15, where it
        // is doubled an octave up.
        if (bar >= 8 && bar < 12) {
            melody = kMelodyB;
        } else if (bar >= 4) {
            melody = kMelodyA;
        }
        if (melody != nullptr) {
            for (const Note& n : melody[chord]) {
                lead(leadBus, stepStart(bar, n.step), n.pitch, n.length, 0.3);
                if (bar >= 12) {
                    lead(leadBus, stepStart(bar, n.step), n.pitch + 12, n.length, 0.12);
                }
            }
        }
    }
    // The echo delay is three sixteenths, or 7875 samples.
    echo(mix, leadBus, 3 * kStep, 0.3);

    removeOffset(mix.left, true, kRate);
    removeOffset(mix.right, true, kRate);
    std::vector<double> interleaved(2 * static_cast<std::size_t>(kLength));
    for (int i = 0; i < kLength; ++i) {
        // Each channel is scaled by 0.9 and saturated, then written into the interleaved buffer,
        // left first.
        interleaved[2 * i] = saturate(mix.left[i] * 0.9);
        interleaved[2 * i + 1] = saturate(mix.right[i] * 0.9);
    }
    set.addSound("sfx/sunshineDance.wav", toPcm(interleaved, kRate, 2, 0.89));
}
