// A tiny window layer: the application's form, hosting the game window. The main form
// derives from it and overrides the handlers; processMessages() delivers pending window
// events to them once per frame. The display device reaches the machine through the
// form's platform.
#pragma once

#include <string>

#include "platform/Platform.h"

class Form {
public:
    // `platform` must outlive the form; it is not owned.
    explicit Form(platform::Platform& platform) : platform_(platform) {}
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form() = default;

    platform::Platform& platform() const { return platform_; }

    // Handlers of the window events; the base versions do nothing.
    virtual void FormCreate() {}
    virtual void FormActivate() {}
    virtual void FormPaint() {}
    virtual void FormClose() {}
    virtual void FormDestroy() {}

    // Client area of the window in pixels.
    void clientSize(int& width, int& height) const { platform_.display->clientSize(width, height); }

    // Delivers the window events that are pending now to the handlers, then returns.
    void processMessages();

    // The window's title; the display device gives it to the window it opens.
    std::string caption;

private:
    platform::Platform& platform_;
};
