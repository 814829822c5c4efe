// What a joining program keeps on disk during a network match, so that the same program
// started again after a crash (with the same --join) can take its seat again: the host as it
// was given, the match's seed and the seat's secret. One small text file, written whole and
// readable by its owner alone, removed when the match ends. It is outside input when read:
// damaged, foreign or for another host, it is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/net/Messages.h"

namespace netplay::seatfile {

struct Seat {
    std::string host;  // the --join argument (an address or a match code)
    uint32_t match = 0;
    net::SeatSecret secret{};
};

// $XDG_STATE_HOME/corvana/seat, else $HOME/.local/state/corvana/seat; "" when neither is an
// absolute path.
std::string defaultPath();

// Writes `seat` to `path` (a temporary file beside it, then renamed), creating the folder;
// false with the reason in `error`.
bool save(const std::string& path, const Seat& seat, std::string& error);

// The seat kept at `path` for `host`; nothing when there is no file, and nothing with one line
// in `note` when the file cannot be read, is damaged or is for another host.
std::optional<Seat> load(const std::string& path, const std::string& host, std::string& note);

void remove(const std::string& path);

// The seat a file's whole text holds; nothing, with the reason in `why`, when it is not one.
std::optional<Seat> parse(const std::string& text, std::string& why);

}  // namespace netplay::seatfile
