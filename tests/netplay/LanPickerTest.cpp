// The joiner's list of games on the local network, against a beacon on loopback: the game
// listed with its name and settings, a number key newly down picks it (held, it picks once),
// and a game already playing or a number with nothing under it picks nothing.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/net/LanBeacon.h"
#include "game/MatchSettings.h"
#include "game/netplay/LanPicker.h"
#include "platform/KeyCodes.h"

namespace {

uint64_t wallMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

class LanPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        beacon_ = net::LanBeacon::open(0, error, "127.0.0.1");
        ASSERT_NE(beacon_, nullptr) << error;
        MatchSettings settings;
        settings.warDays = 7;
        settings.palmTrees = 4;
        answer_.gamePort = 28461;
        answer_.name = "den";
        answer_.settings = settings.encode();
        beacon_->setAnswer(answer_);
        picker_ = netplay::LanPicker::open({net::Endpoint{0x7F000001, beacon_->port()}}, error);
        ASSERT_NE(picker_, nullptr) << error;
    }
    // Polls both until the picker lists a game, at most two seconds.
    bool listed() {
        const uint64_t end = wallMs() + 2000;
        while (wallMs() < end) {
            beacon_->poll(wallMs());
            picker_->poll(wallMs());
            if (!picker_->shown().empty()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void press(uint8_t code) {
        std::array<uint8_t, 256> keys{};
        keys[code] = 0x80;
        picker_->keys(keys.data());
    }
    void releaseAll() {
        const std::array<uint8_t, 256> keys{};
        picker_->keys(keys.data());
    }

    std::unique_ptr<net::LanBeacon> beacon_;
    net::lan::Answer answer_;
    std::unique_ptr<netplay::LanPicker> picker_;
};

TEST_F(LanPickerTest, ANumberKeyPicksTheGameListedUnderItOnce) {
    EXPECT_EQ(picker_->lines().back(), "no game found yet");
    ASSERT_TRUE(listed());
    EXPECT_EQ(picker_->lines().at(0), "1  den, war days 7, palm trees 4");
    press(DIK_2);  // nothing listed under 2
    EXPECT_FALSE(picker_->takeChoice().has_value());
    press(DIK_1);
    const std::optional<net::LanSearch::Host> chosen = picker_->takeChoice();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->game, (net::Endpoint{0x7F000001, 28461}));
    press(DIK_1);  // still held
    EXPECT_FALSE(picker_->takeChoice().has_value());
    releaseAll();
    press(DIK_1);
    EXPECT_TRUE(picker_->takeChoice().has_value());
}

TEST_F(LanPickerTest, AGameAlreadyPlayingIsListedButCannotBePicked) {
    answer_.busy = true;
    beacon_->setAnswer(answer_);
    ASSERT_TRUE(listed());
    EXPECT_EQ(picker_->lines().at(0), "1  den, war days 7, palm trees 4, playing");
    press(DIK_1);
    EXPECT_FALSE(picker_->takeChoice().has_value());
}

}  // namespace
