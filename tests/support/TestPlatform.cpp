#include "tests/support/TestPlatform.h"

#include "platform/headless/HeadlessAudio.h"
#include "platform/sdl/SdlPlatform.h"

TestPlatform::TestPlatform(Mode startMode)
    : mode(startMode), parts_(platform::makeHeadlessParts()) {
    // Pieces other back ends lend to the headless platform, one line each:
    parts_.platform.images = platform::makeSdlImageDecoder();
    parts_.platform.text = platform::makeSdlTextRasterizer();
    parts_.platform.audio = std::make_unique<platform::HeadlessAudio>();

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
