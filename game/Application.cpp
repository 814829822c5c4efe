#include "game/Application.h"

#include "engine/core/StopRequested.h"

namespace {
// How long the idle message loop rests between two looks at the event queue.
constexpr int32_t kIdleSleepMs = 10;
}  // namespace

Application::Application(platform::Platform& platform) : platform_(platform) {}

Application::~Application() {
    for (auto& form : forms_) {
        form->FormDestroy();
        form.reset();
    }
}

void Application::run() {
    if (forms_.empty()) {
        return;
    }
    Form* mainForm = forms_.front().get();
    try {
        mainForm->FormActivate();
        if (!terminated_) {
            mainForm->FormPaint();
        }
        while (!terminated_) {
            mainForm->processMessages();
            if (!terminated_) {
                platform_.clock->sleepMs(kIdleSleepMs);
            }
        }
    } catch (const StopRequested& stop) {
        // Asked from outside to end: no exit question, no closing pictures; the forms are
        // destroyed with the application, in the usual order.
        exitCode_ = stop.exitCode;
        stopped_ = true;
        terminated_ = true;
    }
}

void Application::showException(const std::exception& error) {
    platform_.dialog->show(title, error.what());
}
