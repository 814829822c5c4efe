/*
 * Turns a 256-byte key state into one action byte and back. sampleKeys folds both sides' keys into
 * the same five low bits, plus Escape, pause and "some other key". mergeSamples lays two such
 * bytes out as keys: the host's on the left side's first keys and the joiner's on the right
 * side's. splitMerged reads those keys back and accepts the state only if merging the result
 * rebuilds it byte for byte.
 */
#include "engine/net/KeySamples.h"

#include "platform/KeyCodes.h"

namespace net {

namespace {

// The high bit of a key's byte marks it held; down() tests only this bit.
constexpr uint8_t kDown = 0x80;

// Code 0 fills the unused slots of sideKeys(), so it never counts as held.
bool down(const KeyState& keys, uint8_t code) {
    return code != 0 && (keys[code] & kDown) != 0;
}

}  // namespace

const std::array<std::array<std::array<uint8_t, 2>, 5>, 2>& sideKeys() {
    static const std::array<std::array<std::array<uint8_t, 2>, 5>, 2> keys = {{
        {{{DIK_A, 0}, {DIK_D, 0}, {DIK_W, 0}, {DIK_X, 0}, {DIK_LSHIFT, 0}}},
        {{{DIK_NUMPAD4, DIK_LEFT},
          {DIK_NUMPAD6, DIK_RIGHT},
          {DIK_NUMPAD8, DIK_UP},
          {DIK_NUMPAD2, DIK_DOWN},
          {DIK_RSHIFT, 0}}},
    }};
    return keys;
}

uint8_t otherKey(Side side) {
    return side == kLeft ? DIK_SPACE : DIK_RETURN;
}

// A held key sets the bit of its action's index, whichever side it belongs to: NUMPAD8 and W are
// both action 2, and each gives kActionUp. The copy `rest` has every mapped key, Escape and both
// pause keys zeroed, so anything still held in it is some other key.
uint8_t sampleKeys(const KeyState& keys) {
    uint8_t sample = 0;
    KeyState rest = keys;
    for (const auto& side : sideKeys()) {
        for (std::size_t action = 0; action < side.size(); ++action) {
            for (uint8_t code : side[action]) {
                if (down(keys, code)) {
                    sample |= static_cast<uint8_t>(1u << action);
                }
                if (code != 0) {
                    rest[code] = 0;
                }
            }
        }
    }
    if (down(keys, DIK_ESCAPE)) {
        sample |= kActionEscape;
    }
    rest[DIK_ESCAPE] = 0;
    for (Side side : {kLeft, kRight}) {
        if (down(keys, pauseKey(side))) {
            sample |= kActionPause;
        }
        rest[pauseKey(side)] = 0;
    }
    for (uint8_t value : rest) {
        if ((value & kDown) != 0) {
            sample |= kActionOther;
            break;
        }
    }
    return sample;
}

KeyState mergeSamples(uint8_t left, uint8_t right) {
    KeyState keys{};
    const uint8_t samples[2] = {left, right};
    for (int side = 0; side < 2; ++side) {
        // Only the first key of each action is pressed, so the right side's actions show on the
        // keypad and never on the cursor keys.
        const auto& actions = sideKeys()[static_cast<std::size_t>(side)];
        for (std::size_t action = 0; action < actions.size(); ++action) {
            if ((samples[side] & (1u << action)) != 0) {
                keys[actions[action][0]] = kDown;
            }
        }
        if ((samples[side] & kActionOther) != 0) {
            keys[otherKey(static_cast<Side>(side))] = kDown;
        }
        if ((samples[side] & kActionPause) != 0) {
            keys[pauseKey(static_cast<Side>(side))] = kDown;
        }
    }
    if (((left | right) & kActionEscape) != 0) {
        keys[DIK_ESCAPE] = kDown;
    }
    return keys;
}

std::optional<std::pair<uint8_t, uint8_t>> splitMerged(const KeyState& keys) {
    uint8_t samples[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        const auto& actions = sideKeys()[static_cast<std::size_t>(side)];
        for (std::size_t action = 0; action < actions.size(); ++action) {
            if ((keys[actions[action][0]] & kDown) != 0) {
                samples[side] = static_cast<uint8_t>(samples[side] | (1u << action));
            }
        }
        if ((keys[otherKey(static_cast<Side>(side))] & kDown) != 0) {
            samples[side] = static_cast<uint8_t>(samples[side] | kActionOther);
        }
        if ((keys[pauseKey(static_cast<Side>(side))] & kDown) != 0) {
            samples[side] = static_cast<uint8_t>(samples[side] | kActionPause);
        }
    }
    if ((keys[DIK_ESCAPE] & kDown) != 0) {
        samples[kLeft] = static_cast<uint8_t>(samples[kLeft] | kActionEscape);
    }
    // Rebuilding catches whatever a merged state never holds: an extra key, a held cursor key, or
    // a byte other than exactly kDown. A and Return held give (kActionLeft, kActionOther); add B
    // and the result is nothing.
    if (mergeSamples(samples[kLeft], samples[kRight]) != keys) {
        return std::nullopt;
    }
    return std::make_pair(samples[kLeft], samples[kRight]);
}

}  // namespace net
