// The layers depend downwards only, and the build graph alone does not hold them there: SDL's
// and ENet's headers sit in the system's include folder, and every library sees the whole
// tree from its root. These tests read the includes.
//   - No file outside platform/sdl includes an SDL header (benchmarks, which measure against
//     SDL, and tools aside).
//   - engine never includes game; platform never includes engine or game; the headless back
//     end never includes the SDL one.
//   - The network layer includes nothing of the engine but the key codes, and only its
//     transport sees ENet.
#include <gtest/gtest.h>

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
TEST(Layering, IncludesPointDownwardsOnly) {
    struct Rule {
        const char* folder;
        std::vector<std::string> forbidden;
    };
    const Rule rules[] = {
        {"engine", {"game/"}},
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
