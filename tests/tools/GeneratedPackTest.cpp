// The generated data pack: every name the game asks for, in the sizes and layouts its code
// relies on, and art and sound that survive the 16-bit display and the looping players.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "tests/support/Paths.h"
#include "tests/tools/AssetReaders.h"

using namespace assetcheck;

namespace {

// Loads and parses the build's pack once for the whole suite; every test then looks files up in
// the parsed directory through the static helpers.
class GeneratedPack : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A missing pack reads as no bytes, which readPack reports as "short"; the suite still
        // runs and IsWellFormedAndSmallEnough names the path.
        bytes_ = new std::vector<std::uint8_t>(readBytes(testpaths::pack()));
        // The directory holds its own copies of the file bytes, so bytes_ is used only for the
        // size checks.
        pack_ = new PackDirectory(readPack(*bytes_));
    }
    static void TearDownTestSuite() {
        delete pack_;
        delete bytes_;
    }

    static bool has(const std::string& name) { return pack_->files.count(name) != 0; }
    static const std::vector<std::uint8_t>& file(const std::string& name) {
        // Missing names get this empty buffer, so the BMP and WAV readers refuse it and the
        // calling check reports the name.
        static const std::vector<std::uint8_t> none;
        auto it = pack_->files.find(name);
        return it == pack_->files.end() ? none : it->second;
    }
    static Bmp image(const std::string& name) {
        auto bmp = readBmp(file(name));
        EXPECT_TRUE(bmp.has_value()) << name << " is not a 24-bit BMP";
        // A file that is not a readable BMP yields a 0 x 0 image after the failed expectation, so
        // the size checks on it fail too.
        return bmp.value_or(Bmp{});
    }
    // How many images base_0, base_1, ... exist before the first gap (the loader's rule).
    static int chainLength(const std::string& base) {
        int n = 0;
        // E.g. with plane_0 to plane_63 present the loop stops at plane_64 and returns 64; a
        // missing plane_5 would give 5 whatever follows.
        while (has(base + "_" + std::to_string(n) + ".bmp")) {
            ++n;
        }
        return n;
    }

    static std::vector<std::uint8_t>* bytes_;
    static PackDirectory* pack_;
};

std::vector<std::uint8_t>* GeneratedPack::bytes_ = nullptr;
PackDirectory* GeneratedPack::pack_ = nullptr;

TEST_F(GeneratedPack, IsWellFormedAndSmallEnough) {
    ASSERT_FALSE(bytes_->empty()) << "no pack at " << testpaths::pack();
    EXPECT_EQ(pack_->error, "");
    EXPECT_LT(bytes_->size(), 16u * 1024 * 1024);
}

TEST_F(GeneratedPack, HoldsEverySingleFileTheGameLoads) {
    const char* names[] = {
        "gfx/firegradient.bmp", "gfx/sky.bmp",         "gfx/sea540.bmp",     "gfx/island.bmp",
        "gfx/shadow_0.bmp",     "gfx/smalllogo_0.bmp", "gfx/logo.bmp",       "gfx/presents.bmp",
        "gfx/korDX.bmp",        "gfx/Brennik.bmp",     "gfx/lumivar.bmp",    "gfx/dolby.bmp",
        "gfx/apologies.bmp",    "gfx/copyright.bmp",   "gfx/velmora.uan",    "sfx/rot5loo1.wav",
        "sfx/engnxplo.wav",     "sfx/ovrevlp1.wav",    "sfx/bmbwstl2.wav",   "sfx/splash.wav",
        "sfx/planesplash.wav",  "sfx/spanloo.wav",     "sfx/cannonfire.wav", "sfx/warningbeep.wav",
        "sfx/sunshineDance.wav"};
    for (const char* name : names) {
        EXPECT_TRUE(has(name)) << name;
    }
}

TEST_F(GeneratedPack, ImageSetsHaveTheCountsTheGameUses) {
    struct Chain {
        const char* base;
        int min, max;
    };
    // Equal min and max demand an exact count; the palm and splash sets may hold anywhere from 10
    // to 16 images.
    const Chain chains[] = {
        {"gfx/plane", 64, 64},    {"gfx/cannon", 33, 33},  {"gfx/bomb", 32, 32},
        {"gfx/cannonball", 2, 2}, {"gfx/sparc", 128, 128}, {"gfx/arrow", 32, 32},
        {"gfx/icon", 2, 2},       {"gfx/palm", 10, 16},    {"gfx/splash", 10, 16}};
    for (const Chain& c : chains) {
        const int n = chainLength(c.base);
        EXPECT_GE(n, c.min) << c.base;
        EXPECT_LE(n, c.max) << c.base;
    }
}

TEST_F(GeneratedPack, ImagesHaveTheSizesTheCodeAssumes) {
    struct Size {
        const char* name;
        int w, h;
    };
    for (const Size& s : {Size{"gfx/sky.bmp", 640, 240}, Size{"gfx/sea540.bmp", 540, 120},
                          Size{"gfx/logo.bmp", 640, 480}}) {
        const Bmp b = image(s.name);
        EXPECT_EQ(b.width, s.w) << s.name;
        EXPECT_EQ(b.height, s.h) << s.name;
    }
    const Bmp gradient = image("gfx/firegradient.bmp");
    // These minimums match the 200 x 20 area that GradientAndBackdropsHaveNoHoles scans pixel by
    // pixel.
    EXPECT_GE(gradient.width, 200);
    EXPECT_GE(gradient.height, 20);
    for (const char* name :
         {"gfx/presents.bmp", "gfx/korDX.bmp", "gfx/Brennik.bmp", "gfx/lumivar.bmp",
          "gfx/dolby.bmp", "gfx/apologies.bmp", "gfx/copyright.bmp"}) {
        const Bmp b = image(name);
        EXPECT_LE(b.width, 640) << name;
        EXPECT_LE(b.height, 480) << name;
    }
    for (int i = 0; i < 2; ++i) {
        const Bmp icon = image("gfx/icon_" + std::to_string(i) + ".bmp");
        EXPECT_LE(icon.width, 10);
        EXPECT_LE(icon.height, 12);
    }
    // The menu's wordmark is centred on y 100 and must stay above y 160.
    EXPECT_LE(image("gfx/smalllogo_0.bmp").height, 120);
}

// Black is the transparent key and the display keeps only 5-6-5 bits, so an opaque pixel
// must never be dark enough to turn into pixel 0.
TEST_F(GeneratedPack, NoOpaquePixelTurnsTransparentOnTheDisplay) {
    for (const std::string& name : pack_->order) {
        // Only names ending in ".bmp" are checked, in directory order.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".bmp") != 0) {
            continue;
        }
        const Bmp b = image(name);
        int bad = 0;
        for (std::size_t i = 0; i < b.rgb.size(); i += 3) {
            // Judged by the brightest channel: pure black (0) is the transparent key and passes,
            // while e.g. (12, 3, 0) has a top of 12 and counts as bad.
            const int top = std::max({b.rgb[i], b.rgb[i + 1], b.rgb[i + 2]});
            if (top != 0 && top < 16) {
                ++bad;
            }
        }
        EXPECT_EQ(bad, 0) << name;
    }
}

TEST_F(GeneratedPack, GradientAndBackdropsHaveNoHoles) {
    const Bmp gradient = image("gfx/firegradient.bmp");
    // Only the 200 x 20 corner that the size test guarantees is scanned; ASSERT stops at the first
    // black pixel.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 200; ++x) {
            const std::uint8_t* p = gradient.at(x, y);
            ASSERT_GT(p[0] + p[1] + p[2], 0) << "hole at " << x << "," << y;
        }
    }
    // The sky's top-left pixel clears the screen above it, so its top row must match it.
    const Bmp sky = image("gfx/sky.bmp");
    for (int x = 0; x < sky.width; ++x) {
        ASSERT_TRUE(std::equal(sky.at(x, 0), sky.at(x, 0) + 3, sky.at(0, 0))) << x;
    }
    for (int y = 0; y < sky.height; ++y) {
        // Column 320 is checked from top to bottom, since a black pixel there would show as a
        // transparent hole.
        ASSERT_GT(sky.at(320, y)[0] + sky.at(320, y)[1] + sky.at(320, y)[2], 0) << y;
    }
    // Sea: the surface row and everything below it are solid water; above it the crests
    // leave gaps where the sky shows.
    const Bmp sea = image("gfx/sea540.bmp");
    int gaps = 0;
    for (int x = 0; x < sea.width; ++x) {
        for (int y = 0; y < 10; ++y) {
            // A black pixel in the top 10 rows adds one to gaps through the bool-to-int
            // conversion.
            gaps += sea.at(x, y)[0] + sea.at(x, y)[1] + sea.at(x, y)[2] == 0;
        }
        for (int y = 10; y < sea.height; ++y) {
            ASSERT_GT(sea.at(x, y)[0] + sea.at(x, y)[1] + sea.at(x, y)[2], 0) << x << "," << y;
        }
    }
    // More than 540 * 3 = 1620 gaps means over 30% of the 5400 pixels in the top 10 rows show sky.
    EXPECT_GT(gaps, 540 * 3);
}

TEST_F(GeneratedPack, SeaTileWrapsWithoutASeam) {
    const Bmp sea = image("gfx/sea540.bmp");
    ASSERT_EQ(sea.width, 540);
    for (int y = 0; y < sea.height; ++y) {
        int largestInside = 0;
        for (int x = 0; x + 1 < sea.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                largestInside =
                    std::max(largestInside, std::abs(sea.at(x + 1, y)[c] - sea.at(x, y)[c]));
            }
        }
        for (int c = 0; c < 3; ++c) {
            // Column 539 is the last one, valid because width 540 is asserted above; the
            // wrap-around step from it to column 0 may be no larger than any step inside the row.
            EXPECT_LE(std::abs(sea.at(0, y)[c] - sea.at(539, y)[c]), largestInside) << "row " << y;
        }
    }
}

TEST_F(GeneratedPack, IslandMeetsTheWaterLineAndCarriesThePalms) {
    const Bmp island = image("gfx/island.bmp");
    ASSERT_EQ(island.height, 80);
    // Offsets below are from the horizontal centre; the rows follow the comments' mapping of row 0
    // to world y 320.
    const int centre = island.width / 2;
    // Any nonzero channel counts as sand, since black is transparent.
    auto solid = [&](int x, int y) {
        const std::uint8_t* p = island.at(x, y);
        return p[0] + p[1] + p[2] > 0;
    };
    // Sand under the middle palm's foot (world y 340 = row 20), none well above it.
    EXPECT_TRUE(solid(centre, 21));
    // Row 14 lies above the middle palm's foot, so the island must be clear there.
    EXPECT_FALSE(solid(centre, 14));
    // Sand under feet at +-106 px (world y ~358 = row 38).
    EXPECT_TRUE(solid(centre - 106, 39));
    EXPECT_TRUE(solid(centre + 106, 39));
    // At the water line (row 50) the island reaches about +-150 px.
    EXPECT_TRUE(solid(centre - 140, 50));
    EXPECT_TRUE(solid(centre + 140, 50));
}

// Every text the game draws with the bitmap font, and the rest of printable ASCII.
TEST_F(GeneratedPack, FontCoversEveryTextInOneHeight) {
    const std::string texts[] = {"left player",
                                 "right player",
                                 "war days",
                                 "palm trees",
                                 "            start!",
                                 "human",
                                 "computer",
                                 "0123456789",
                                 "press y to confirm exit",
                                 "morning",
                                 "noon",
                                 "afternoon",
                                 " of day ",
                                 "left player               right player",
                                 " points",
                                 "winner!",
                                 "press escape"};
    std::set<int> needed;
    for (const std::string& t : texts) {
        for (char c : t) {
            if (c != ' ') {
                needed.insert(static_cast<unsigned char>(c));
            }
        }
    }
    // All printable ASCII from '!' (33) to '~' (126) is required too; the set drops characters
    // counted twice.
    for (int c = 33; c <= 126; ++c) {
        needed.insert(c);
    }
    int height = -1;
    long widthSum = 0;
    for (int c : needed) {
        // Glyphs are named by decimal character code, e.g. 'a' becomes gfx/alphabet_97.bmp.
        const std::string name = "gfx/alphabet_" + std::to_string(c) + ".bmp";
        ASSERT_TRUE(has(name)) << name;
        const Bmp g = image(name);
        // The first glyph in set order, the lowest code, sets the height that every other glyph
        // must match.
        if (height < 0) {
            height = g.height;
        }
        EXPECT_EQ(g.height, height) << name;
        widthSum += g.width;
        int ink = 0;
        for (std::size_t i = 0; i < g.rgb.size(); i += 3) {
            // ink counts pixels with any nonzero channel; an all-black glyph would draw nothing.
            ink += g.rgb[i] + g.rgb[i + 1] + g.rgb[i + 2] > 0;
        }
        EXPECT_GT(ink, 0) << name << " is empty";
    }
    EXPECT_GE(height, 30);
    EXPECT_LE(height, 36);
    // The menu's layout counts on glyphs of about 13 px: "right player" must fit x 160..350.
    const int average = static_cast<int>(widthSum / static_cast<long>(needed.size()));
    const int space = average * 3 / 4;
    // Starts at -1 because each glyph adds its width plus one pixel of spacing, and the last
    // glyph's spacing falls outside the text.
    int rightPlayer = -1;
    for (char c : std::string("right player")) {
        rightPlayer +=
            c == ' ' ? space : image("gfx/alphabet_" + std::to_string(c) + ".bmp").width + 1;
    }
    // 190 is the width of the x 160..350 span named above.
    EXPECT_LE(rightPlayer, 190);
    EXPECT_GE(average, 10);
    EXPECT_LE(average, 16);
}

// Expected rate, channel count and length range of one sound; a channel count of 0 leaves the
// channels unchecked.
struct SoundSpec {
    const char* name;
    int rate, channels;
    double minSeconds, maxSeconds;
};

TEST_F(GeneratedPack, SoundsUseThePlainLayoutRatesAndLengths) {
    const SoundSpec specs[] = {
        {"sfx/rot5loo1.wav", 11025, 1, 0.2, 3},       {"sfx/engnxplo.wav", 22050, 0, 1.0, 2.5},
        {"sfx/ovrevlp1.wav", 11025, 1, 0.2, 3},       {"sfx/bmbwstl2.wav", 22050, 0, 1.5, 3},
        {"sfx/splash.wav", 22050, 0, 0.1, 0.99},      {"sfx/planesplash.wav", 22050, 0, 0.8, 2.5},
        {"sfx/spanloo.wav", 22050, 0, 0.03, 0.299},   {"sfx/cannonfire.wav", 22050, 0, 0.2, 2.5},
        {"sfx/warningbeep.wav", 11025, 1, 0.05, 0.2}, {"sfx/sunshineDance.wav", 22050, 2, 20, 40},
    };
    for (const SoundSpec& s : specs) {
        const auto wav = readPlainWav(file(s.name));
        // The reader accepts only the exact 44-byte layout with both size fields matching the file
        // length, so any extra chunk fails here.
        ASSERT_TRUE(wav.has_value()) << s.name << " is not a plain 44-byte-header WAV";
        EXPECT_EQ(wav->format, 1) << s.name;
        EXPECT_EQ(wav->bits, 16) << s.name;
        EXPECT_EQ(wav->rate, s.rate) << s.name;
        if (s.channels != 0) {
            EXPECT_EQ(wav->channels, s.channels) << s.name;
        }
        // 16-bit samples need two bytes per channel per frame, and the byte rate follows from
        // that, e.g. 22050 * 4 = 88200 for stereo.
        EXPECT_EQ(wav->blockAlign, wav->channels * 2) << s.name;
        EXPECT_EQ(wav->byteRate, wav->rate * wav->blockAlign) << s.name;
        EXPECT_GE(wav->seconds(), s.minSeconds) << s.name;
        EXPECT_LE(wav->seconds(), s.maxSeconds) << s.name;
        int peak = 0;
        for (std::int16_t v : wav->samples) {
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        // A sample at full scale (32767, or -32768 whose magnitude is 32768) counts as clipping.
        EXPECT_LT(peak, 32767) << s.name << " clips";
        EXPECT_GT(peak, 8000) << s.name << " is nearly silent";
    }
}

// A loop is heard end to start: the step across the seam must be no larger than the largest
// step inside, in every channel.
TEST_F(GeneratedPack, LoopsJoinWithoutAClick) {
    for (const char* name : {"sfx/rot5loo1.wav", "sfx/ovrevlp1.wav", "sfx/sunshineDance.wav"}) {
        const auto wav = readPlainWav(file(name));
        ASSERT_TRUE(wav.has_value()) << name;
        const int ch = wav->channels;
        const std::size_t frames = wav->samples.size() / ch;
        for (int c = 0; c < ch; ++c) {
            auto at = [&](std::size_t i) { return static_cast<int>(wav->samples[i * ch + c]); };
            int largest = 0;
            for (std::size_t i = 0; i + 1 < frames; ++i) {
                largest = std::max(largest, std::abs(at(i + 1) - at(i)));
            }
            EXPECT_LE(std::abs(at(0) - at(frames - 1)), largest) << name << " channel " << c;
        }
    }
}

}  // namespace
