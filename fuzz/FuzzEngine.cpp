#include "fuzz/FuzzEngine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/FatalExit.h"
#include "engine/core/Form.h"
#include "engine/core/KorDX.h"
#include "engine/media/KorFileManager.h"
#include "engine/media/KorSound.h"
#include "engine/media/Mixer.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/HeadlessMachine.h"

namespace {

class QuietDialog final : public platform::Dialog {
public:
    void show(const std::string&, const std::string&) override {}
};

struct Engine {
    Engine() : parts(platform::makeHeadlessMachine()) {
        parts.platform.dialog = std::make_unique<QuietDialog>();
        auto headlessAudio = std::make_unique<platform::HeadlessAudio>();
        audio = headlessAudio.get();
        parts.platform.audio = std::move(headlessAudio);
        // Over millions of inputs a record of every sleep would reach the memory limit, and
        // memory kept from one input to the next sets off the fuzzer's leak check each time.
        parts.clock->recordSleeps = false;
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
    dx->halted = false;
    dx->fileManager->openPack("");
    return dx;
}

InputScope::InputScope() : device(fuzzDevice()) {}

InputScope::~InputScope() {
    fuzzStops()->cancel();
    device->fileManager->openPack("");
    // Sounds destroyed while playing fade out first; let them finish and go now rather than
    // during the next input.
    fuzzAudio()->render(2 * Mixer::kFadeFrames);
    if (device->sound != nullptr && device->sound->directSound) {
        device->sound->directSound->releaseFaded();
    }
}

platform::HeadlessAudio* fuzzAudio() {
    return engine().audio;
}

platform::HeadlessStops* fuzzStops() {
    return engine().parts.stops;
}

std::string scratchPath(const std::string& suffix) {
    // Millions of inputs go through these files: memory-backed storage keeps the disk (and
    // the kernel's block layer, most of a run's time otherwise) out of the loop. Being memory,
    // they must not outlive the process: every replay case and fuzz run makes its own.
    static const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    static std::set<std::string> made;
    static const bool cleanUpAtExit = [] {
        return std::atexit([] {
                   for (const std::string& path : made) {
                       std::error_code ignored;
                       std::filesystem::remove_all(path, ignored);
                   }
               }) == 0;
    }();
    (void)cleanUpAtExit;
    std::string path = dir + "/corvana-fuzz-" + std::to_string(getpid()) + suffix;
    made.insert(path);
    return path;
}

std::string writeScratch(const uint8_t* data, size_t size) {
    static const std::string path = scratchPath(".bin");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        if (size > 0) {
            std::fwrite(data, 1, size, file);
        }
        std::fclose(file);
    }
    return path;
}
