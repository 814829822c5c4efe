// The sound effects, each synthesised from oscillators, noise, envelopes and filters.
// The two engine loops repeat seamlessly: every partial completes a whole number of cycles
// over the loop and their noise is filtered around the loop.

#include <algorithm>
#include <cmath>

#include "tools/assets/Families.h"
#include "tools/assets/Synth.h"

using namespace synth;

namespace {

Pcm mono(std::vector<double> samples, int rate, double peak, bool loop = false) {
    removeOffset(samples, loop, rate);
    if (!loop) {
        // End on silence: the last 10 ms fade out.
        const std::size_t fade = std::min<std::size_t>(samples.size(), rate / 100);
        for (std::size_t i = 0; i < fade; ++i) {
            samples[samples.size() - 1 - i] *= static_cast<double>(i) / fade;
        }
    }
    return toPcm(samples, rate, 1, peak);
}

// Propeller engine: firing pulses at 55 Hz with their harmonics, a slower propeller beat and
// a breath of filtered noise, all periodic over the 0.8 s loop.
std::vector<double> engineLoop() {
    constexpr int kRate = 11025;
    constexpr int kN = 8820;
    constexpr int kFiring = 44;  // cycles per loop: 55 Hz
    Rng rng(101);
    std::vector<double> noise = whiteNoise(kN, rng);
    Biquad lp(Biquad::Kind::LowPass, 900, 0.7, kRate);
    filterLoop(noise, lp);
    std::vector<double> out(kN);
    for (int n = 0; n < kN; ++n) {
        const double u = static_cast<double>(n) / kN;  // loop position 0..1
        const double firing = std::fmod(u * kFiring, 1.0);
        const double pulse = firing < 0.04 ? firing / 0.04 : std::exp(-(firing - 0.04) * 7.0);
        const double tone = 0.55 * std::sin(kTwoPi * kFiring * u) +
                            0.30 * std::sin(kTwoPi * 2 * kFiring * u + 0.4) +
                            0.18 * std::sin(kTwoPi * 3 * kFiring * u + 1.1) +
                            0.10 * std::sin(kTwoPi * 5 * kFiring * u + 2.0);
        const double beat = 0.75 + 0.25 * std::sin(kTwoPi * 11 * u);
        out[n] = (tone * (0.6 + 0.4 * pulse) + noise[n] * 1.6 * pulse) * beat;
    }
    return out;
}

// A stricken plane's whine: a wavering high tone with a sputtering engine under it,
// periodic over one second.
std::vector<double> whineLoop() {
    constexpr int kRate = 11025;
    constexpr int kN = 11025;
    Rng rng(202);
    std::vector<double> noise = whiteNoise(kN, rng);
    Biquad bp(Biquad::Kind::BandPass, 1400, 1.2, kRate);
    filterLoop(noise, bp);
    std::vector<double> out(kN);
    for (int n = 0; n < kN; ++n) {
        const double u = static_cast<double>(n) / kN;
        const double wobble = 2.5 * std::sin(kTwoPi * 6 * u);
        const double phase = kTwoPi * 620 * u + wobble;
        const double whine =
            std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase);
        const double sputter = 0.6 + 0.4 * std::tanh(3 * std::sin(kTwoPi * 9 * u));
        const double drone = 0.5 * std::sin(kTwoPi * 70 * u) * sputter;
        out[n] = whine * 0.45 + drone + noise[n] * 1.4 * sputter;
    }
    return out;
}

std::vector<double> explosion(double seconds, double thumpHz, std::uint64_t seed) {
    constexpr int kRate = 22050;
    const int n = static_cast<int>(seconds * kRate);
    Rng rng(seed);
    Biquad lp(Biquad::Kind::LowPass, 3000, 0.8, kRate);
    Biquad rumble(Biquad::Kind::LowPass, 180, 0.9, kRate);
    std::vector<double> out(n);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        lp.set(200 + 4800 * std::exp(-t * 4));
        const double white = rng.noise();
        const double crackle = rng.unit() < 0.004 * std::exp(-t * 3) ? rng.noise() * 3 : 0;
        phase += kTwoPi * (thumpHz * (0.4 + 0.6 * std::exp(-t * 6))) / kRate;
        const double thump = std::sin(phase) * pluck(t, 0.004, 0.28);
        const double body = lp.process(white) * pluck(t, 0.006, 0.45);
        const double tail = rumble.process(white) * 3.0 * pluck(t, 0.02, 0.6);
        out[i] = saturate(1.4 * (thump * 0.9 + body + tail + crackle * pluck(t, 0, 0.5)));
    }
    // Fade the last 50 ms so it never ends on a click.
    for (int i = std::max(0, n - 1102); i < n; ++i) {
        out[i] *= static_cast<double>(n - i) / 1102;
    }
    return out;
}

// The falling bomb: a whistle gliding down an octave and a half, with air noise.
std::vector<double> whistle() {
    constexpr int kRate = 22050;
    const int n = 2 * kRate;
    Rng rng(303);
    Biquad air(Biquad::Kind::BandPass, 1500, 2.0, kRate);
    std::vector<double> out(n);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = 1900 * std::pow(0.55, t) * (1 + 0.006 * std::sin(kTwoPi * 7 * t));
        phase += kTwoPi * f / kRate;
        air.set(f);
        const double env = gate(t, 2.0, 0.25, 0.05) * (0.7 + 0.3 * t / 2.0);
        out[i] =
            (std::sin(phase) + 0.08 * std::sin(2 * phase) + air.process(rng.noise()) * 0.5) * env;
    }
    return out;
}

// Water: a bandpassed noise burst that drops in pitch, with a few rising bubbles.
std::vector<double> splash(double seconds, double weight, std::uint64_t seed) {
    constexpr int kRate = 22050;
    const int n = static_cast<int>(seconds * kRate);
    Rng rng(seed);
    Biquad bp(Biquad::Kind::BandPass, 2000, 0.7, kRate);
    Biquad low(Biquad::Kind::LowPass, 300, 0.8, kRate);
    std::vector<double> out(n);
    struct Bubble {
        double start, f;
    };
    std::vector<Bubble> bubbles;
    bubbles.reserve(7);
    for (int b = 0; b < 7; ++b) {
        bubbles.push_back({rng.range(0.05, seconds * 0.7), rng.range(500, 1300)});
    }
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        bp.set(700 + 2600 * std::exp(-t * 5));
        const double white = rng.noise();
        double v = bp.process(white) * 1.6 * pluck(t, 0.008, seconds * 0.22);
        v += low.process(white) * 3.5 * weight * pluck(t, 0.005, seconds * 0.18);
        for (const Bubble& b : bubbles) {
            const double bt = t - b.start;
            if (bt >= 0 && bt < 0.08) {
                v += 0.25 * std::sin(kTwoPi * b.f * bt * (1 + bt * 8)) * pluck(bt, 0.003, 0.025);
            }
        }
        out[i] = v * gate(t, seconds, 0.002, 0.06);
    }
    return out;
}

// Three quick rounds from the plane's gun.
std::vector<double> gunBurst() {
    constexpr int kRate = 22050;
    const int n = static_cast<int>(0.26 * kRate);
    Rng rng(404);
    Biquad hp(Biquad::Kind::HighPass, 600, 0.7, kRate);
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0;
        for (int shot = 0; shot < 3; ++shot) {
            const double st = t - shot * 0.065;
            if (st >= 0) {
                v += std::sin(kTwoPi * 150 * st * (1 - st * 4)) * pluck(st, 0.001, 0.03);
            }
        }
        const double clicks =
            std::fmod(t, 0.065) < 0.05 ? pluck(std::fmod(t, 0.065), 0.001, 0.012) : 0;
        out[i] = saturate(1.5 * (v + hp.process(rng.noise()) * clicks * 1.5)) *
                 gate(t, 0.26, 0.0005, 0.03);
    }
    return out;
}

// The cannon: a sharp crack over a deep boom that rolls away.
std::vector<double> cannonShot() {
    constexpr int kRate = 22050;
    const int n = static_cast<int>(1.3 * kRate);
    Rng rng(505);
    Biquad crackFilter(Biquad::Kind::HighPass, 1200, 0.7, kRate);
    Biquad roll(Biquad::Kind::LowPass, 240, 0.9, kRate);
    std::vector<double> out(n);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += kTwoPi * (45 + 90 * std::exp(-t * 14)) / kRate;
        const double white = rng.noise();
        const double boom = std::sin(phase) * pluck(t, 0.002, 0.22);
        const double crack = crackFilter.process(white) * pluck(t, 0.0005, 0.025);
        const double tail = roll.process(white) * 2.8 * pluck(t, 0.01, 0.35);
        out[i] = saturate(1.6 * (boom + crack * 1.2 + tail)) * gate(t, 1.3, 0.0005, 0.08);
    }
    return out;
}

// The menu beep: a short, soft square-ish blip.
std::vector<double> beep() {
    constexpr int kRate = 11025;
    const int n = static_cast<int>(0.1 * kRate);
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        out[i] = softSquare(1046.5 * t, 5) * gate(t, 0.1, 0.004, 0.03);
    }
    return out;
}

}  // namespace

void makeSounds(AssetSet& set) {
    // Levels: the drones that run for a whole phase sit below the one-shot effects, and the
    // pure tones (whistle, beep) below the noisy ones, which sound quieter at the same peak.
    set.addSound("sfx/rot5loo1.wav", mono(engineLoop(), 11025, 0.6, true));
    set.addSound("sfx/engnxplo.wav", mono(explosion(1.5, 70, 606), 22050, 0.89));
    set.addSound("sfx/ovrevlp1.wav", mono(whineLoop(), 11025, 0.65, true));
    set.addSound("sfx/bmbwstl2.wav", mono(whistle(), 22050, 0.5));
    set.addSound("sfx/splash.wav", mono(splash(0.6, 0.3, 707), 22050, 0.85));
    set.addSound("sfx/planesplash.wav", mono(splash(1.5, 1.0, 808), 22050, 0.89));
    set.addSound("sfx/spanloo.wav", mono(gunBurst(), 22050, 0.75));
    set.addSound("sfx/cannonfire.wav", mono(cannonShot(), 22050, 0.89));
    set.addSound("sfx/warningbeep.wav", mono(beep(), 11025, 0.45));
}
