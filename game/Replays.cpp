#include "game/Replays.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "engine/replay/JournalKeyboard.h"
#include "game/Application.h"
#include "game/MatchSettings.h"
#include "game/OptionsScreen.h"
#include "game/RememberedChoices.h"
#include "game/ShellObserver.h"
#include "game/StateHash.h"
#include "game/Unit1.h"
#include "game/Unit2.h"
#include "platform/KeyCodes.h"

namespace replays {
namespace {

// Thrown by the replay's stop to leave the game from inside a keyboard read or a frame end;
// deliberately not a std::exception, so nothing on the way mistakes it for an error.
struct Stopped {
    int code;
    std::string line;
};

// An open file descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(fd_); }

private:
    int fd_;
};

// The replay's keyboard, reading the machine's own keyboard as well (dropping its keys) so
// that a window keeps its event handling and its own hotkeys.
//
// A match journal begins where its match began, in the menu of a program that had been
// running for a while. Until `matchStarted` its replay goes through the loading screen and
// the intro with Escape, pressed and let go on every poll, to the first menu frame, where the
// match is started as the joining program starts it; from then on the journal answers.
class PlaybackKeyboard final : public platform::Keyboard {
public:
    PlaybackKeyboard(journal::Replay& replay, std::unique_ptr<platform::Keyboard> passThrough,
                     bool started = true)
        : matchStarted(started), replay_(replay), passThrough_(std::move(passThrough)) {}
    bool read(uint8_t state[256]) override {
        if (passThrough_ != nullptr) {
            uint8_t ignored[256];
            passThrough_->read(ignored);
        }
        if (matchStarted) {
            return replay_.read(state);
        }
        escapeDown_ = !escapeDown_;
        std::fill(state, state + 256, 0);
        state[DIK_ESCAPE] = escapeDown_ ? 0x80 : 0;
        return true;
    }

    bool matchStarted;

private:
    journal::Replay& replay_;
    std::unique_ptr<platform::Keyboard> passThrough_;
    bool escapeDown_ = false;
};

// Hands every frame's digest of the whole run to `sink`.
class RunDigests final : public ShellObserver {
public:
    explicit RunDigests(std::function<void(uint64_t)> sink) : sink_(std::move(sink)) {}
    void follow(TForm1& form) {
        form_ = &form;
        form.addObserver(*this);
    }
    void frameEnded() override { sink_(gameStateHash(*form_)); }

private:
    TForm1* form_ = nullptr;
    std::function<void(uint64_t)> sink_;
};

// A match journal's replay: in the first menu frame the match starts as the joining program
// starts it, and from then on every frame's state is checked, to the frame that brings the
// menu back.
class MatchReplay final : public ShellObserver {
public:
    MatchReplay(journal::Replay& replay, PlaybackKeyboard& keys, const MatchSettings& settings,
                uint32_t seed)
        : replay_(replay), keys_(keys), settings_(settings), seed_(seed) {}
    void follow(GameShell& shell) {
        shell_ = &shell;
        shell.namePausers(true);
        shell.addObserver(*this);
    }
    bool menuFrame() override {
        if (keys_.matchStarted) {
            return false;
        }
        keys_.matchStarted = true;
        shell_->startSeededMatch(settings_, seed_);
        return true;
    }
    void frameEnded() override {
        if (!keys_.matchStarted) {
            return;
        }
        replay_.frameEnded(shell_->matchStateHash());
        if (shell_->inMenu()) {
            throw Stopped{0, replay_.finish()};
        }
    }

private:
    journal::Replay& replay_;
    PlaybackKeyboard& keys_;
    MatchSettings settings_;
    uint32_t seed_;
    GameShell* shell_ = nullptr;
};

// The recording keyboard, telling the journal to take its path's place once the game has
// its window and its whole pack: a start that fails before (no display, a damaged pack)
// leaves whatever the path named as it was.
class KeepOnceStarted final : public platform::Keyboard {
public:
    KeepOnceStarted(std::unique_ptr<platform::Keyboard> inner, journal::Writer& writer,
                    TForm1*& form)
        : inner_(std::move(inner)), writer_(writer), form_(form) {}
    bool read(uint8_t state[256]) override {
        const bool ok = inner_->read(state);
        if (!kept_ && form_ != nullptr && form_->assetsLoaded) {
            writer_.keep();
            kept_ = true;
        }
        return ok;
    }

private:
    std::unique_ptr<platform::Keyboard> inner_;
    journal::Writer& writer_;
    TForm1*& form_;
    bool kept_ = false;
};

// How the game ended: the application's exit code (0, or 128 + a signal's number when one
// stopped it), and whether something outside stopped it.
struct GameEnd {
    int exitCode = 0;
    bool stopped = false;
};

// The main form and the second form in an application, as the program has always run them.
GameEnd runGame(platform::Platform& machine, const std::function<void(TForm1&)>& prepare) {
    Application application(machine);
    application.title = TForm1::title;
    try {
        auto form = std::make_unique<TForm1>(machine, &application);
        if (prepare) {
            prepare(*form);
        }
        application.adopt(std::move(form));
        application.adopt(std::make_unique<TForm2>(machine));
        application.run();
    } catch (const std::exception& error) {
        application.showException(error);
    }
    return {application.exitCode(), application.stopped()};
}

// Runs the game with `keys` in place of the machine's keyboard until the replay stops it
// (a disagreement, the journal's end); `ranOut` is the outcome when the game ends first. A
// replay that something outside stops (its window closed, a signal) ends with the stop's
// exit code, as the game does.
Outcome replayGame(platform::Platform& machine, const journal::Reader& reader,
                   std::unique_ptr<PlaybackKeyboard> keys,
                   const std::function<void(TForm1&)>& prepare,
                   const std::function<Outcome()>& ranOut) {
    auto previousKeyboard = std::move(machine.keyboard);
    machine.keyboard = std::move(keys);
    Outcome outcome;
    try {
        const GameEnd end = runGame(machine, prepare);
        outcome = end.stopped ? Outcome{end.exitCode,
                                        "replay stopped by " + journal::describeStop(end.exitCode) +
                                            " after " + std::to_string(reader.frames()) + " frames"}
                              : ranOut();
    } catch (const Stopped& stopped) {
        outcome = {stopped.code, stopped.line};
    }
    machine.keyboard = std::move(previousKeyboard);
    return outcome;
}

Outcome playMatch(platform::Platform& machine, journal::Reader& reader,
                  std::unique_ptr<platform::Keyboard> passThrough) {
    const std::optional<MatchSettings> settings =
        MatchSettings::decode(reader.header().matchSettings);
    if (!settings) {
        return {2, "replay header is damaged (the match settings cannot be read)"};
    }
    journal::Replay replay(reader, [](int code, const std::string& line) {
        throw Stopped{code, line};
    });
    auto playback = std::make_unique<PlaybackKeyboard>(replay, std::move(passThrough), false);
    MatchReplay match(replay, *playback, *settings, reader.header().seed);
    return replayGame(
        machine, reader, std::move(playback), [&match](TForm1& f) { match.follow(f); },
        [] {
            return Outcome{2, "the game ended before the match began"};
        });
}

}  // namespace

bool loadJournal(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    const Descriptor owner(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // A regular file's size is known before a byte is read; a pipe's is not, and is read up
    // to the limit; anything else (a folder, a device such as /dev/zero) is no replay.
    if (S_ISDIR(info.st_mode)) {
        error = path + " is a folder, not a replay";
        return false;
    }
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        error = path + " is not a file, so not a replay";
        return false;
    }
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > journal::kMaxFileBytes) {
        error = path + " is " + std::to_string(info.st_size) +
                " bytes, more than a replay holds (" +
                std::to_string(journal::kMaxFileBytes / (1024 * 1024)) + " MiB)";
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        bytes.reserve(static_cast<size_t>(info.st_size));
    }
    uint8_t buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (bytes.size() + static_cast<size_t>(n) > journal::kMaxFileBytes) {
            error = path + " holds more than a replay holds (" +
                    std::to_string(journal::kMaxFileBytes / (1024 * 1024)) + " MiB)";
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

Outcome checkHeader(std::span<const uint8_t> bytes, uint64_t packDigest, journal::Reader& reader) {
    std::string error;
    if (!reader.open(bytes, error)) {
        return {2, error};
    }
    if (reader.header().packDigest != packDigest) {
        return {2, "replay was recorded with a different data pack (" +
                       journal::hex64(reader.header().packDigest) + ", this one is " +
                       journal::hex64(packDigest) + ")"};
    }
    return {0, ""};
}

Outcome play(platform::Platform& machine, std::span<const uint8_t> bytes, uint64_t packDigest,
             std::unique_ptr<platform::Keyboard> passThrough) {
    journal::Reader reader;
    Outcome outcome = checkHeader(bytes, packDigest, reader);
    if (outcome.code != 0) {
        return outcome;
    }
    if (journal::isMatchFormat(reader.header().format)) {
        return playMatch(machine, reader, std::move(passThrough));
    }
    // A run whose menu started from settings of its own shows them again, whatever the
    // viewer's own choices are.
    Preferences start;
    if (reader.header().format == journal::kRunWithSettingsFormatVersion) {
        const std::optional<MatchSettings> settings =
            MatchSettings::decode(reader.header().matchSettings);
        if (!settings) {
            return {2, "replay header is damaged (the menu's settings cannot be read)"};
        }
        start.match = *settings;
    }
    std::unique_ptr<RememberedChoices> menuStart;
    std::unique_ptr<OptionsScreen> options;
    journal::Replay replay(reader, [](int code, const std::string& line) {
        throw Stopped{code, line};
    });
    RunDigests digests([&replay](uint64_t digest) { replay.frameEnded(digest); });
    return replayGame(
        machine, reader, std::make_unique<PlaybackKeyboard>(replay, std::move(passThrough)),
        [&](TForm1& f) {
            f.fixedSeed = reader.header().seed;
            digests.follow(f);
            menuStart = std::make_unique<RememberedChoices>(f, start, "", false);
            f.addObserver(*menuStart);
            // The run's player may have opened the options screen: it takes the menu's
            // frames again here (keeping nothing), so the menu sees what it saw then.
            options = std::make_unique<OptionsScreen>(f, *menuStart, KeyBindings{});
            f.addObserver(*options);
        },
        [&replay] {
            return Outcome{0, replay.finish()};
        });
}

int record(platform::Platform& machine, const std::string& path, uint32_t seed, uint64_t packDigest,
           const std::string& programVersion, bool replace, const MatchSettings& menuStart,
           const std::function<void(TForm1&)>& prepare) {
    journal::Writer writer;
    journal::Header header;
    header.programVersion = programVersion;
    header.packDigest = packDigest;
    header.seed = seed;
    // The design's start needs no settings: such a journal reads as it always has.
    Preferences start;
    start.match = menuStart;
    if (menuStart != MatchSettings{}) {
        header.format = journal::kRunWithSettingsFormatVersion;
        header.matchSettings = menuStart.encode();
    }
    std::unique_ptr<RememberedChoices> shown;
    std::string error;
    if (!writer.open(path, header, error, replace)) {
        std::fprintf(stderr, "corvana: %s\n", error.c_str());
        return 2;
    }
    // The player is at the window, not the terminal: a recording that breaks off says so
    // there, and the game goes on.
    writer.setFailureReport([&machine](const std::string& line) {
        std::string text = line + ".";
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        machine.dialog->show(TForm1::title, text);
    });
    TForm1* form = nullptr;
    machine.keyboard = std::make_unique<KeepOnceStarted>(
        std::make_unique<journal::RecordingKeyboard>(std::move(machine.keyboard), writer), writer,
        form);
    RunDigests digests([&writer](uint64_t digest) { writer.frame(digest); });
    const GameEnd end = runGame(machine, [&](TForm1& f) {
        form = &f;
        f.fixedSeed = seed;
        digests.follow(f);
        shown = std::make_unique<RememberedChoices>(f, start, "", false);
        f.addObserver(*shown);
        if (prepare) {
            prepare(f);
        }
    });
    if (end.stopped) {
        writer.finishStopped(end.exitCode);
    } else {
        writer.finish();
    }
    return end.exitCode;
}

int run(platform::Platform& machine) {
    return runGame(machine, nullptr).exitCode;
}

int run(platform::Platform& machine, const std::function<void(TForm1&)>& prepare) {
    return runGame(machine, prepare).exitCode;
}

}  // namespace replays
