// The keyboard seam with a journal in between: recording passes every read of the real
// keyboard through and writes its result down; replaying answers every read from the
// journal instead, and checks the state digest at the end of every main-loop frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/replay/Journal.h"
#include "platform/Platform.h"

namespace journal {

class RecordingKeyboard final : public platform::Keyboard {
public:
    RecordingKeyboard(std::unique_ptr<platform::Keyboard> inner, Writer& writer)
        : inner_(std::move(inner)), writer_(writer) {}
    bool read(uint8_t state[256]) override;

private:
    std::unique_ptr<platform::Keyboard> inner_;
    Writer& writer_;
};

// What a replay of a run that something outside ended (a signal, the window closed) exits
// with once every frame up to that point has matched: not 0, since the run is not whole, and
// neither 1 nor 2, since nothing differs and nothing is damaged.
constexpr int kStoppedRun = 3;

// Plays a journal into the game. Every disagreement (the game polls where the journal has a
// frame end, or the reverse, or a digest differs), damage, the end of a cut journal, or the
// point where the recorded run was stopped goes to `stop` with the exit code (1 diverges, 2
// damaged or ended early, kStoppedRun) and one line; `stop` does not return to the game (it
// ends the process, or throws in a test).
class Replay {
public:
    using Stop = std::function<void(int code, const std::string& line)>;

    Replay(Reader& reader, Stop stop) : reader_(reader), stop_(std::move(stop)) {}

    // One poll's result from the journal.
    bool read(uint8_t state[256]);
    // The main loop finished a frame with this digest.
    void frameEnded(uint64_t digest);
    // The game has ended: the journal must end here too. Returns the summary line.
    std::string finish();

private:
    [[noreturn]] void halt(int code, const std::string& line);
    [[noreturn]] void diverge(const std::string& expected, const std::string& got);
    [[noreturn]] void endedEarly();
    [[noreturn]] void stoppedHere();

    Reader& reader_;
    Stop stop_;
};

// The keyboard as the replay gives it; `passThrough`, when set, is still read (and its keys
// dropped) so that a window's own keys keep working.
class ReplayKeyboard final : public platform::Keyboard {
public:
    explicit ReplayKeyboard(Replay& replay) : replay_(replay) {}
    bool read(uint8_t state[256]) override { return replay_.read(state); }

private:
    Replay& replay_;
};

std::string hex64(uint64_t value);
// How a stop's exit code came about, for the user: "a close request" or "signal 15".
std::string describeStop(int exitCode);

}  // namespace journal
