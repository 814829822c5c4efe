#include <SDL.h>

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/DialogText.h"

#include "platform/sdl/SdlPieces.h"

namespace platform {
namespace {

// The program's pid as it forks, for the child to compare its parent with.
std::atomic<pid_t> forkingPid{0};

void noteForkingPid() {
    forkingPid = ::getpid();
}

// Runs in every child the process forks, which is SDL's helper that shows the box: it ends
// with the program, even one killed with SIGKILL, so no box outlives the game. A program
// killed before the child got here sends no signal any more: its parent is then another.
void endWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != forkingPid) {
        ::_exit(1);
    }
}

class SdlDialog final : public Dialog {
public:
    SdlDialog(const SdlDisplay* display, StopRequests* stops) : display_(display), stops_(stops) {
        static const bool registered =
            ::pthread_atfork(noteForkingPid, nullptr, endWithParent) == 0;
        (void)registered;
    }

    void show(const std::string& caption, const std::string& text) override {
        // stderr first: without a display the box cannot show, and the line is all there is.
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
        SDL_ShowCursor(SDL_ENABLE);
        // The box is as wide as its longest line: broken to fit the screen it goes on.
        SDL_Window* window = sdlWindowOf(display_);
        const int screen = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
        SDL_DisplayMode mode{};
        const int screenWidth =
            SDL_GetDesktopDisplayMode(std::max(screen, 0), &mode) == 0 ? mode.w : 640;
        const std::string wrapped = wrapDialogText(text, dialogColumns(screenWidth));
        // The box waits for its button on a thread of its own, so that a signal meanwhile ends
        // the program with the signal's status rather than waiting for the player.
        std::atomic<bool> closed{false};
        std::thread box([&] {
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), wrapped.c_str(),
                                     window);
            closed = true;
        });
        while (!closed) {
            const std::optional<int> stop = stops_ != nullptr ? stops_->pending() : std::nullopt;
            if (stop && *stop > 128) {
                std::fflush(stderr);
                std::_Exit(*stop);
            }
            SDL_Delay(kStopCheckMs);
        }
        box.join();
    }

private:
    static constexpr Uint32 kStopCheckMs = 20;
    const SdlDisplay* display_;
    StopRequests* stops_;
};

}  // namespace

std::unique_ptr<Dialog> makeSdlDialog(const SdlDisplay* display, StopRequests* stops) {
    return std::make_unique<SdlDialog>(display, stops);
}

}  // namespace platform
