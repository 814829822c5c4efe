// Requests to end the program on the real machine. SIGINT, SIGTERM and SIGHUP are caught
// here rather than by SDL (which would turn them into a quit event indistinguishable from a
// closed window), so the exit code can name the signal; the window system's close request
// arrives as SDL's quit event, which is looked at without being taken off the queue.
#include <SDL.h>

#include <unistd.h>
#include <csignal>

#include "platform/sdl/SdlPieces.h"

namespace platform {
namespace {

volatile std::sig_atomic_t caughtSignal = 0;  // the first termination signal, 0 before one

extern "C" void onTerminationSignal(int signo) {
    if (caughtSignal != 0) {
        // Asked again while the first request is being carried out: end now. Only
        // async-signal-safe calls here.
        _exit(128 + signo);
    }
    caughtSignal = signo;
}

class SdlStops final : public StopRequests {
public:
    SdlStops() {
        // Before any SDL subsystem starts: SDL installs its own handlers at start unless told
        // not to.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        struct sigaction action {};
        action.sa_handler = &onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
            sigaction(signo, &action, nullptr);
        }
    }

    std::optional<int> pending() override {
        if (caughtSignal != 0) {
            return 128 + static_cast<int>(caughtSignal);
        }
        if (closeSeen_) {
            return 0;
        }
        // Closing the one window of the program ends in SDL_QUIT. It stays queued for the
        // main form's message processing, which may see it first and says so itself.
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
            SDL_PumpEvents();
            SDL_Event event;
            if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) {
                closeSeen_ = true;
                return 0;
            }
        }
        return std::nullopt;
    }

private:
    bool closeSeen_ = false;
};

}  // namespace

std::unique_ptr<StopRequests> makeSdlStops() {
    return std::make_unique<SdlStops>();
}

}  // namespace platform
