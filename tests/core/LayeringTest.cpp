// The layers, and the build graph alone does not hold them: SDL's and ENet's headers sit in
// the system's include folder, and every library sees the whole tree from its root. These
// tests read the includes (and, for the main form, the names).
//   - No file outside platform/sdl includes an SDL header (benchmarks, which measure against
//     SDL, and tools aside).
//   - engine never includes game; platform never includes engine or game; the headless back
//     end never includes the SDL one.
//   - Inside the engine, core, graphics and media are one layer around the display device
//     `KorDX`, which owns surfaces, sound and input while they call back into it (`fail`,
//     `log`): they include each other, but never the network layer or the replay journal.
//   - The network layer includes nothing of the engine but the key codes, and only its
//     transport sees ENet; the replay journal includes nothing of the engine but the seam.
//   - The game's network code sees the game only through the shell's interface: it includes
//     nothing of the game but the shell, its observer and the match settings, and never
//     names the main form. No file reaches the match settings through `Form1->menu`.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/Paths.h"

namespace {

namespace fs = std::filesystem;

struct Line {
    std::string file;  // relative to the source tree, e.g. "engine/core/KorDX.cpp"
    int number;
    std::string text;
};

// Calls `look` on every line of every .h and .cpp file below `folder` of the source tree;
// returns how many files it read.
int forEachLine(const std::string& folder, const std::function<void(const Line&)>& look) {
    const fs::path root = testpaths::sourceDir();
    int files = 0;
    for (const auto& item : fs::recursive_directory_iterator(root / folder)) {
        const std::string ext = item.path().extension().string();
        if (!item.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
            continue;
        }
        ++files;
        std::ifstream in(item.path());
        Line line{fs::relative(item.path(), root).generic_string(), 0, {}};
        while (std::getline(in, line.text)) {
            ++line.number;
            look(line);
        }
    }
    return files;
}

// The tree-relative path of a line's #include "...", or "" when it has none.
std::string localInclude(const std::string& text) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::smatch match;
    return std::regex_search(text, match, include) ? match[1].str() : std::string();
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

std::string where(const Line& line) {
    return line.file + ":" + std::to_string(line.number) + ": " + line.text;
}

}  // namespace

TEST(Layering, OnlyTheSdlBackEndIncludesSdl) {
    const std::regex sdlInclude(R"(^\s*#\s*include\s*[<"](SDL2?/)?SDL[^>"]*[>"])");
    int filesSeen = 0;
    for (const char* folder : {"engine", "game", "platform"}) {
        filesSeen += forEachLine(folder, [&](const Line& line) {
            if (!startsWith(line.file, "platform/sdl/")) {
                EXPECT_FALSE(std::regex_search(line.text, sdlInclude)) << where(line);
            }
        });
    }
    EXPECT_GT(filesSeen, 20);  // the walk really looked at the tree
}

// Each folder with the tree's folders it must not include from.
TEST(Layering, IncludesKeepToTheirLayers) {
    struct Rule {
        const char* folder;
        std::vector<std::string> forbidden;
    };
    const Rule rules[] = {
        {"engine", {"game/"}},
        {"engine/core", {"engine/net/", "engine/replay/"}},
        {"engine/graphics", {"engine/net/", "engine/replay/"}},
        {"engine/media", {"engine/net/", "engine/replay/"}},
        {"platform", {"engine/", "game/"}},
        {"platform/headless", {"platform/sdl/"}},
        // The match server stands on the network layer alone.
        {"server", {"game/", "platform/", "engine/core/", "engine/graphics/", "engine/media/"}},
    };
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.folder);
        const int files = forEachLine(rule.folder, [&](const Line& line) {
            const std::string target = localInclude(line.text);
            for (const std::string& below : rule.forbidden) {
                EXPECT_FALSE(startsWith(target, below)) << where(line);
            }
        });
        EXPECT_GE(files, 2);
    }
}

// The network layer stands on its own beneath the game: it includes nothing of the engine,
// only the key codes of the seam, and only its transport sees ENet (no other file anywhere
// does, but the match server's socket).
TEST(Layering, TheNetworkLayerStandsAlone) {
    const std::regex enetInclude(R"(^\s*#\s*include\s*[<"]enet/)");
    int netFiles = 0;
    for (const char* folder : {"engine", "game", "platform", "server", "tools"}) {
        forEachLine(folder, [&](const Line& line) {
            const bool inNet = startsWith(line.file, "engine/net/");
            netFiles += inNet && line.number == 1 ? 1 : 0;
            const std::string target = localInclude(line.text);
            if (inNet && !target.empty()) {
                EXPECT_TRUE(startsWith(target, "engine/net/") || target == "platform/KeyCodes.h")
                    << where(line);
            }
            if (std::regex_search(line.text, enetInclude)) {
                EXPECT_TRUE(line.file == "engine/net/EnetTransport.cpp" ||
                            line.file == "server/UdpServer.cpp")
                    << where(line);
            }
        });
    }
    EXPECT_GE(netFiles, 8);
}

// The replay journal stands beside the network layer, on the seam alone: the engine's
// display device, surfaces and sound are the game's business, not the journal's.
TEST(Layering, TheReplayJournalStandsOnTheSeamAlone) {
    const int files = forEachLine("engine/replay", [&](const Line& line) {
        const std::string target = localInclude(line.text);
        if (!target.empty()) {
            EXPECT_TRUE(startsWith(target, "engine/replay/") || target == "platform/Platform.h")
                << where(line);
        }
    });
    EXPECT_GE(files, 4);
}

// What the network session may ask of the game is the shell's interface: a change to the
// form or the menu never reaches the session, and the session never reaches into them.
TEST(Layering, NetworkPlaySeesOnlyTheShell) {
    // XdgPath names the game's own folders and knows nothing of the form.
    const std::vector<std::string> allowed = {"game/GameShell.h", "game/ShellObserver.h",
                                              "game/MatchSettings.h", "game/XdgPath.h"};
    const std::regex formName(R"(\bT?Form1\b)");
    int files = 0;
    for (const char* folder : {"game/netplay", "engine/net", "engine/replay"}) {
        files += forEachLine(folder, [&](const Line& line) {
            const std::string target = localInclude(line.text);
            if (startsWith(target, "game/") && !startsWith(target, "game/netplay/")) {
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), target), allowed.end())
                    << where(line);
            }
            EXPECT_FALSE(std::regex_search(line.text, formName)) << where(line);
        });
    }
    EXPECT_GE(files, 20);
}

// The match settings are a value the controller owns; the menu only hands them out.
TEST(Layering, NoFileReadsTheMatchSettingsThroughTheForm) {
    const std::regex throughForm(R"(\bForm1\s*->\s*menu\b)");
    int files = 0;
    for (const char* folder : {"game", "tools", "bench", "fuzz", "tests/game", "tests/netplay"}) {
        files += forEachLine(folder, [&](const Line& line) {
            EXPECT_FALSE(std::regex_search(line.text, throughForm)) << where(line);
        });
    }
    EXPECT_GE(files, 50);
}
