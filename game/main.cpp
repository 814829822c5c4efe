// The program's entry point: the real platform, the two forms and the message loop. The game
// itself runs inside the main form's first paint.
#include <exception>
#include <memory>

#include "engine/core/FrameTimer.h"
#include "game/Application.h"
#include "game/Unit1.h"
#include "game/Unit2.h"
#include "platform/sdl/SdlPlatform.h"

int main() {
    platform::Platform machine = platform::makeSdlPlatform();
    PerformanceClock::install(machine.clock.get());
    int exitCode = 0;
    {
        Application application(machine);
        application.title = TForm1::title;
        try {
            application.adopt(std::make_unique<TForm1>(machine, &application));
            application.adopt(std::make_unique<TForm2>(machine));
            application.run();
        } catch (const std::exception& error) {
            application.showException(error);
        }
        exitCode = application.exitCode();
    }
    return exitCode;
}
