// Pages reaching the window on SDL's dummy video driver, read back from the frames the
// driver saves (SDL_VIDEO_DUMMY_SAVE_FRAMES): where the picture lands, at which factor, what
// the bars hold, after the window changes size; and a presenter that cannot be made, which
// must not leave a full-screen window over the desktop. Only rows that changed since the last
// page reach the window system.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sdl/SdlDisplay.h"
#include "platform/sdl/SdlPlatform.h"

namespace {

namespace fs = std::filesystem;

// A saved frame as 0xRRGGBB values, rows top down.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

uint32_t little(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | b[at + static_cast<size_t>(i)];
    }
    return v;
}

// The one frame the driver saved in `folder` since it was last emptied (24- or 32-bit BMP).
Frame takeSavedFrame(const fs::path& folder) {
    Frame frame;
    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(folder)) {
        saved.push_back(entry.path());
    }
    EXPECT_EQ(saved.size(), 1U);
    if (saved.size() != 1) {
        return frame;
    }
    std::ifstream in(saved[0], std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    fs::remove(saved[0]);
    EXPECT_GT(b.size(), 54U);
    if (b.size() <= 54) {
        return frame;
    }
    const uint32_t offset = little(b, 10, 4);
    frame.width = static_cast<int>(little(b, 18, 4));
    const auto rawHeight = static_cast<int32_t>(little(b, 22, 4));
    const int bpp = static_cast<int>(little(b, 28, 2));
    frame.height = rawHeight < 0 ? -rawHeight : rawHeight;
    const size_t bytesPerPixel = static_cast<size_t>(bpp) / 8;
    const size_t rowBytes = (static_cast<size_t>(frame.width) * bytesPerPixel + 3) & ~size_t{3};
    EXPECT_TRUE(bpp == 24 || bpp == 32) << bpp;
    EXPECT_GE(b.size(), offset + rowBytes * static_cast<size_t>(frame.height));
    if ((bpp != 24 && bpp != 32) || b.size() < offset + rowBytes * frame.height) {
        frame.width = frame.height = 0;
        return frame;
    }
    frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y) {
        const int fileRow = rawHeight < 0 ? y : frame.height - 1 - y;
        const size_t row = offset + rowBytes * static_cast<size_t>(fileRow);
        for (int x = 0; x < frame.width; ++x) {
            const size_t p = row + static_cast<size_t>(x) * bytesPerPixel;
            frame.pixels[static_cast<size_t>(y) * frame.width + x] =
                (uint32_t{b[p + 2]} << 16) | (uint32_t{b[p + 1]} << 8) | b[p];
        }
    }
    return frame;
}

constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// Green with a red top-left and a blue bottom-right pixel.
std::vector<uint16_t> markedPage() {
    std::vector<uint16_t> page(640 * 480, 0x07E0);
    page.front() = 0xF800;
    page.back() = 0x001F;
    return page;
}

class SdlPresent : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        char pattern[] = "/tmp/corvana-present-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override {
        unsetenv("SDL_VIDEO_DUMMY_SAVE_FRAMES");
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
    fs::path previous_;
};

}  // namespace

TEST_F(SdlPresent, ThePictureLandsScaledAndCentredBetweenBlackBars) {
    platform::Platform machine = platform::makeSdlPlatform(platform::GamepadKeys{});
    auto* display = static_cast<platform::SdlDisplay*>(machine.display.get());
    platform::WindowSpec windowSpec;
    windowSpec.caption = "test";
    windowSpec.fullScreen = false;
    windowSpec.width = 1400;  // room for 2x with bars of 60 and 20 pixels
    windowSpec.height = 1000;
    std::string error;
    ASSERT_EQ(display->open(windowSpec, error), platform::kOk) << error;
    EXPECT_EQ(display->presenterKind(), platform::PresenterKind::WindowSurface);
    setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);

    const std::vector<uint16_t> page = markedPage();
    ASSERT_EQ(display->present(page.data(), 640, 480, 640 * 2), platform::kOk);
    const Frame twice = takeSavedFrame(folder_);
    ASSERT_EQ(twice.width, 1400);
    ASSERT_EQ(twice.height, 1000);
    struct Spot {
        int x, y;
        uint32_t colour;
    };
    const Spot atTwice[] = {
        {0, 0, kBlack},      {59, 20, kBlack},    {60, 19, kBlack},    {60, 20, kRed},
        {61, 21, kRed},      {62, 20, kGreen},    {60, 22, kGreen},    {700, 500, kGreen},
        {1338, 978, kBlue},  {1339, 979, kBlue},  {1337, 979, kGreen}, {1340, 979, kBlack},
        {1339, 980, kBlack}, {1399, 999, kBlack}, {700, 10, kBlack},   {1390, 500, kBlack},
    };
    for (const Spot& s : atTwice) {
        EXPECT_EQ(twice.at(s.x, s.y), s.colour) << s.x << "," << s.y;
    }

    // A second page in the same window changes only the picture.
    std::vector<uint16_t> blue(640 * 480, 0x001F);
    ASSERT_EQ(display->present(blue.data(), 640, 480, 640 * 2), platform::kOk);
    const Frame again = takeSavedFrame(folder_);
    ASSERT_EQ(again.width, 1400);
    EXPECT_EQ(again.at(60, 20), kBlue);
    EXPECT_EQ(again.at(1339, 979), kBlue);
    EXPECT_EQ(again.at(59, 20), kBlack);
    EXPECT_EQ(again.at(1399, 999), kBlack);

    // One changed row: it reaches the window, the rows around it keep what they showed.
    blue[100 * 640 + 5] = 0xF800;
    ASSERT_EQ(display->present(blue.data(), 640, 480, 640 * 2), platform::kOk);
    const Frame oneRow = takeSavedFrame(folder_);
    ASSERT_EQ(oneRow.width, 1400);
    EXPECT_EQ(oneRow.at(60 + 10, 20 + 200), kRed);
    EXPECT_EQ(oneRow.at(60 + 11, 20 + 201), kRed);
    EXPECT_EQ(oneRow.at(60 + 12, 20 + 200), kBlue);
    EXPECT_EQ(oneRow.at(60 + 10, 20 + 199), kBlue);
    EXPECT_EQ(oneRow.at(60 + 10, 20 + 202), kBlue);
    EXPECT_EQ(oneRow.at(59, 20 + 200), kBlack);
    // The same page again changes nothing, so nothing goes to the window system.
    ASSERT_EQ(display->present(blue.data(), 640, 480, 640 * 2), platform::kOk);
    EXPECT_TRUE(fs::is_empty(folder_));

    // Full screen on the dummy driver's 1024 x 768 display: a new surface, the page at 1x.
    display->toggleFullScreen();
    ASSERT_TRUE(display->isFullScreen());
    ASSERT_EQ(display->present(page.data(), 640, 480, 640 * 2), platform::kOk);
    const Frame full = takeSavedFrame(folder_);
    ASSERT_EQ(full.width, 1024);
    ASSERT_EQ(full.height, 768);
    EXPECT_EQ(display->pictureRect(640, 480).factor, 1);
    const Spot atOnce[] = {
        {191, 144, kBlack}, {192, 143, kBlack}, {192, 144, kRed},
        {193, 144, kGreen}, {831, 623, kBlue},  {832, 623, kBlack},
        {831, 624, kBlack}, {0, 0, kBlack},     {1023, 767, kBlack},
    };
    for (const Spot& s : atOnce) {
        EXPECT_EQ(full.at(s.x, s.y), s.colour) << s.x << "," << s.y;
    }
    display->close();
}

TEST_F(SdlPresent, APresenterThatCannotBeMadeLeavesFullScreenBehind) {
    platform::Platform machine = platform::makeSdlPlatform(platform::GamepadKeys{});
    auto* display = static_cast<platform::SdlDisplay*>(machine.display.get());
    platform::WindowSpec windowSpec;
    windowSpec.caption = "test";
    windowSpec.fullScreen = true;
    std::string error;
    display->refusePresenters(true);
    EXPECT_NE(display->open(windowSpec, error), platform::kOk);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(display->window(), nullptr);  // the window was made, then left full screen
    EXPECT_FALSE(display->isFullScreen());

    // Once presenters can be made again, the same display opens full screen and shows pages.
    display->refusePresenters(false);
    ASSERT_EQ(display->open(windowSpec, error), platform::kOk) << error;
    EXPECT_TRUE(display->isFullScreen());
    const std::vector<uint16_t> page = markedPage();
    EXPECT_EQ(display->present(page.data(), 640, 480, 640 * 2), platform::kOk);

    // A restore that cannot make one reports it, and so leads to the fatal path.
    display->refusePresenters(true);
    EXPECT_NE(display->restore(), platform::kOk);
    EXPECT_NE(display->present(page.data(), 640, 480, 640 * 2), platform::kOk);
    display->close();
}
