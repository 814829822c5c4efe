// One headless engine for a fuzzing process: platform, form and a windowed display device,
// built on first use and kept for every input. The fatal path unwinds to the harness
// (FuzzRefused) instead of ending the process, and the dialog stays silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class KorDX;
namespace platform {
class HeadlessAudio;
}

struct FuzzRefused {};

// The device, ready for the next input (not halted, disk mode).
KorDX* fuzzDevice();

// The device's audio output: render() runs the mixer the way the device thread would.
platform::HeadlessAudio* fuzzAudio();

// Writes `data` to a scratch file of this process and returns its path.
std::string writeScratch(const uint8_t* data, size_t size);
