/*
 * Builds the headless machine, then a captioned main form on its platform; device() makes the
 * display device lazily, and after destroyDevice() the next call makes a new one.
 */
#include "tests/support/TestPlatform.h"

#include "platform/sdl/HeadlessMachine.h"

TestPlatform::TestPlatform(Mode startMode)
    : mode(startMode), parts_(platform::makeHeadlessMachine()) {
    form_ = std::make_unique<Form>(parts_.platform);
    form_->caption = "Corvana!";
}

TestPlatform::~TestPlatform() {
    device_.reset();
    form_.reset();
}

KorDX* TestPlatform::device() {
    if (!device_) {
        device_ = std::make_unique<KorDX>(form_.get(), mode == Mode::FullScreen, 640, 480, 16);
    }
    return device_.get();
}

void TestPlatform::destroyDevice() {
    device_.reset();
}
