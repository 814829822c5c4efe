// The real audio device: SDL pulls interleaved 16-bit stereo frames from the engine's mixer
// on its own thread. SDL converts to whatever the hardware wants, so the mixer always sees
// the format it asked for.
#include <SDL.h>

#include <memory>

#include "platform/sdl/SdlPlatform.h"

namespace platform {
namespace {

// Frames per device period: about 23 ms at 22050 Hz, short enough that a sound starts
// within a game frame (38 ms) of being played.
constexpr Uint16 kPeriodFrames = 512;

class SdlAudio final : public Audio {
public:
    ~SdlAudio() override { close(); }

    bool open(int rate, MixCallback mix, std::string& error) override {
        close();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        subsystem_ = true;
        mix_ = std::move(mix);
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kPeriodFrames;
        want.callback = &SdlAudio::pull;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            error = SDL_GetError();
            close();
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    // SDL marks a device that went away (and posts SDL_AUDIODEVICEREMOVED for it) as
    // stopped; an open device is otherwise playing, since it is never paused.
    bool lost() override {
        return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
    }

    void close() override {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);  // waits for a running callback to return
            device_ = 0;
        }
        mix_ = nullptr;
        if (subsystem_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            subsystem_ = false;
        }
    }

private:
    static void SDLCALL pull(void* userdata, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlAudio*>(userdata);
        auto* out = reinterpret_cast<int16_t*>(stream);
        int frames = bytes / 4;
        if (self->mix_) {
            self->mix_(out, frames);
        } else {
            SDL_memset(stream, 0, static_cast<size_t>(bytes));
        }
    }

    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    MixCallback mix_;
};

}  // namespace

std::unique_ptr<Audio> makeSdlAudio() {
    return std::make_unique<SdlAudio>();
}

}  // namespace platform
