// The window keys never reach the game's key state, whatever order they are pressed in.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "platform/HotkeyFilter.h"
#include "platform/KeyCodes.h"

namespace {

using State = std::array<uint8_t, 256>;

State keys(std::initializer_list<uint8_t> codes) {
    State state{};
    for (uint8_t code : codes) {
        state[code] = 0x80;
    }
    return state;
}

bool returnSeen(platform::HotkeyFilter& filter, std::initializer_list<uint8_t> codes) {
    State state = keys(codes);
    filter.apply(state.data());
    return (state[DIK_RETURN] & 0x80) != 0;
}

}  // namespace

TEST(HotkeyFilter, AltEnterNeverShowsAsAnEnterPress) {
    constexpr uint8_t kRightAlt = 0xB8;
    for (uint8_t alt : {DIK_LMENU, kRightAlt}) {
        platform::HotkeyFilter filter;
        EXPECT_FALSE(returnSeen(filter, {alt}));
        EXPECT_FALSE(returnSeen(filter, {alt, DIK_RETURN}));
        // Alt let go before Enter: the Enter still belongs to the switch.
        EXPECT_FALSE(returnSeen(filter, {DIK_RETURN}));
        EXPECT_FALSE(returnSeen(filter, {}));
        // A plain Enter afterwards is the game's again.
        EXPECT_TRUE(returnSeen(filter, {DIK_RETURN}));
    }
}

TEST(HotkeyFilter, OtherKeysPassAndF11IsAlwaysHidden) {
    platform::HotkeyFilter filter;
    State state = keys({DIK_LMENU, DIK_A, DIK_RSHIFT, DIK_F11, 0x9C});
    filter.apply(state.data());
    EXPECT_EQ(state, keys({DIK_LMENU, DIK_A, DIK_RSHIFT}));
}
