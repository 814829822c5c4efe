// The journal of one network match: its seed and settings in the header, every poll as the
// game got it and the match's state after every frame, from "start!" to the menu's return.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/replay/Journal.h"
#include "game/MatchSettings.h"

namespace netplay {

class MatchJournal final {
public:
    // The file of the match numbered `matchIndex` (0 the first): `basePath` itself, then
    // `basePath` with ".2", ".3", ... added.
    static std::string pathFor(const std::string& basePath, int matchIndex);

    // Null, with the reason in `error`, when the file cannot be written. A replay already at
    // `path` is replaced only when `replace` says so; `failed` hears of a write that breaks
    // off during the match (the file keeps what was written).
    static std::unique_ptr<MatchJournal> open(const std::string& path,
                                              const std::string& programVersion,
                                              uint64_t packDigest, uint32_t seed,
                                              const MatchSettings& settings, bool replace,
                                              journal::Writer::Report failed, std::string& error);
    // A journal that is not finished is abandoned: the program ends in the middle of a match.
    ~MatchJournal();
    MatchJournal(const MatchJournal&) = delete;
    MatchJournal& operator=(const MatchJournal&) = delete;

    void poll(bool given, const uint8_t state[256]) { writer_.poll(given, state); }
    void frame(uint64_t stateHash) { writer_.frame(stateHash); }
    // The match is over: the file is complete.
    void finish();

private:
    MatchJournal() = default;
    journal::Writer writer_;
    bool finished_ = false;
};

}  // namespace netplay
