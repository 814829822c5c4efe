// The real audio back end, driven through SDL's dummy driver (which runs the device thread
// without hardware): the callback is pulled on SDL's thread in 16-bit stereo, stops being
// pulled once the device is closed, and a driver that cannot open is reported rather than
// fatal.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/sdl/SdlPlatform.h"

namespace {

// Restores SDL_AUDIODRIVER on scope exit.
class AudioDriver {
public:
    explicit AudioDriver(const char* name) {
        const char* old = getenv("SDL_AUDIODRIVER");
        had_ = old != nullptr;
        if (had_) {
            old_ = old;
        }
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~AudioDriver() {
        if (had_) {
            setenv("SDL_AUDIODRIVER", old_.c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
    }

private:
    bool had_ = false;
    std::string old_;
};

template <typename Predicate>
bool waitFor(Predicate done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(SdlAudio, DevicePullsStereoFramesFromTheCallbackOnItsOwnThread) {
    AudioDriver driver("dummy");
    auto audio = platform::makeSdlAudio();
    std::atomic<int> frames{0};
    std::atomic<bool> otherThread{false};
    const auto caller = std::this_thread::get_id();
    std::string error;
    ASSERT_TRUE(audio->open(
        22050,
        [&](int16_t* out, int count) {
            otherThread = std::this_thread::get_id() != caller;
            for (int i = 0; i < 2 * count; ++i) {
                out[i] = 0;
            }
            frames += count;
        },
        error))
        << error;
    ASSERT_TRUE(waitFor([&] { return frames.load() > 0; }));
    EXPECT_TRUE(otherThread.load());

    audio->close();
    const int atClose = frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(frames.load(), atClose);
}

TEST(SdlAudio, MissingDriverIsReportedNotFatal) {
    AudioDriver driver("no-such-driver");
    auto audio = platform::makeSdlAudio();
    std::string error;
    EXPECT_FALSE(audio->open(
        22050, [](int16_t*, int) {}, error));
    EXPECT_FALSE(error.empty());
    audio->close();
}

}  // namespace
