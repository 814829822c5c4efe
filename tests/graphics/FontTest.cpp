/*
 * Tests two text renderers on the headless display device from GraphicsTest. SpriteFont draws
 * per-character bitmaps loaded from a test pack, and its tests pin down glyph loading, average
 * sizes, width measurement, the three alignments and which bytes are skipped. KorFont draws
 * through the platform text rasteriser, and its tests check cell placement, colour, clipping,
 * per-coverage blending and that a line already drawn is not rendered again. CountingRasterizer
 * wraps the platform rasteriser to count those renders, and the SDL rasteriser is also tested
 * directly for its mask size and its fallbacks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/KorFont.h"
#include "engine/graphics/SpriteFont.h"
#include "platform/sdl/SdlPlatform.h"
#include "tests/graphics/GraphicsTestPack.h"

using gfxtest::codePixel;
using gfxtest::solidBmp;

namespace {

// Differs from both glyph colours, so span() and countBack() can tell drawn pixels from untouched
// ones.
constexpr uint16_t kBackground = 0x0841;
constexpr uint16_t kA = 0x1234 | 16;
constexpr uint16_t kB = 0x4321 | 16;

class FontTest : public gfxtest::GraphicsTest {
protected:
    // The pack must be open before the SpriteFont is built, because the constructor loads the
    // glyph images from it; the background is cleared last so each test starts from an unmarked
    // buffer.
    void SetUp() override {
        GraphicsTest::SetUp();
        gfxtest::PackFiles files;
        // Glyph A is 10 wide and 30 tall, B is 12 wide and 34 tall; the averages and offsets
        // expected below follow from these sizes.
        files.emplace_back("fnt/ab_65.bmp", solidBmp(10, 30, kA));  // A
        files.emplace_back("fnt/ab_66.bmp", solidBmp(12, 34, kB));  // B
        // Outside the alphabet's codes: never loaded, so they change no average.
        files.emplace_back("fnt/ab_32.bmp", solidBmp(90, 90, codePixel(1)));
        files.emplace_back("fnt/ab_128.bmp", solidBmp(90, 90, codePixel(2)));
        usePack(files);
        font = std::make_unique<SpriteFont>(dx, "fnt/ab");
        clearBack(kBackground);
    }

    // Columns of row `y` in [from, to) that hold `pixel`, as first and last (-1 when none).
    std::pair<int, int> span(int y, uint16_t pixel, int from = 0, int to = 640) const {
        int first = -1;
        int last = -1;
        // First is set only on the first match and last on every match, so a run over columns 200
        // to 209 returns (200, 209).
        for (int x = from; x < to; ++x) {
            if (back(x, y) == pixel) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        return {first, last};
    }

    std::unique_ptr<SpriteFont> font;
};

TEST_F(FontTest, LoadsGlyphsAndAverages) {
    int loaded = 0;
    // Counts the non-null slots; only codes 65 and 66 have images inside the alphabet's range, so
    // exactly two load.
    for (const auto& glyph : font->glyphs) {
        loaded += glyph != nullptr;
    }
    EXPECT_EQ(loaded, 2);
    // Glyph slots are indexed by character code minus 33.
    ASSERT_NE(font->glyphs['A' - 33], nullptr);
    EXPECT_EQ(font->glyphs['A' - 33]->hotspotX, 0);
    EXPECT_EQ(font->glyphs['A' - 33]->hotspotY, 0);
    // Averages over loaded glyphs only: (10 + 12) / 2 = 11 and (30 + 34) / 2 = 32; the 90-pixel
    // images of codes 32 and 128 would change both if they were loaded.
    EXPECT_EQ(font->averageWidth, 11);
    EXPECT_EQ(font->averageHeight, 32);
    EXPECT_EQ(font->spaceWidth, 8);  // 11 x 0.75 = 8.25
    EXPECT_EQ(font->spacing, 1);
}

TEST_F(FontTest, MeasuresAndPlacesGlyphsInAllThreeAlignments) {
    // Fixes the space width so the offsets below are exact: A advances 10 plus 1 spacing, the
    // space advances 6, so B starts 17 columns after A.
    font->spaceWidth = 6;
    // 29 = 10 + 1 + 6 + 12: each glyph counts its width plus the spacing, the space its width
    // alone, and one trailing spacing is dropped.
    EXPECT_EQ(font->textWidth("A B"), 29);
    struct Case {
        int32_t align;
        int aLeft;  // expected first column of A when drawn at x 200
    };
    // Right alignment ends the text at x, 200 - 29 = 171; centring subtracts half the width,
    // truncated, 200 - 14 = 186; the unknown alignment value 3 draws as left.
    for (const Case& c :
         {Case{TA_LEFT, 200}, Case{TA_RIGHT, 171}, Case{TA_CENTER, 186}, Case{3, 200}}) {
        clearBack(kBackground);
        font->drawText(dx->backBuffer.get(), 200, 40, "A B", c.align);
        EXPECT_EQ(span(40, kA), std::make_pair(c.aLeft, c.aLeft + 9)) << "align " << c.align;
        EXPECT_EQ(span(40, kB), std::make_pair(c.aLeft + 17, c.aLeft + 28)) << "align " << c.align;
        EXPECT_EQ(back(c.aLeft, 39), kBackground);  // top-aligned at y
        EXPECT_EQ(back(c.aLeft + 17, 73), kB);      // B is taller than A
        // A's 30 rows end at row 69, while B's 34 rows reach row 73.
        EXPECT_EQ(back(c.aLeft, 70), kBackground);
    }
}

TEST_F(FontTest, EmptyTextAndLeadingSpace) {
    font->spaceWidth = 6;
    // With nothing measured, the dropped trailing spacing leaves -1, and drawing empty text in any
    // alignment leaves every pixel untouched.
    EXPECT_EQ(font->textWidth(""), -1);
    for (int32_t align : {TA_LEFT, TA_RIGHT, TA_CENTER}) {
        font->drawText(dx->backBuffer.get(), 200, 40, "", align);
    }
    EXPECT_EQ(countBack(kBackground), 640 * 480);

    font->drawText(dx->backBuffer.get(), 200, 40, " A", TA_LEFT);
    // A leading space moves A by the space width alone, 200 + 6; the width is 6 + 10 + 1 - 1 = 16.
    EXPECT_EQ(span(40, kA).first, 206);
    EXPECT_EQ(font->textWidth(" A"), 16);
}

TEST_F(FontTest, CodesAbove127AndControlCharactersAreSkipped) {
    // Bytes above 127 and control characters add no width and draw nothing, so the 0xE9 and the
    // tab between A and B vanish.
    EXPECT_EQ(font->textWidth("A\xE9\tB"), font->textWidth("AB"));
    EXPECT_EQ(font->textWidth("\xC1\xC2"), -1);  // 193, 194: A and B plus 128
    font->drawText(dx->backBuffer.get(), 100, 40, "A\xE9\tB", TA_LEFT);
    // B follows A directly: 100 + 10 + 1 = 111.
    EXPECT_EQ(span(40, kB).first, 111);
}

TEST_F(FontTest, AlphabetWithoutGlyphsMeasuresNothing) {
    // An alphabet with no images leaves every glyph slot empty; the averages come out 0 rather
    // than failing on a zero count, and text made only of missing glyphs measures -1 and draws
    // nothing.
    SpriteFont none(dx, "fnt/none");
    EXPECT_EQ(none.averageWidth, 0);
    EXPECT_EQ(none.averageHeight, 0);
    EXPECT_EQ(none.spaceWidth, 0);
    EXPECT_EQ(none.textWidth("Hello"), -1);
    none.drawText(dx->backBuffer.get(), 100, 40, "Hello world", TA_CENTER);
    EXPECT_EQ(countBack(kBackground), 640 * 480);
}

// The system font through the platform's text rasteriser.
class KorFontTest : public gfxtest::GraphicsTest {
protected:
    // Bounding box of every pixel that is not black.
    struct Box {
        // Starts inverted, so the first inked pixel sets all four edges; with no ink the count
        // stays 0 and the box stays inverted.
        int left = 640, top = 480, right = -1, bottom = -1;
        int count = 0;
    };
    Box inked() const {
        Box box;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (back(x, y) != 0) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                    ++box.count;
                }
            }
        }
        return box;
    }
};

TEST_F(KorFontTest, DrawsWhiteTextCentredBelowItsTop) {
    ASSERT_NE(dx->platform().text, nullptr);
    // 0xFFFFFF is the font's own colour, which drawText uses when passed useFontColour.
    KorFont font(dx, "Arial", 20, 0xFFFFFF);
    clearBack(0);
    font.drawText(dx->backBuffer.get(), 320, 100, "12", useFontColour, TA_CENTER);
    const Box box = inked();
    ASSERT_GT(box.count, 20);
    // The text is drawn in a cell whose top is at y, so no ink may lie above row 100 or below row
    // 119.
    EXPECT_GE(box.top, 100);
    EXPECT_LT(box.bottom, 120);  // a 20-pixel cell
    EXPECT_NEAR((box.left + box.right) / 2.0, 320.0, 2.0);
    EXPECT_GT(box.right - box.left, 8);
    int white = 0;
    for (int y = box.top; y <= box.bottom; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
            white += back(x, y) == 0xFFFF;
        }
    }
    EXPECT_GT(white, 10);
}

TEST_F(KorFontTest, AlignsAtXAndUsesTheColourAskedFor) {
    KorFont font(dx, "Arial", 20, 0xFFFFFF);
    clearBack(0);
    // Colours are 0x00BBGGRR, so 0x0000FF is red; every pixel in the ink's box must have zero in
    // the 565 green and blue fields, the low 11 bits.
    font.drawText(dx->backBuffer.get(), 320, 100, "12", 0x0000FF, TA_RIGHT);  // pure red
    Box box = inked();
    ASSERT_GT(box.count, 0);
    // Right alignment ends the ink just left of x, within ten columns.
    EXPECT_LT(box.right, 320);
    EXPECT_GT(box.right, 310);
    for (int y = box.top; y <= box.bottom; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
            EXPECT_EQ(back(x, y) & 0x07FF, 0) << x << "," << y;  // no green, no blue
        }
    }

    clearBack(0);
    // useFontColour returns to the font's colour; left alignment starts the ink at x or within ten
    // columns to its right.
    font.drawText(dx->backBuffer.get(), 320, 100, "12", useFontColour, TA_LEFT);
    box = inked();
    EXPECT_GE(box.left, 320);
    EXPECT_LT(box.left, 330);
}

TEST_F(KorFontTest, TextKeepsInsideTheClipRectangle) {
    KorFont font(dx, "Arial", 20, 0xFFFFFF);
    clearBack(0);
    // The clip spans columns 0 to 319 and the centred text straddles column 320, so its right half
    // must be cut off.
    const Rect clip{0, 0, 320, 480};
    dx->backBuffer->setClipRect(&clip);
    font.drawText(dx->backBuffer.get(), 320, 100, "1234", useFontColour, TA_CENTER);
    const Box box = inked();
    ASSERT_GT(box.count, 0);
    EXPECT_LT(box.right, 320);
    // Hanging over every edge of the surface draws what fits and nothing else.
    dx->backBuffer->setClipRect(nullptr);
    font.drawText(dx->backBuffer.get(), -5, -8, "1234", useFontColour, TA_LEFT);
    font.drawText(dx->backBuffer.get(), 645, 470, "1234", useFontColour, TA_RIGHT);
}

// The platform's rasteriser, counting what it is asked to render.
class CountingRasterizer final : public platform::TextRasterizer {
public:
    // Takes ownership of the platform's rasteriser and forwards each call to it unchanged.
    explicit CountingRasterizer(std::unique_ptr<platform::TextRasterizer> inner)
        : inner_(std::move(inner)) {}
    bool render(const std::string& face, int pixelHeight, const std::string& text,
                platform::TextMask& out) override {
        // Counts every call, successful or not, before forwarding it.
        ++renders;
        return inner_->render(face, pixelHeight, text, out);
    }
    int renders = 0;

private:
    std::unique_ptr<platform::TextRasterizer> inner_;
};

TEST_F(KorFontTest, ALineDrawnAgainIsRenderedOnceAndLooksTheSame) {
    KorFont font(dx, "Arial", 20, 0xFFFFFF);
    clearBack(0x1234);
    // A black copy one pixel down and right, then the text in its own colour, so the reference
    // image holds one line in two colours.
    font.drawText(dx->backBuffer.get(), 321, 101, "connected", 0x000000, TA_CENTER);
    font.drawText(dx->backBuffer.get(), 320, 100, "connected", useFontColour, TA_CENTER);
    // Reference pixels from a font that rendered before the counting rasteriser was installed.
    const std::vector<uint16_t> fresh = dx->backBuffer->pixels;

    // Swaps the counting wrapper in as the platform rasteriser; the reference is taken first so
    // the count can still be read after ownership moves.
    auto counting = std::make_unique<CountingRasterizer>(std::move(dx->platform().text));
    CountingRasterizer& rasterizer = *counting;
    dx->platform().text = std::move(counting);
    // A new font built after the swap, so every render it asks for is counted and nothing `font`
    // drew can serve it.
    KorFont kept(dx, "Arial", 20, 0xFFFFFF);
    for (int frame = 0; frame < 3; ++frame) {
        clearBack(0x1234);
        kept.drawText(dx->backBuffer.get(), 321, 101, "connected", 0x000000, TA_CENTER);
        kept.drawText(dx->backBuffer.get(), 320, 100, "connected", useFontColour, TA_CENTER);
        EXPECT_TRUE(dx->backBuffer->pixels == fresh) << "frame " << frame;
    }
    // Six draws of one text at one height, in two colours, cost a single render; the rendered line
    // is reused whatever the colour, and each frame matches the fresh image pixel for pixel.
    EXPECT_EQ(rasterizer.renders, 1);

    // Another text, another height, and a line pushed out by many others are rendered anew.
    kept.drawText(dx->backBuffer.get(), 320, 100, "connecting", useFontColour, TA_CENTER);
    EXPECT_EQ(rasterizer.renders, 2);
    // Changing the height through the font's field makes the same text a new line to render.
    kept.font.height = 24;
    kept.drawText(dx->backBuffer.get(), 320, 100, "connected", useFontColour, TA_CENTER);
    EXPECT_EQ(rasterizer.renders, 3);
    kept.font.height = 20;
    // Twenty further distinct lines; after them "connected" at height 20 must be rendered again,
    // so the test expects these to have evicted it.
    for (int line = 0; line < 20; ++line) {
        kept.drawText(dx->backBuffer.get(), 320, 100, std::to_string(line), useFontColour,
                      TA_CENTER);
    }
    const int before = rasterizer.renders;
    kept.drawText(dx->backBuffer.get(), 320, 100, "connected", useFontColour, TA_CENTER);
    EXPECT_EQ(rasterizer.renders, before + 1);
}

// Every pixel under the text is the surface's own blended toward the ink by the coverage the
// rasteriser gave it (rounded, per 5- or 6-bit channel), over a background of many colours.
TEST_F(KorFontTest, BlendsEachPixelByItsCoverage) {
    // The mask is rendered directly so the test knows the exact coverage KorFont will apply.
    platform::TextMask mask;
    ASSERT_TRUE(dx->platform().text->render("Arial", 20, "Wave 12", mask));
    std::vector<uint16_t>& pixels = dx->backBuffer->pixels;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Multiplies each index by a large odd constant and keeps the bits from 7 upward, so
        // neighbouring pixels get unrelated values in every channel.
        pixels[i] = static_cast<uint16_t>(i * 2654435761U >> 7);
    }
    const std::vector<uint16_t> before = pixels;
    const uint32_t ink = 0x20C0F0;  // 0x00BBGGRR
    // Reduces each 8-bit ink channel to 565 width by dropping low bits: 0xF0 gives red 30, 0xC0
    // gives green 48, 0x20 gives blue 4.
    const uint32_t inkR = (ink & 0xFF) >> 3;
    const uint32_t inkG = ((ink >> 8) & 0xFF) >> 2;
    const uint32_t inkB = ((ink >> 16) & 0xFF) >> 3;
    const auto blend = [](uint32_t d, uint32_t i, uint32_t c) {
        // Weighted mean rounded to nearest: with d = 0, i = 30 and c = 128, (3840 + 127) / 255 =
        // 15.
        return (i * c + d * (255 - c) + 127) / 255;
    };
    KorFont font(dx, "Arial", 20, 0xFFFFFF);
    font.drawText(dx->backBuffer.get(), 100, 50, "Wave 12", ink, TA_LEFT);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const size_t at = static_cast<size_t>(y) * 640 + static_cast<size_t>(x);
            // Left alignment puts the mask's top-left corner at (100, 50); every pixel outside it
            // must be unchanged.
            const bool inMask = x >= 100 && x < 100 + mask.width && y >= 50 && y < 50 + mask.height;
            const uint32_t c = inMask ? mask.coverage[static_cast<size_t>(y - 50) * mask.width +
                                                      static_cast<size_t>(x - 100)]
                                      : 0;
            const uint32_t d = before[at];
            const auto expected = static_cast<uint16_t>(
                c == 0 ? d
                       : (blend(d >> 11, inkR, c) << 11) | (blend((d >> 5) & 0x3F, inkG, c) << 5) |
                             blend(d & 0x1F, inkB, c));
            ASSERT_EQ(pixels[at], expected) << x << "," << y << " coverage " << c;
        }
    }
}

}  // namespace

TEST(SdlTextRasterizerTest, RendersCoverageInACellOfTheAskedHeight) {
    auto text = platform::makeSdlTextRasterizer();
    platform::TextMask mask;
    // The mask is exactly the asked height with one coverage byte per pixel, and fully covered
    // pixels reach 255.
    ASSERT_TRUE(text->render("Arial", 20, "Hg", mask));
    EXPECT_EQ(mask.height, 20);
    EXPECT_GT(mask.width, 10);
    ASSERT_EQ(mask.coverage.size(), static_cast<size_t>(mask.width) * mask.height);
    EXPECT_EQ(*std::max_element(mask.coverage.begin(), mask.coverage.end()), 255);

    // A face that does not exist falls back to some sans face instead of failing.
    platform::TextMask fallback;
    ASSERT_TRUE(text->render("No Such Face At All", 20, "Hg", fallback));
    EXPECT_EQ(fallback.height, 20);
    EXPECT_GT(fallback.width, 10);

    platform::TextMask empty;
    // Empty text succeeds with a zero-width mask, while a zero height fails.
    EXPECT_TRUE(text->render("Arial", 20, "", empty));
    EXPECT_EQ(empty.width, 0);
    EXPECT_FALSE(text->render("Arial", 0, "Hg", empty));
}
