// corvana-script KEYS OUT [SEED]: runs the whole game on the headless back end (virtual
// clock, no window, no sound device) with the keys of the script KEYS, and records the run as
// the replay OUT. Must be started in the folder that holds Corvana.dat.
//
// A script line is "<ms> <key> [<held ms>]": the key goes down at virtual millisecond <ms>
// and up again after <held ms> (100 by default). Keys are DirectInput code names without
// DIK_ (ESCAPE, RETURN, Y, LEFT, ...) or hex codes (0x1c). After a line "@endscreen" times
// count from the first poll at which the end screen shows. '#' starts a comment.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/replay/Journal.h"
#include "game/Replays.h"
#include "game/Unit1.h"
#include "platform/KeyCodes.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/HeadlessMachine.h"

namespace {

struct Press {
    int64_t atMs;
    uint8_t code;
    int64_t heldMs;
};

const std::map<std::string, uint8_t> kKeyNames = {
    {"ESCAPE", DIK_ESCAPE},
    {"RETURN", DIK_RETURN},
    {"SPACE", DIK_SPACE},
    {"Y", DIK_Y},
    {"N", DIK_N},
    {"UP", DIK_UP},
    {"DOWN", DIK_DOWN},
    {"LEFT", DIK_LEFT},
    {"RIGHT", DIK_RIGHT},
    {"A", DIK_A},
    {"D", DIK_D},
    {"W", DIK_W},
    {"S", DIK_S},
    {"X", DIK_X},
    {"LCONTROL", DIK_LCONTROL},
    {"RCONTROL", DIK_RCONTROL},
};

// A run longer than this (virtual time) is a script that never ends the game.
constexpr int64_t kLimitMs = 8LL * 3600 * 1000;

struct TooLong {};

// The script's keys, switching to end-screen-relative times once the end screen shows.
class ScriptKeyboard final : public platform::Keyboard {
public:
    ScriptKeyboard(platform::HeadlessKeyboard& keys, const platform::HeadlessClock& clock,
                   std::vector<Press> afterEnd)
        : keys_(keys), clock_(clock), afterEnd_(std::move(afterEnd)) {}
    bool read(uint8_t state[256]) override {
        const int64_t now = clock_.elapsedMs();
        if (now > kLimitMs) {
            throw TooLong{};
        }
        if (!afterEnd_.empty() && Form1 != nullptr && Form1->endScreen != nullptr) {
            for (const Press& p : afterEnd_) {
                keys_.scheduleKey(now + p.atMs, p.code, true);
                keys_.scheduleKey(now + p.atMs + p.heldMs, p.code, false);
            }
            afterEnd_.clear();
        }
        return keys_.read(state);
    }

private:
    platform::HeadlessKeyboard& keys_;
    const platform::HeadlessClock& clock_;
    std::vector<Press> afterEnd_;
};

bool parseScript(const std::string& path, std::vector<Press>& before, std::vector<Press>& after) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "corvana-script: cannot open %s\n", path.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    bool afterEnd = false;
    while (std::getline(in, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) {
            continue;
        }
        if (first == "@endscreen") {
            afterEnd = true;
            continue;
        }
        Press press{0, 0, 100};
        std::string key;
        try {
            press.atMs = std::stoll(first);
        } catch (const std::exception&) {
            std::fprintf(stderr, "corvana-script: %s:%d: no time\n", path.c_str(), number);
            return false;
        }
        if (!(words >> key)) {
            std::fprintf(stderr, "corvana-script: %s:%d: no key\n", path.c_str(), number);
            return false;
        }
        if (const auto named = kKeyNames.find(key); named != kKeyNames.end()) {
            press.code = named->second;
        } else if (key.rfind("0x", 0) == 0) {
            press.code = static_cast<uint8_t>(std::stoul(key, nullptr, 16));
        } else {
            std::fprintf(stderr, "corvana-script: %s:%d: unknown key %s\n", path.c_str(), number,
                         key.c_str());
            return false;
        }
        words >> press.heldMs;
        (afterEnd ? after : before).push_back(press);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: corvana-script KEYS OUT [SEED]\n");
        return 2;
    }
    std::vector<Press> before;
    std::vector<Press> after;
    if (!parseScript(argv[1], before, after)) {
        return 2;
    }
    const auto seed = static_cast<uint32_t>(argc == 4 ? std::stoul(argv[3]) : 1);
    uint64_t digest = 0;
    std::string error;
    if (!journal::digestFile(replays::kPackPath, digest, error)) {
        std::fprintf(stderr, "corvana-script: %s\n", error.c_str());
        return 2;
    }
    platform::HeadlessPlatform parts = platform::makeHeadlessMachine();
    parts.clock->recordSleeps = false;
    for (const Press& p : before) {
        parts.keyboard->scheduleKey(p.atMs, p.code, true);
        parts.keyboard->scheduleKey(p.atMs + p.heldMs, p.code, false);
    }
    auto headlessKeys = std::move(parts.platform.keyboard);
    parts.platform.keyboard =
        std::make_unique<ScriptKeyboard>(*parts.keyboard, *parts.clock, after);
    int code = 0;
    try {
        code = replays::record(parts.platform, argv[2], seed, digest, "script", true);
    } catch (const TooLong&) {
        std::fprintf(stderr, "corvana-script: the game did not end within %lld virtual minutes\n",
                     static_cast<long long>(kLimitMs / 60000));
        code = 1;
    }
    std::printf("%s: %.1f virtual minutes\n", argv[2],
                static_cast<double>(parts.clock->elapsedMs()) / 60000.0);
    return code;
}
