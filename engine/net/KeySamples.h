// One player's keyboard reduced to what a network match needs from it: a byte of action bits.
// Each player may use either side's keys of their own keyboard; the merged state gives the
// host's actions to the left side's keys, the joiner's to the right side's, Escape from
// either, and each side's pause to a pause key of its own (so the game can say who paused),
// so both programs see exactly the same 256 key bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/KeyCodes.h"

namespace net {

using KeyState = std::array<uint8_t, 256>;

enum Side : int { kLeft = 0, kRight = 1 };

// Bits of a sample.
constexpr uint8_t kActionLeft = 1u << 0;
constexpr uint8_t kActionRight = 1u << 1;
constexpr uint8_t kActionUp = 1u << 2;
constexpr uint8_t kActionDown = 1u << 3;
constexpr uint8_t kActionFire = 1u << 4;
constexpr uint8_t kActionEscape = 1u << 5;
constexpr uint8_t kActionOther = 1u << 6;  // some other key: ends a "press any key" wait
constexpr uint8_t kActionPause = 1u << 7;  // P, or Pause: pauses the match for both, or goes on
constexpr uint8_t kActionMask = 0xFF;

// The keys of each action per side, in the order of the bits above (0 = none); the first of
// each is the one the merged state presses. The left side has one key per action, the right
// one on the keypad and one among the cursor keys.
const std::array<std::array<std::array<uint8_t, 2>, 5>, 2>& sideKeys();
// The key the merged state presses for a side's "other key" bit.
uint8_t otherKey(Side side);
// The key the merged state presses for a side's pause bit: P for the left, Pause for the
// right. Either key pauses a local match too.
constexpr uint8_t pauseKey(Side side) {
    return side == kLeft ? DIK_P : DIK_PAUSE;
}

// The actions held on a local keyboard, whichever side's keys are used.
uint8_t sampleKeys(const KeyState& keys);

// The key state both programs see for one poll.
KeyState mergeSamples(uint8_t left, uint8_t right);

// The two samples a merged key state was made of (Escape given to the left side), or nothing
// when `keys` is not a merged state: what a poll is sent to a watcher as.
std::optional<std::pair<uint8_t, uint8_t>> splitMerged(const KeyState& keys);

}  // namespace net
