#include "game/netplay/Screens.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "game/GameShell.h"

namespace netplay {

namespace {
constexpr int32_t kWaitingY = 240;
constexpr int32_t kSettingsY = 300;
constexpr int32_t kSettingsStep = 25;
constexpr int32_t kWayY = 375;
constexpr int32_t kStatusY = 420;
constexpr int32_t kNoticeY = 450;
constexpr int32_t kLateY = 450;
constexpr int32_t kLineStep = 18;
constexpr int32_t kPausedY = 215;
constexpr int32_t kPausedHeight = 52;
constexpr int32_t kScreenFoot = 478;
// What fits across the 640 pixels in the status font, with a margin.
constexpr std::size_t kLineChars = 72;
}  // namespace

std::vector<std::string> wrapLine(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        std::string word = text.substr(at, space == std::string::npos ? space : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        // A word longer than a line (a hash, a path) is cut where the line ends.
        while (word.size() > width) {
            if (!line.empty()) {
                lines.push_back(std::move(line));
                line.clear();
            }
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(std::move(line));
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

void drawWaitingScreen(GameShell& shell, bool connected, const std::optional<MatchSettings>& host) {
    shell.drawTitleLine(kWaitingY,
                        connected ? "waiting for the host to start" : "connecting to the host");
    if (!connected || !host) {
        return;
    }
    shell.drawStatusLine(kSettingsY, std::string("left player: ") +
                                         (host->leftComputer ? "computer" : "human") +
                                         ", right player: you");
    shell.drawStatusLine(kSettingsY + kSettingsStep,
                         "war days: " + std::to_string(host->warDays) +
                             ", palm trees: " + std::to_string(host->palmTrees));
}

void drawWayLine(GameShell& shell, const std::string& text) {
    shell.drawStatusLine(kWayY, text);
}

void drawStatus(GameShell& shell, const std::string& status, const std::string& notice) {
    if (!status.empty()) {
        shell.drawStatusLine(kStatusY, status);
    }
    if (!notice.empty()) {
        // A long notice takes the lines it needs and moves up as far as the screen's foot
        // asks.
        const std::vector<std::string> lines = wrapLine(notice, kLineChars);
        int32_t y =
            std::min(kNoticeY, kScreenFoot - static_cast<int32_t>(lines.size()) * kLineStep);
        for (const std::string& line : lines) {
            shell.drawStatusLine(y, line);
            y += kLineStep;
        }
    }
}

void showLate(GameShell& shell) {
    shell.drawStatusLine(kLateY, "waiting for the other player");
    shell.present();
}

}  // namespace netplay

namespace netplay {

void showPaused(GameShell& shell, uint32_t secondsLeft) {
    // On a band of its own: the page under it may be white clouds, and the count changes.
    shell.clearBand(kPausedY, kPausedHeight);
    shell.drawStatusLine(kPausedY + 8, "waiting for the other player");
    shell.drawStatusLine(kPausedY + 8 + kLineStep,
                         "the match ends in " + std::to_string(secondsLeft) +
                             (secondsLeft == 1 ? " second" : " seconds") + ", Escape ends it now");
    shell.present();
}

}  // namespace netplay
