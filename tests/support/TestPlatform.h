// A whole engine on the headless platform, for tests: the platform pieces, a main form on
// them, and a display device made on first use (so a test can set the client size or script
// failures first). The device paces on the platform's virtual clock.
//
//     TestPlatform tp;                  // windowed, 640 x 480 client area
//     KorDX* dx = tp.device();
//     tp.keyboard().press(DIK_ESCAPE);
//
// Destruction takes the device down first, then the form, then the platform.
#pragma once

#include <memory>

#include "engine/core/Form.h"
#include "engine/core/KorDX.h"
#include "platform/headless/HeadlessPlatform.h"

class TestPlatform {
public:
    enum class Mode { Windowed, FullScreen };

    explicit TestPlatform(Mode mode = Mode::Windowed);
    ~TestPlatform();
    TestPlatform(const TestPlatform&) = delete;
    TestPlatform& operator=(const TestPlatform&) = delete;

    // The display device, made on the first call: (form, mode, 640, 480, 16).
    KorDX* device();
    // Destroys the device now (its destructor runs, as at the program's end).
    void destroyDevice();

    Form& form() { return *form_; }
    platform::Platform& platform() { return parts_.platform; }
    platform::HeadlessClock& clock() { return *parts_.clock; }
    platform::HeadlessDisplay& display() { return *parts_.display; }
    platform::HeadlessKeyboard& keyboard() { return *parts_.keyboard; }
    platform::HeadlessDialog& dialog() { return *parts_.dialog; }

    Mode mode;

private:
    platform::HeadlessPlatform parts_;
    std::unique_ptr<Form> form_;
    std::unique_ptr<KorDX> device_;
};
