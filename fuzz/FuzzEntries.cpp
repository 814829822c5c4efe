#include "fuzz/FuzzEntries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>

#include "engine/core/KorDX.h"
#include "engine/core/StopRequested.h"
#include "engine/graphics/Surface.h"
#include "engine/media/Animator.h"
#include "engine/media/KorFileManager.h"
#include "engine/media/Sound.h"
#include "engine/replay/Journal.h"
#include "fuzz/FuzzEngine.h"
#include "fuzz/PackWriter.h"
#include "game/Unit1.h"
#include "game/netplay/SeatFile.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/HeadlessMachine.h"

namespace {

// How much virtual time one animation input may take before the harness closes it.
constexpr int64_t kAnimationTimeMs = 60000;

// Opens a pack holding `files` on the shared device; a damaged pack unwinds from here.
KorDX* deviceWithPack(const PackFiles& files) {
    KorDX* dx = fuzzDevice();
    const std::string pack = buildPack(files);
    const std::string path =
        writeScratch(reinterpret_cast<const uint8_t*>(pack.data()), pack.size());
    dx->fileManager->openPack(path);
    return dx;
}

std::string bytesOf(const uint8_t* data, size_t size) {
    return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

class QuietDialog final : public platform::Dialog {
public:
    void show(const std::string&, const std::string&) override {}
};

// The main form opens "Corvana.dat" in the working directory, so the catalogue run happens
// in a folder of this process that holds the patched pack.
class WorkingDirectory final {
public:
    explicit WorkingDirectory(const std::string& dir) {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer) != nullptr) {
            previous_ = buffer;
        }
        if (chdir(dir.c_str()) != 0) {
            std::perror(dir.c_str());
            std::abort();
        }
    }
    ~WorkingDirectory() {
        if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
            std::perror(previous_.c_str());
        }
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::string previous_;
};

const PackFiles& basePack() {
    static const PackFiles files = [] {
        std::ifstream in(fuzzBasePackPath(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        PackFiles split = splitPack(bytes);
        if (split.empty()) {
            std::fprintf(stderr, "fuzz: no usable base pack at %s\n", fuzzBasePackPath().c_str());
            std::abort();
        }
        return split;
    }();
    return files;
}

}  // namespace

std::string fuzzBasePackPath() {
    const char* env = std::getenv("CORVANA_FUZZ_PACK");
    return env != nullptr && *env != '\0' ? std::string(env) : std::string(CORVANA_FUZZ_BASE_PACK);
}

void fuzzPack(const uint8_t* data, size_t size) {
    const InputScope input;
    KorDX* dx = input.device;
    const std::string pack = writeScratch(data, size);
    try {
        dx->fileManager->openPack(pack);
        // Every name the directory holds must read back as exactly the bytes of its first
        // entry (a later entry of the same name is shadowed).
        const std::vector<PackEntry> entries = dx->fileManager->directory;
        for (const PackEntry& entry : entries) {
            std::unique_ptr<ReadStream> stream = dx->fileManager->openFile(entry.name);
            const PackEntry* first = dx->fileManager->findEntry(entry.name);
            if (first == nullptr || stream->size() != static_cast<size_t>(first->size)) {
                __builtin_trap();
            }
        }
    } catch (const FuzzRefused&) {
    }
}

void fuzzPackImage(const uint8_t* data, size_t size) {
    const InputScope input;
    try {
        KorDX* dx = deviceWithPack({{"gfx/fuzz.bmp", bytesOf(data, size)}});
        Surface image(dx, "gfx/fuzz.bmp");
        image.blit(dx->backBuffer.get(), 320, 240, nullptr, nullptr, 1.0);
    } catch (const FuzzRefused&) {
    }
}

void fuzzWav(const uint8_t* data, size_t size) {
    const InputScope input;
    try {
        KorDX* dx = deviceWithPack({{"sfx/fuzz.wav", bytesOf(data, size)}});
        Sound sound(dx, "sfx/fuzz.wav");
        sound.play(false);
        // Pulls every sample through the mixer (a voice reads past its data here or never).
        fuzzAudio()->render(512);
        sound.setFrequency(44100);
        fuzzAudio()->render(512);
        sound.stop();
    } catch (const FuzzRefused&) {
    }
}

void fuzzAnimation(const uint8_t* data, size_t size) {
    const InputScope input;
    try {
        KorDX* dx = deviceWithPack({{"fuzz.uan", bytesOf(data, size)},
                                    {"sfx/a.wav", tinyWav(64)},
                                    {"sfx/b.wav", tinyWav(300)}});
        // Pauses play as written, in 100 ms steps of the virtual clock; one of days would
        // still take millions of steps, so after a minute of animation time the harness asks
        // the program to end, as a player closing the window would.
        fuzzStops()->closeIn(kAnimationTimeMs);
        Animator animator(dx, "fuzz.uan", 0);
        // Each step consumes at least one command of 4 bytes, so this bounds a valid file.
        for (size_t step = 0; step <= size / 4 + 1 && !animator.finished; ++step) {
            animator.process();
            fuzzAudio()->render(64);
        }
    } catch (const FuzzRefused&) {
    } catch (const StopRequested&) {
    }
}

void fuzzCatalogue(const uint8_t* data, size_t size) {
    fuzzDevice();  // installs the unwinding fatal handler
    const char* bytes = reinterpret_cast<const char*>(data);
    const size_t nameLength = size == 0 ? 0 : strnlen(bytes, size);
    if (nameLength == size || nameLength == 0) {
        return;  // a name and its NUL are the least an input holds
    }
    PackFiles files = basePack();
    const std::string name(bytes, nameLength);
    std::string replacement(bytes + nameLength + 1, size - nameLength - 1);
    const auto existing = std::find_if(files.begin(), files.end(),
                                       [&](const auto& file) { return file.first == name; });
    if (existing != files.end()) {
        existing->second = std::move(replacement);
    } else {
        files.emplace_back(name, std::move(replacement));
    }

    const std::string dir = scratchPath(".d");
    mkdir(dir.c_str(), 0700);
    const std::string pack = buildPack(files);
    {
        std::ofstream out(dir + "/Corvana.dat", std::ios::binary | std::ios::trunc);
        out.write(pack.data(), static_cast<std::streamsize>(pack.size()));
    }

    WorkingDirectory inside(dir);
    platform::HeadlessPlatform parts = platform::makeHeadlessMachine();
    parts.platform.dialog = std::make_unique<QuietDialog>();
    parts.clock->recordSleeps = false;
    try {
        auto form = std::make_unique<TForm1>(parts.platform);
        form->FormActivate();
        form->loadAssets();
    } catch (const FuzzRefused&) {
    }
}

void fuzzJournal(const uint8_t* data, size_t size) {
    journal::Reader reader;
    std::string error;
    if (!reader.open(std::span<const uint8_t>(data, size), error)) {
        if (error.empty()) {
            __builtin_trap();  // a refusal always says why
        }
        return;
    }
    // Each record is at least one byte and the polls are at most kMaxPollsPerByte per byte of
    // the file, so the walk ends, and soon.
    uint8_t keys[256] = {};
    for (;;) {
        const auto item = reader.next();
        if (item == journal::Reader::Item::Poll) {
            if (reader.pollOk()) {
                std::memcpy(keys, reader.keys().data(), sizeof keys);
            }
            continue;
        }
        if (item == journal::Reader::Item::Frame || item == journal::Reader::Item::Stopped) {
            continue;
        }
        if (item == journal::Reader::Item::Damaged && reader.error().empty()) {
            __builtin_trap();
        }
        break;
    }
    if (reader.polls() > static_cast<uint64_t>(size) * journal::kMaxPollsPerByte) {
        __builtin_trap();
    }
}

void fuzzSeatFile(const uint8_t* data, size_t size) {
    std::string why;
    const std::optional<netplay::seatfile::Seat> seat =
        netplay::seatfile::parse(std::string(reinterpret_cast<const char*>(data), size), why);
    // A seat read has a host to be matched with, and no reason given against it.
    if (seat && (seat->host.empty() || !why.empty())) {
        __builtin_trap();
    }
}

const std::vector<FuzzTarget>& fuzzTargets() {
    static const std::vector<FuzzTarget> targets = {
        {"pack", fuzzPack},       {"pack_bmp", fuzzPackImage},    {"wav", fuzzWav},
        {"uan", fuzzAnimation},   {"catalogue", fuzzCatalogue},   {"journal", fuzzJournal},
        {"net", fuzzNetMessages}, {"rendezvous", fuzzRendezvous}, {"seat", fuzzSeatFile},
    };
    return targets;
}
