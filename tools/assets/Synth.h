// Building blocks for the synthesised sounds: oscillators, envelopes, filters and noise.
// Everything is plain double arithmetic on sample buffers, seeded, so output is repeatable.
#pragma once

#include <cmath>
#include <vector>

#include "tools/assets/Rng.h"

namespace synth {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

inline double midiToHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Band-limited enough for our rates: a sawtooth from a handful of harmonics.
inline double softSaw(double phase, int harmonics) {
    double v = 0;
    for (int h = 1; h <= harmonics; ++h) {
        v += std::sin(kTwoPi * h * phase) / h;
    }
    return v * 0.6;
}

inline double softSquare(double phase, int harmonics) {
    double v = 0;
    for (int h = 1; h <= harmonics; h += 2) {
        v += std::sin(kTwoPi * h * phase) / h;
    }
    return v * 0.8;
}

// Attack then exponential decay; t in seconds.
inline double pluck(double t, double attack, double decay) {
    if (t < 0) {
        return 0;
    }
    if (t < attack) {
        return t / attack;
    }
    return std::exp(-(t - attack) / decay);
}

// Linear attack, hold, linear release; zero outside [0, length].
inline double gate(double t, double length, double attack, double release) {
    if (t < 0 || t > length) {
        return 0;
    }
    double g = 1.0;
    if (t < attack) {
        g = t / attack;
    }
    if (t > length - release) {
        g = std::min(g, (length - t) / release);
    }
    return g;
}

// RBJ biquad.
class Biquad final {
public:
    enum class Kind { LowPass, HighPass, BandPass };

    Biquad(Kind kind, double freq, double q, double rate) : kind_(kind), rate_(rate), q_(q) {
        set(freq);
    }

    void set(double freq) {
        const double w = kTwoPi * std::min(freq, rate_ * 0.45) / rate_;
        const double alpha = std::sin(w) / (2 * q_);
        const double c = std::cos(w);
        double b0, b1, b2;
        switch (kind_) {
            case Kind::LowPass:
                b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
                break;
            case Kind::HighPass:
                b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
                break;
            default:
                b0 = alpha, b1 = 0, b2 = -alpha;
                break;
        }
        const double a0 = 1 + alpha;
        b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0;
        a1_ = -2 * c / a0, a2_ = (1 - alpha) / a0;
    }

    double process(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
        return y;
    }

private:
    Kind kind_;
    double rate_, q_;
    double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Filters a looping buffer so its end flows into its start: one pass warms the filter up
// on the buffer itself, the second pass is kept.
template <typename Filter>
void filterLoop(std::vector<double>& buf, Filter& f) {
    for (double x : buf) {
        f.process(x);
    }
    for (double& x : buf) {
        x = f.process(x);
    }
}

inline std::vector<double> whiteNoise(std::size_t n, Rng& rng) {
    std::vector<double> v(n);
    for (double& x : v) {
        x = rng.noise();
    }
    return v;
}

// Takes out any constant offset, which would click when a sound starts or stops. A loop
// loses its mean (which keeps it seamless); a one-shot goes through a gentle high-pass.
inline void removeOffset(std::vector<double>& buf, bool loop, double rate) {
    if (loop) {
        double mean = 0;
        for (double x : buf) {
            mean += x;
        }
        mean /= static_cast<double>(buf.size());
        for (double& x : buf) {
            x -= mean;
        }
        return;
    }
    Biquad hp(Biquad::Kind::HighPass, 25, 0.7, rate);
    for (double& x : buf) {
        x = hp.process(x);
    }
}

// Softly rounds peaks so a dense mix does not sound harsh.
inline double saturate(double x) {
    return std::tanh(x);
}

}  // namespace synth
