#include "game/netplay/Screens.h"

#include <cstdint>

#include "game/GameShell.h"

namespace netplay {

namespace {
constexpr int32_t kWaitingY = 240;
constexpr int32_t kSettingsY = 300;
constexpr int32_t kSettingsStep = 25;
constexpr int32_t kStatusY = 420;
constexpr int32_t kNoticeY = 450;
constexpr int32_t kLateY = 450;
}  // namespace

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

void drawStatus(GameShell& shell, const std::string& status, const std::string& notice) {
    if (!status.empty()) {
        shell.drawStatusLine(kStatusY, status);
    }
    if (!notice.empty()) {
        shell.drawStatusLine(kNoticeY, notice);
    }
}

void showLate(GameShell& shell) {
    shell.drawStatusLine(kLateY, "waiting for the other player");
    shell.present();
}

}  // namespace netplay
