// The engine and the game reach the machine only through the platform seam: no file
// outside platform/sdl may include an SDL header (benchmarks, which measure against SDL, and
// tools aside).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/support/Paths.h"

TEST(Layering, OnlyTheSdlBackEndIncludesSdl) {
    namespace fs = std::filesystem;
    const fs::path root = testpaths::sourceDir();
    const std::regex sdlInclude(R"(^\s*#\s*include\s*[<"](SDL2?/)?SDL[^>"]*[>"])");
    int filesSeen = 0;
    for (const char* folder : {"engine", "game", "platform"}) {
        for (const auto& item : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& path = item.path();
            const std::string ext = path.extension().string();
            if (!item.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
                continue;
            }
            if (path.parent_path() == root / "platform" / "sdl") {
                continue;
            }
            ++filesSeen;
            std::ifstream in(path);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                EXPECT_FALSE(std::regex_search(line, sdlInclude))
                    << fs::relative(path, root).string() << ":" << number << ": " << line;
            }
        }
    }
    EXPECT_GT(filesSeen, 20);  // the walk really looked at the tree
}

// The network layer stands on its own beneath the game: it includes nothing of the engine,
// only the key codes of the seam, and only its transport sees ENet (no other file anywhere
// does).
TEST(Layering, TheNetworkLayerStandsAlone) {
    namespace fs = std::filesystem;
    const fs::path root = testpaths::sourceDir();
    const std::regex localInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    const std::regex enetInclude(R"(^\s*#\s*include\s*[<"]enet/)");
    int netFiles = 0;
    for (const char* folder : {"engine", "game", "platform", "tools"}) {
        for (const auto& item : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& path = item.path();
            const std::string ext = path.extension().string();
            if (!item.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
                continue;
            }
            const bool inNet = path.parent_path() == root / "engine" / "net";
            netFiles += inNet ? 1 : 0;
            const std::string where = fs::relative(path, root).string();
            std::ifstream in(path);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch match;
                if (inNet && std::regex_search(line, match, localInclude)) {
                    const std::string target = match[1];
                    EXPECT_TRUE(target.rfind("engine/net/", 0) == 0 ||
                                target == "platform/KeyCodes.h")
                        << where << ":" << number << ": " << line;
                }
                if (std::regex_search(line, enetInclude)) {
                    EXPECT_EQ(where, "engine/net/EnetTransport.cpp") << number << ": " << line;
                }
            }
        }
    }
    EXPECT_GE(netFiles, 8);
}
