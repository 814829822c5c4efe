/*
 * Runs the menu's options screen as a ShellObserver: menuFrame either leaves the frame to the menu
 * or takes it over, opening on the open key with a draft copied from the remembered preferences.
 * While open, each frame first handles the keys hit, then redraws the whole page from the draft,
 * so the page shows the latest change. Volume and sound changes reach the device at once through
 * VolumeKeys, while key and button changes stay in the draft. Choosing an action line switches the
 * screen into waiting, where takeKey and takeButton look for the new key or button. Leaving stores
 * the draft's bindings and volumes through RememberedChoices.
 */
#include "game/OptionsScreen.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/core/KorDX.h"
#include "engine/graphics/KorFont.h"
#include "engine/graphics/SpriteFont.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorInput.h"
#include "engine/media/Sound.h"
#include "game/RememberedChoices.h"
#include "game/SoundSlot.h"
#include "game/Unit1.h"
#include "game/VolumeKeys.h"
#include "platform/Gamepads.h"

namespace {

// Each move on the screen answers to any code in its list; anyHit counts one hit from any of them
// once per frame.
constexpr std::array<uint8_t, 3> kUpKeys = {DIK_UP, DIK_W, DIK_NUMPAD8};
constexpr std::array<uint8_t, 3> kDownKeys = {DIK_DOWN, DIK_X, DIK_NUMPAD2};
constexpr std::array<uint8_t, 3> kLessKeys = {DIK_LEFT, DIK_A, DIK_NUMPAD4};
constexpr std::array<uint8_t, 3> kMoreKeys = {DIK_RIGHT, DIK_D, DIK_NUMPAD6};
constexpr std::array<uint8_t, 3> kChooseKeys = {DIK_RETURN, DIK_LSHIFT, DIK_RSHIFT};

// Indexed by action number, in the order each side's action lines are drawn.
constexpr std::array<const char*, KeyBindings::actionCount> kActionLabels = {
    "turn left", "turn right", "faster", "slower", "fire"};

constexpr int32_t kTitleY = 40;
constexpr int32_t kHeadY = 92;
constexpr int32_t kFirstLineY = 112;
constexpr int32_t kLineHeight = 22;
constexpr int32_t kLabelX = 120;
constexpr int32_t kValueX = 340;
constexpr int32_t kButtonX = 470;
constexpr int32_t kFootY = 432;
constexpr int32_t kFootLineHeight = 20;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kYellow = 0x00FFFF;  // 0x00BBGGRR
constexpr uint32_t kGrey = 0xC0C0C0;

// True when at least one of the codes was hit this frame.
template <std::size_t N>
bool anyHit(KorInput& input, const std::array<uint8_t, N>& codes) {
    return std::any_of(codes.begin(), codes.end(), [&input](uint8_t c) { return input.keyHit(c); });
}

// Text for the volume column: 0 shows as "off", 70 as "70 %".
std::string percent(int32_t volume) {
    return volume == 0 ? std::string("off") : std::to_string(volume) + " %";
}

}  // namespace

// The running bindings are copied into the screen, so later changes to the caller's bindings do
// not reach it.
OptionsScreen::OptionsScreen(TForm1& form, RememberedChoices& choices, const KeyBindings& running)
    : form_(form), choices_(choices), running_(running) {
    form_.menuHints.add("F2 options (shoulder button)");
}

bool OptionsScreen::menuFrame() {
    KorInput& input = *form_.device->input;
    if (!open_) {
        if (!input.keyHit(openKey)) {
            return false;
        }
        open_ = true;
        waiting_ = false;
        selected_ = 0;
        draft_ = choices_.prefs();
    } else {
        handleKeys();
    }
    if (open_) {
        draw();
    }
    return true;
}

void OptionsScreen::handleKeys() {
    KorInput& input = *form_.device->input;
    // While waiting, every key goes to takeKey, and Escape there only ends the waiting rather than
    // leaving the screen.
    if (waiting_) {
        takeKey();
        return;
    }
    if (input.keyHit(DIK_ESCAPE)) {
        leave();
        return;
    }
    Sound* beep = form_.sound(SoundSlot::Beep);
    // Up and down stop at the first and last line instead of wrapping.
    if (anyHit(input, kUpKeys)) {
        beep->play(false);
        selected_ = std::max(selected_ - 1, 0);
    }
    if (anyHit(input, kDownKeys)) {
        beep->play(false);
        selected_ = std::min(selected_ + 1, lineCount - 1);
    }
    // +1 for right, -1 for left, 0 when both or neither were hit this frame.
    const int32_t change = (anyHit(input, kMoreKeys) ? 1 : 0) - (anyHit(input, kLessKeys) ? 1 : 0);
    if (change != 0) {
        beep->play(false);
        // Moves a volume by volumeStep within 0 and maxVolume: 30 goes to 40 on right, and 0 stays
        // 0 on left.
        auto step = [change](int32_t& volume) {
            volume = std::clamp(volume + change * volumeStep, 0, Preferences::maxVolume);
        };
        if (selected_ == effectsLine) {
            step(draft_.effectsVolume);
        } else if (selected_ == musicLine) {
            step(draft_.musicVolume);
        } else if (selected_ == soundLine) {
            // On the sound line right turns the sound on and left turns it off, rather than
            // toggling.
            draft_.muted = change < 0;
        }
        // Applied to the device at once, not only when leaving.
        VolumeKeys::apply(*form_.device, draft_);
    }
    if (anyHit(input, kChooseKeys)) {
        beep->play(false);
        // Lines below effectsLine are action lines and wait for a new key; choosing effects or
        // music only beeps.
        if (selected_ < effectsLine) {
            waiting_ = true;
        } else if (selected_ == soundLine) {
            draft_.muted = !draft_.muted;
            VolumeKeys::apply(*form_.device, draft_);
        } else if (selected_ == defaultsLine) {
            // Both bindings go back to their default-constructed ones and both volumes to full,
            // unmuted.
            draft_.keys = KeyBindings{};
            draft_.pads = PadBindings{};
            draft_.effectsVolume = Preferences::maxVolume;
            draft_.musicVolume = Preferences::maxVolume;
            draft_.muted = false;
            VolumeKeys::apply(*form_.device, draft_);
        }
    }
}

void OptionsScreen::takeKey() {
    KorInput& input = *form_.device->input;
    if (input.keyHit(DIK_ESCAPE)) {
        waiting_ = false;
        return;
    }
    const int32_t side = selected_ / KeyBindings::actionCount;
    const int32_t action = selected_ % KeyBindings::actionCount;
    // Controller buttons are looked at before any keyboard code in the same frame.
    if (takeButton(side, action)) {
        return;
    }
    // Only codes below the first pad code are keyboard keys. If bind refuses a key, the scan goes
    // on to the next hit code and the screen keeps waiting.
    for (int32_t code = 0; code < platform::kFirstPadCode; ++code) {
        if (!input.keyHit(static_cast<uint8_t>(code))) {
            continue;
        }
        // The screen reads the codes of this run's bindings; the key itself is what is given.
        const uint8_t key = running_.keyFor(static_cast<uint8_t>(code));
        if (draft_.keys.bind(side, action, key)) {
            waiting_ = false;
            form_.sound(SoundSlot::Beep)->play(false);
            return;
        }
    }
}

// A button of the side's own controller is given to the action. While any controller holds
// something, the keys it presses for it are not taken for keyboard keys: true then, whether
// or not a button was given.
bool OptionsScreen::takeButton(int32_t side, int32_t action) {
    KorInput& input = *form_.device->input;
    // Only the side's own controller is asked, by mapping each bindable button through
    // padButtonCode for that side.
    for (int32_t b = 0; b < platform::kBindablePadButtons; ++b) {
        const auto button = static_cast<platform::PadButton>(b);
        if (input.keyHit(platform::padButtonCode(side, button)) &&
            draft_.pads.bind(side, action, button)) {
            waiting_ = false;
            form_.sound(SoundSlot::Beep)->play(false);
            return true;
        }
    }
    // Codes held down count here, not just those hit this frame.
    for (int32_t code = platform::kFirstPadCode; code < 256; ++code) {
        if (input.keyDown(static_cast<uint8_t>(code))) {
            return true;
        }
    }
    return false;
}

void OptionsScreen::leave() {
    // What the screen shows is what is kept, over anything else the run has changed meanwhile.
    Preferences kept = choices_.prefs();
    kept.keys = draft_.keys;
    kept.pads = draft_.pads;
    kept.effectsVolume = draft_.effectsVolume;
    kept.musicVolume = draft_.musicVolume;
    kept.muted = draft_.muted;
    choices_.store(kept);
    // The kept volumes are applied again so the device matches what was stored.
    VolumeKeys::apply(*form_.device, kept);
    open_ = false;
}

void OptionsScreen::draw() {
    Surface* page = form_.device->backBuffer.get();
    // The page is redrawn whole on each open frame, over the sky colour.
    page->fill(nullptr, form_.skyColour);
    form_.spriteFont->drawText(page, 320, kTitleY, "options", TA_CENTER);
    KorFont& font = *form_.textFont;
    font.drawText(page, kValueX, kHeadY, "key", kGrey, TA_LEFT);
    font.drawText(page, kButtonX, kHeadY, "controller", kGrey, TA_LEFT);
    // Action lines take label, key and button from the draft; the other lines leave the button
    // column empty, and defaults leaves the value empty too.
    for (int32_t line = 0; line < lineCount; ++line) {
        const int32_t y = kFirstLineY + line * kLineHeight;
        std::string label;
        std::string value;
        std::string button;
        if (line < effectsLine) {
            const int32_t side = line / KeyBindings::actionCount;
            const int32_t action = line % KeyBindings::actionCount;
            label = std::string(side == 0 ? "left player " : "right player ") +
                    kActionLabels[static_cast<std::size_t>(action)];
            // A binding with no name shows as "?".
            const char* name = keyName(draft_.keys.keyOf(side, action));
            const char* pad = padButtonName(draft_.pads.buttonOf(side, action));
            // The line being rebound shows a prompt instead of its current key and button.
            if (waiting_ && line == selected_) {
                value = "press a key";
                button = "or a button";
            } else {
                value = name != nullptr ? name : "?";
                button = pad != nullptr ? pad : "?";
            }
        } else if (line == effectsLine) {
            label = "effects";
            value = percent(draft_.effectsVolume);
        } else if (line == musicLine) {
            label = "music";
            value = percent(draft_.musicVolume);
        } else if (line == soundLine) {
            label = "sound";
            value = draft_.muted ? "off" : "on";
        } else {
            label = "defaults";
        }
        // The selected line is yellow, the rest white.
        const uint32_t colour = line == selected_ ? kYellow : kWhite;
        font.drawText(page, kLabelX, y, label, colour, TA_LEFT);
        font.drawText(page, kValueX, y, value, colour, TA_LEFT);
        font.drawText(page, kButtonX, y, button, colour, TA_LEFT);
    }
    // The keys of both the keyboard and a controller, since either may be working the screen.
    const char* first = waiting_ ? "press the new key, or a button on the player's controller"
                                 : "up, down or the d-pad: choose   Return, Start or fire: change";
    const char* second = waiting_ ? "Escape or Back keeps the old one"
                                  : "Escape or Back: back   new keys count from the next start";
    font.drawText(page, 320, kFootY, first, kGrey, TA_CENTER);
    font.drawText(page, 320, kFootY + kFootLineHeight, second, kGrey, TA_CENTER);
}
