// Recording, replaying and verifying whole runs: the game as a function of its seed, its data
// pack and its keyboard polls. The command line (main) picks one of these.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/replay/Journal.h"
#include "game/MatchSettings.h"
#include "platform/Platform.h"

class TForm1;

namespace replays {

// The data pack the game reads, in its working directory.
constexpr const char* kPackPath = "Corvana.dat";

// Reads a journal file whole (refusing one over the size limit); false with a one-line reason.
bool loadJournal(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

struct Outcome {
    // 0 all hashes match, 1 diverges, 2 not a replay / damaged / ended early,
    // journal::kStoppedRun all match up to where the recorded run was stopped from outside;
    // a replay stopped from outside: the stop's exit code
    int code = 0;
    std::string line;  // what to tell the user
};

// Checks the header against this program's data pack (`packDigest`). 0 when it fits.
Outcome checkHeader(std::span<const uint8_t> bytes, uint64_t packDigest, journal::Reader& reader);

// Plays the journal on `machine` (whose keyboard it replaces) and compares every frame's
// state digest. The whole run, start-up to the last closing picture, or for a match journal
// the match, from the first menu frame to the menu's return; returns at its end or at the
// first disagreement.
Outcome play(platform::Platform& machine, std::span<const uint8_t> bytes, uint64_t packDigest,
             std::unique_ptr<platform::Keyboard> passThrough = nullptr);

// Runs the whole game on `machine` writing the journal to `path`, seeded with `seed`, its menu
// starting from `menuStart` (carried in the journal's header unless it is the design's
// start), with `prepare` (if any) called on the main form before the game starts; an
// existing replay at `path` is replaced only when `replace` is set (and only once the game
// has its window and its pack), anything else there never. Returns the process exit code (2
// when the path is refused).
int record(platform::Platform& machine, const std::string& path, uint32_t seed, uint64_t packDigest,
           const std::string& programVersion, bool replace = false,
           const MatchSettings& menuStart = MatchSettings{},
           const std::function<void(TForm1&)>& prepare = nullptr);

// Runs the game on `machine` as the plain program does.
int run(platform::Platform& machine);
// The same, with `prepare` called on the main form before the game starts.
int run(platform::Platform& machine, const std::function<void(TForm1&)>& prepare);

}  // namespace replays
