// The application object of our small window layer: it holds the forms, shows the main one
// and runs the message loop until told to terminate. Destroying it destroys the forms, each
// after its FormDestroy handler.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Form.h"

class Application final {
public:
    // `platform` must outlive the application; it is not owned.
    explicit Application(platform::Platform& platform);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

    // Takes ownership of a form. The first form adopted is the main form.
    template <typename T>
    T* adopt(std::unique_ptr<T> form) {
        T* raw = form.get();
        forms_.push_back(std::move(form));
        return raw;
    }

    // Shows the main form and dispatches window events to it until terminate(). Our window
    // comes to exist inside the first activation (the display device opens it), so no window
    // system could announce that activation or the first paint: showing the form delivers
    // both, in that order, as a form's first showing does. Later events come from the
    // platform.
    void run();
    // A termination signal or the window system's close request, reported by the engine
    // from inside any sequence, ends the loop as well, skipping whatever the game would have
    // done next; the forms then go the usual way when the application is destroyed.
    // Ends the message loop at its next turn.
    void terminate() { terminated_ = true; }
    bool terminated() const { return terminated_; }
    // What the process returns: 0, or what a request to end asked for (0 for a close
    // request, 128 + the signal number for a signal).
    int exitCode() const { return exitCode_; }
    // Whether a request from outside (a signal, the window's close request) ended the loop.
    bool stopped() const { return stopped_; }
    // The standard display of an exception that reached the entry point.
    void showException(const std::exception& error);

    std::string title;

private:
    platform::Platform& platform_;
    std::vector<std::unique_ptr<Form>> forms_;
    bool terminated_ = false;
    int exitCode_ = 0;
    bool stopped_ = false;
};
