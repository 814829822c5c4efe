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
class HeadlessStops;
}  // namespace platform

struct FuzzRefused {};

// The device, ready for the next input (not halted, disk mode).
KorDX* fuzzDevice();

// One input's stay on the device: ready on entry, back in disk mode on leaving, so nothing
// of one input's pack stays allocated into the next (the fuzzer takes memory that outlives
// an input for a possible leak and stops to scan the heap).
class InputScope final {
public:
    InputScope();
    ~InputScope();
    InputScope(const InputScope&) = delete;
    InputScope& operator=(const InputScope&) = delete;

    KorDX* device;
};

// The device's audio output: render() runs the mixer the way the device thread would.
platform::HeadlessAudio* fuzzAudio();
// Requests to end the program, on the device's virtual clock; cancelled after every input.
platform::HeadlessStops* fuzzStops();

// A path of this process's own in scratch storage, ending in `suffix`.
std::string scratchPath(const std::string& suffix);

// Writes `data` to a scratch file of this process and returns its path.
std::string writeScratch(const uint8_t* data, size_t size);
