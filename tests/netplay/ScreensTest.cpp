// How the session's notices are broken into lines that fit the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/netplay/Screens.h"

namespace {

TEST(WrapLine, BreaksAtSpacesAndCutsOnlyWordsLongerThanALine) {
    using Lines = std::vector<std::string>;
    const struct {
        const char* text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"short", {"short"}},
        {"exactly ten", {"exactly", "ten"}},
        {"one two three four", {"one two", "three four"}},
        {"a 0123456789abcdef b", {"a", "0123456789", "abcdef b"}},
        {"ten chars!", {"ten chars!"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(netplay::wrapLine(c.text, 10), c.lines) << c.text;
    }
    // The data-pack line two programs may show keeps every character.
    const std::string pack =
        "different data packs: 0123456789abcdef on the host, fedcba9876543210 on the "
        "joining side";
    std::string joined;
    for (const std::string& line : netplay::wrapLine(pack, 72)) {
        EXPECT_LE(line.size(), 72u);
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, pack);
}

}  // namespace
