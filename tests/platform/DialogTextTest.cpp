#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "platform/DialogText.h"

namespace {

size_t longestLine(const std::string& text) {
    std::istringstream lines(text);
    size_t longest = 0;
    for (std::string line; std::getline(lines, line);) {
        longest = std::max(longest, line.size());
    }
    return longest;
}

// The fatal path's message for a damaged pack: one line of some 200 characters, which made a
// box about 1430 pixels wide.
const std::string kLong =
    "Function KorFileManager::openPack() failed with error: 'Damaged pack Corvana.dat: entry "
    "12 [gfx/plane_8.bmp] at offset 99999999 with size 4096 lies outside the file's data (1060 "
    "to 10550452)', error code: -1 (unknown error)";

TEST(DialogText, ALongMessageFitsTheScreenItIsOn) {
    for (int screen : {640, 800, 1024, 1920, 3840}) {
        SCOPED_TRACE(screen);
        const size_t columns = platform::dialogColumns(screen);
        const std::string wrapped = platform::wrapDialogText(kLong, columns);
        EXPECT_LE(longestLine(wrapped), columns);
        // At 8 pixels a character with its margins, the box stays on the screen.
        EXPECT_LE(static_cast<int>(columns) * 8 + 64, std::max(screen, 24 * 8 + 64));
        // Nothing is lost: the words are the same, only some spaces became line breaks.
        std::string rejoined = wrapped;
        std::replace(rejoined.begin(), rejoined.end(), '\n', ' ');
        EXPECT_EQ(rejoined, kLong);
    }
    EXPECT_EQ(platform::dialogColumns(0), 24U);
    EXPECT_EQ(platform::dialogColumns(100000), 120U);
}

TEST(DialogText, ShortLinesKeepTheirBreaksAndLongWordsAreCut) {
    struct Case {
        std::string text;
        size_t columns;
        std::string wrapped;
    };
    const Case cases[] = {
        {"short", 10, "short"},
        {"one\ntwo", 10, "one\ntwo"},
        {"aaaa bbbb cccc", 9, "aaaa bbbb\ncccc"},
        {"abcdefghijkl", 5, "abcde\nfghij\nkl"},
        {"ab cdefghijkl\n\nx", 5, "ab\ncdefg\nhijkl\n\nx"},
        {"", 5, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::wrapDialogText(c.text, c.columns), c.wrapped) << c.text;
    }
}

}  // namespace
