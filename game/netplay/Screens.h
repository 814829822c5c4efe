// What the network session draws: the joining program's waiting screen (what it waits for and
// the host's settings), the line the menu shows under its own (who is connected, the last
// notice), and the line over a page held while the other player's input is late.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/MatchSettings.h"

class GameShell;

namespace netplay {

// The joiner before a match, in place of its menu, over sky and sea. `host` is the host's
// settings as last heard, shown once connected.
void drawWaitingScreen(GameShell& shell, bool connected, const std::optional<MatchSettings>& host);
// The joiner's waiting screen: how it finds the host, or the way the connection goes.
void drawWayLine(GameShell& shell, const std::string& text);
// Over a finished page: the status line (when not empty) and the last notice (when not
// empty), wrapped to the screen's width.
void drawStatus(GameShell& shell, const std::string& status, const std::string& notice);
// Presents the page as it stands, with the line saying the other player is late.
void showLate(GameShell& shell);
// Presents the page as it stands, with a band saying that the match waits for the other
// player, and for how many more seconds.
void showPaused(GameShell& shell, uint32_t secondsLeft);
// `text` in lines of at most `width` characters, broken at spaces (a longer word is cut).
std::vector<std::string> wrapLine(const std::string& text, std::size_t width);

}  // namespace netplay
