#include "fuzz/FuzzEngine.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/FatalExit.h"
#include "engine/core/Form.h"
#include "engine/core/FrameTimer.h"
#include "engine/core/KorDX.h"
#include "engine/media/KorFileManager.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/SdlPlatform.h"

namespace {

class QuietDialog final : public platform::Dialog {
public:
    void show(const std::string&, const std::string&) override {}
};

struct Engine {
    Engine() : parts(platform::makeHeadlessParts()) {
        parts.platform.images = platform::makeSdlImageDecoder();
        parts.platform.dialog = std::make_unique<QuietDialog>();
        auto headlessAudio = std::make_unique<platform::HeadlessAudio>();
        audio = headlessAudio.get();
        parts.platform.audio = std::move(headlessAudio);
        PerformanceClock::install(parts.clock);
        form = std::make_unique<Form>(parts.platform);
        device = std::make_unique<KorDX>(form.get(), false, 640, 480, 16);
        device->startSound();
        setFatalExitHandler([] { throw FuzzRefused(); });
    }
    platform::HeadlessPlatform parts;
    platform::HeadlessAudio* audio = nullptr;
    std::unique_ptr<Form> form;
    std::unique_ptr<KorDX> device;
};

Engine& engine() {
    static Engine* engine = new Engine();  // lives as long as the process
    return *engine;
}

}  // namespace

KorDX* fuzzDevice() {
    KorDX* dx = engine().device.get();
    // The clock records every sleep; over millions of inputs that record alone would reach
    // the memory limit.
    std::vector<int32_t>().swap(engine().parts.clock->sleeps);
    dx->halted = false;
    dx->fileManager->openPack("");
    return dx;
}

platform::HeadlessAudio* fuzzAudio() {
    return engine().audio;
}

std::string writeScratch(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/corvana-fuzz-" + std::to_string(getpid()) + ".bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        if (size > 0) {
            std::fwrite(data, 1, size, file);
        }
        std::fclose(file);
    }
    return path;
}
