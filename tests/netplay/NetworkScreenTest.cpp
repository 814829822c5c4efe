// F1's network screen over the headless game: it opens from the menu and Escape closes it
// without the exit question; a code typed on it, a host chosen on it or a refusal reach the
// player as asked; a session it starts follows the menu, and the screen then shows how the
// session stands. Tab watches what would be joined; the watching holds the menu until
// Escape stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/KorInput.h"
#include "engine/net/LanBeacon.h"
#include "engine/net/Transport.h"
#include "game/MMenu.h"
#include "game/netplay/LanPicker.h"
#include "game/netplay/NetworkScreen.h"
#include "game/netplay/Session.h"
#include "game/netplay/WatchSession.h"
#include "platform/KeyCodes.h"
#include "tests/game/ShellFixture.h"

namespace {

uint64_t wallMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// A link on which nobody ever connects.
class Nowhere final : public net::Transport {
public:
    void send(std::span<const uint8_t> /*bytes*/) override {}
    void sendUnordered(std::span<const uint8_t> /*bytes*/) override {}
    void flush() override {}
    std::optional<net::TransportEvent> receive() override { return std::nullopt; }
};

// A link whose host cannot be reached: the connection is lost at once.
class Unreachable final : public net::Transport {
public:
    void send(std::span<const uint8_t> /*bytes*/) override {}
    void sendUnordered(std::span<const uint8_t> /*bytes*/) override {}
    void flush() override {}
    std::optional<net::TransportEvent> receive() override {
        if (told_) {
            return std::nullopt;
        }
        told_ = true;
        return net::TransportEvent{net::TransportEvent::Kind::Lost, {}};
    }

private:
    bool told_ = false;
};

class NetworkScreenTest : public ShellFixture {
protected:
    void SetUp() override {
        std::string why;
        beacon_ = net::LanBeacon::open(0, why, "127.0.0.1");
        ASSERT_NE(beacon_, nullptr) << why;
        net::lan::Answer answer;
        answer.gamePort = 28555;
        answer.name = "den";
        answer.settings = MatchSettings{}.encode();
        beacon_->setAnswer(answer);
        screen_ = std::make_unique<netplay::NetworkScreen>(
            [this](const netplay::NetworkScreen::Request& request, std::string& error) {
                requests_.push_back(request);
                if (request.target == "lost") {
                    netplay::Setup setup;
                    setup.transport = std::make_unique<Unreachable>();
                    return std::make_unique<netplay::Session>(std::move(setup), parts_.platform);
                }
                if (!request.hosting) {
                    error = "the host \"" + request.target + "\" is not known";
                    return std::unique_ptr<netplay::Session>();
                }
                netplay::Setup setup;
                setup.hosting = true;
                setup.transport = std::make_unique<Nowhere>();
                setup.port = 28461;
                return std::make_unique<netplay::Session>(std::move(setup), parts_.platform);
            },
            [this](const std::string& target, std::string& error) {
                watched_.push_back(target);
                netplay::WatchSetup setup;
                setup.escapeLeaves = true;
                if (target != "quiet") {
                    error = "the host \"" + target + "\" is not known";
                    return std::unique_ptr<netplay::WatchSession>();
                }
                setup.transport = std::make_unique<Nowhere>();
                return std::make_unique<netplay::WatchSession>(std::move(setup), parts_.platform);
            },
            [this] {
                std::string ignored;
                return netplay::LanPicker::open({net::Endpoint{0x7F000001, beacon_->port()}},
                                                ignored);
            },
            [] { return wallMs(); });
        loadWithoutIntro();
        screen_->attach(form());
        frame();
        ASSERT_TRUE(form().inMenu());
    }
    void TearDown() override {
        form_.reset();  // the shell goes before what observes it
        screen_.reset();
    }
    void typeKeys(const std::vector<uint8_t>& codes) {
        for (const uint8_t code : codes) {
            frameWith({code});
        }
    }

    // Frames (the beacon answering between them) until a game is listed, at most two
    // seconds.
    bool gameListed() {
        const uint64_t end = wallMs() + 2000;
        while (wallMs() < end) {
            beacon_->poll(wallMs());
            frame();
            const std::vector<std::string> lines = screen_->lines();
            if (std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                    return line.find("den, war days") != std::string::npos;
                })) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::unique_ptr<net::LanBeacon> beacon_;
    std::unique_ptr<netplay::NetworkScreen> screen_;
    std::vector<netplay::NetworkScreen::Request> requests_;
    std::vector<std::string> watched_;
};

TEST_F(NetworkScreenTest, F1OpensItAndEscapeGoesBackToTheMenuWithoutTheExitQuestion) {
    const int selected = form().menu->selected;
    frameWith({DIK_DOWN});  // the menu's own keys still move the menu
    EXPECT_EQ(form().menu->selected, selected + 1);
    frameWith({DIK_F1});
    ASSERT_TRUE(screen_->open());
    EXPECT_EQ(screen_->lines().at(0), "> host a match");
    // The menu rests while the screen is up.
    frameWith({DIK_DOWN});
    EXPECT_EQ(form().menu->selected, selected + 1);
    EXPECT_EQ(screen_->lines().at(1), "> join: _");
    frameWith({DIK_ESCAPE});
    EXPECT_FALSE(screen_->open());
    frame();
    EXPECT_TRUE(form().inMenu());
    EXPECT_FALSE(form().quitChosen());
    EXPECT_TRUE(requests_.empty());
}

TEST_F(NetworkScreenTest, ATypedCodeOrAddressGoesToTheJoinAndARefusalStaysOnScreen) {
    frameWith({DIK_F1});
    frameWith({DIK_DOWN});
    typeKeys({DIK_K, DIK_X, DIK_T, DIK_MINUS, DIK_M, DIK_R, DIK_X, DIK_BACK, DIK_W});
    EXPECT_EQ(screen_->lines().at(1), "> join: kxt-mrw_");
    frameWith({DIK_RETURN});
    ASSERT_EQ(requests_.size(), 1U);
    EXPECT_FALSE(requests_[0].hosting);
    EXPECT_EQ(requests_[0].target, "kxt-mrw");
    EXPECT_TRUE(screen_->open());
    EXPECT_EQ(screen_->lines().back(), "the host \"kxt-mrw\" is not known");
    EXPECT_EQ(screen_->session(), nullptr);

    // Letters are only typed on the join line.
    frameWith({DIK_UP});
    typeKeys({DIK_A, DIK_B});
    EXPECT_EQ(screen_->lines().at(1), "  join: kxt-mrw");
    frameWith({DIK_DOWN});
    typeKeys({DIK_SEMICOLON, DIK_2, DIK_8});
    EXPECT_EQ(screen_->lines().at(1), "> join: kxt-mrw:28_");
}

TEST_F(NetworkScreenTest, HostingStartsASessionThatTheScreenThenShows) {
    frameWith({DIK_F1});
    frameWith({DIK_RETURN});
    ASSERT_EQ(requests_.size(), 1U);
    EXPECT_TRUE(requests_[0].hosting);
    ASSERT_NE(screen_->session(), nullptr);
    EXPECT_FALSE(screen_->open());
    frame();
    EXPECT_TRUE(form().inMenu());
    // The session follows the menu: its status line is the host's.
    EXPECT_EQ(screen_->session()->statusLine(), "waiting for the other player on port 28461");
    frameWith({DIK_F1});
    ASSERT_TRUE(screen_->open());
    const std::vector<std::string> lines = screen_->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "waiting for the other player on port 28461"),
              lines.end());
    // No second session from the same screen.
    frameWith({DIK_RETURN});
    EXPECT_EQ(requests_.size(), 1U);
}

// A join that failed leaves nothing to show: F1 offers a new session, says why the last one
// ended, and the next one started takes the keyboard over from the machine.
TEST_F(NetworkScreenTest, AFailedJoinIsLetGoAndTheScreenOffersANewSession) {
    frameWith({DIK_F1});
    frameWith({DIK_DOWN});
    typeKeys({DIK_L, DIK_O, DIK_S, DIK_T});
    frameWith({DIK_RETURN});
    ASSERT_NE(screen_->session(), nullptr);
    frame();
    frame();
    ASSERT_EQ(screen_->session()->phase(), netplay::Session::Phase::Alone);

    frameWith({DIK_F1});
    ASSERT_TRUE(screen_->open());
    EXPECT_EQ(screen_->session(), nullptr);
    const std::vector<std::string> lines = screen_->lines();
    EXPECT_EQ(lines.at(0), "> host a match");
    EXPECT_EQ(lines.back(), "the host could not be reached");
    frameWith({DIK_RETURN});
    ASSERT_EQ(requests_.size(), 2U);
    EXPECT_TRUE(requests_[1].hosting);
    ASSERT_NE(screen_->session(), nullptr);
    frame();
    EXPECT_EQ(screen_->session()->statusLine(), "waiting for the other player on port 28461");
    // The menu's keys reach the menu through the new session.
    const int selected = form().menu->selected;
    frameWith({DIK_DOWN});
    EXPECT_EQ(form().menu->selected, selected + 1);
}

}  // namespace

namespace {

TEST_F(NetworkScreenTest, AGameFoundOnTheLocalNetworkIsJoinedAtItsAddress) {
    frameWith({DIK_F1});
    ASSERT_TRUE(gameListed());
    EXPECT_EQ(screen_->lines().at(2), "  den, war days 5, palm trees 3");
    frameWith({DIK_DOWN});
    frameWith({DIK_DOWN});
    EXPECT_EQ(screen_->lines().at(2), "> den, war days 5, palm trees 3");
    frameWith({DIK_RETURN});
    ASSERT_EQ(requests_.size(), 1U);
    EXPECT_FALSE(requests_[0].hosting);
    EXPECT_EQ(requests_[0].target, "127.0.0.1:28555");
}

}  // namespace

namespace {

TEST_F(NetworkScreenTest, TabWatchesWhatWouldBeJoinedAndARefusalStaysOnScreen) {
    frameWith({DIK_F1});
    frameWith({DIK_TAB});  // the host line names nobody to watch
    EXPECT_TRUE(watched_.empty());
    frameWith({DIK_DOWN});
    frameWith({DIK_TAB});
    EXPECT_TRUE(watched_.empty());
    EXPECT_EQ(screen_->lines().back(), "type a match code or the host's address");
    typeKeys({DIK_D, DIK_E, DIK_N});
    frameWith({DIK_TAB});
    ASSERT_EQ(watched_, std::vector<std::string>{"den"});
    EXPECT_TRUE(requests_.empty());
    EXPECT_TRUE(screen_->open());
    EXPECT_EQ(screen_->watching(), nullptr);
    EXPECT_EQ(screen_->lines().back(), "the host \"den\" is not known");

    // A game found on the local network is watched at its address.
    ASSERT_TRUE(gameListed());
    frameWith({DIK_DOWN});
    frameWith({DIK_TAB});
    ASSERT_EQ(watched_.size(), 2U);
    EXPECT_EQ(watched_[1], "127.0.0.1:28555");
}

// While watching, neither the menu nor the screen starts anything of the player's own; Escape
// on the watcher's waiting screen stops it and brings the menu back, and the screen then
// says why the watching ended and offers everything again.
TEST_F(NetworkScreenTest, AWatchingHoldsTheMenuUntilEscapeStopsIt) {
    const int selected = form().menu->selected;
    frameWith({DIK_F1});
    frameWith({DIK_DOWN});
    typeKeys({DIK_Q, DIK_U, DIK_I, DIK_E, DIK_T});
    frameWith({DIK_TAB});
    ASSERT_NE(screen_->watching(), nullptr);
    EXPECT_FALSE(screen_->open());
    frame();
    frameWith({DIK_DOWN});
    frameWith({DIK_RETURN});
    EXPECT_EQ(form().menu->selected, selected);
    EXPECT_TRUE(form().inMenu());

    frameWith({DIK_F1});
    ASSERT_TRUE(screen_->open());
    EXPECT_EQ(screen_->lines(), (std::vector<std::string>{"watching quiet", "not connected yet"}));
    frameWith({DIK_RETURN});
    frameWith({DIK_TAB});
    EXPECT_TRUE(requests_.empty());
    EXPECT_EQ(watched_.size(), 1U);
    frameWith({DIK_ESCAPE});  // the screen closes; the watching goes on
    EXPECT_FALSE(screen_->open());
    frame();
    ASSERT_NE(screen_->watching(), nullptr);
    EXPECT_NE(screen_->watching()->phase(), netplay::WatchSession::Phase::Alone);

    frameWith({DIK_ESCAPE});
    EXPECT_EQ(screen_->watching()->phase(), netplay::WatchSession::Phase::Alone);
    EXPECT_FALSE(form().quitChosen());
    frame();
    frameWith({DIK_DOWN});  // the menu is the player's own again
    EXPECT_EQ(form().menu->selected, selected + 1);

    frameWith({DIK_F1});
    ASSERT_TRUE(screen_->open());
    EXPECT_EQ(screen_->watching(), nullptr);
    EXPECT_EQ(screen_->lines().front(), "> host a match");
    EXPECT_EQ(screen_->lines().back(), "you have stopped watching");
    frameWith({DIK_RETURN});
    ASSERT_EQ(requests_.size(), 1U);
    EXPECT_TRUE(requests_[0].hosting);
}

}  // namespace
