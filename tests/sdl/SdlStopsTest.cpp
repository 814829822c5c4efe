// The real back end's requests to end the program: termination signals caught with their
// number, a second one ending the process at once, and the refusal to start where there is
// no display to show on.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sdl/SdlDisplay.h"
#include "platform/sdl/SdlPieces.h"

namespace {

TEST(SdlStopsDeathTest, ASignalIsReportedWithItsNumberAndASecondOneEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                auto stops = platform::makeSdlStops();
                if (stops->pending().has_value()) {
                    std::_Exit(1);  // nothing has been asked yet
                }
                ::raise(signo);
                if (stops->pending() != 128 + signo || stops->pending() != 128 + signo) {
                    std::_Exit(2);  // reported, and still reported at the next look
                }
                ::raise(SIGTERM);  // while the first is being carried out
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(128 + SIGTERM), "")
            << signo;
    }
}

TEST(SdlStopsDeathTest, WithoutADisplayTheWindowIsRefusedNamingWhatWasLookedFor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            platform::SdlDisplay display;
            std::string error;
            const int32_t result = display.open(platform::WindowSpec{"test"}, error);
            std::fprintf(stderr, "%s\n", error.c_str());
            std::_Exit(result == platform::kGenericError ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "neither DISPLAY nor WAYLAND_DISPLAY is set");
    // Asked for by name, SDL's own dummy driver still opens without any display.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            platform::SdlDisplay display;
            std::string error;
            const int32_t result = display.open(platform::WindowSpec{"test"}, error);
            std::fprintf(stderr, "%s\n", error.c_str());
            std::_Exit(result == platform::kOk ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
