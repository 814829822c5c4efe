// The audio device of the headless back end. Nothing is played: a test (or a thread it
// starts) asks for N frames and gets what the device's callback mixed, exactly as the real
// device thread would have pulled them. Calls are recorded, and open() can be told to fail
// so that the engine's silent mode is reachable.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform {

class HeadlessAudio final : public Audio {
public:
    bool open(int rate, MixCallback mix, std::string& error) override;
    void close() override;
    bool lost() override;

    // Runs the callback for `frames` stereo frames, as a device thread does, and returns the
    // 2 * frames samples. A closed device renders silence.
    // Safe to call from another thread.
    std::vector<int16_t> render(int frames);

    // What calls happened so far: "open 22050", "close", ...
    std::vector<std::string> calls();
    bool isOpen();
    int rate();

    // The device goes away, as an unplugged headset does: render() gives silence and lost()
    // answers true until the device is closed.
    void disconnect();

    // Set before open(): the device is missing, open() answers false.
    bool failOpen = false;

private:
    std::mutex device_;  // held while the callback runs and while the device changes
    std::mutex record_;  // guards the fields below
    MixCallback mix_;
    bool open_ = false;
    bool lost_ = false;
    int rate_ = 0;
    std::vector<std::string> calls_;
};

}  // namespace platform
