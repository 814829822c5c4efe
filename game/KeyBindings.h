// Which key of the keyboard stands for each key code the game reads. A player's action can be
// given another key; the game, the computer players and the journal still see the design's key
// codes, since the bindings translate the keyboard's state before anything reads it, so a
// journal replays the same whatever bindings its viewer has. Giving a key is a swap (the
// action that had that key takes the old one), so every key code stays reachable and no two
// keys stand for one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

class KeyBindings {
public:
    // The players' actions, in the order of the design's key tables: turn left (aim left),
    // turn right, up (faster, more power), down, fire.
    static constexpr int32_t actionCount = 5;
    static constexpr std::array<const char*, actionCount> actionNames = {"left", "right", "up",
                                                                         "down", "fire"};

    // Every key stands for itself: the design's keys.
    KeyBindings();

    bool operator==(const KeyBindings&) const = default;
    bool isDesigns() const { return *this == KeyBindings{}; }

    // Gives `action` (0..actionCount-1) of `side` (0, 1) the key `key`; whatever code `key`
    // stood for takes the action's old key. A key that cannot be named is refused (false).
    bool bind(int32_t side, int32_t action, uint8_t key);
    // The key that stands for the code `design`.
    uint8_t keyFor(uint8_t design) const { return keyFor_[design]; }
    // The key of `action` of `side` (its first key, where the design gives two).
    uint8_t keyOf(int32_t side, int32_t action) const;
    // The state the game reads, from the keyboard's: each code is down when its key is.
    void translate(const uint8_t keyboard[256], uint8_t game[256]) const;

private:
    std::array<uint8_t, 256> keyFor_{};  // by design code
};

// A key's name as the settings file and the screens write it ("J", "Left Shift", "Keypad 4");
// null for a key that cannot be given to an action (Escape, the keys the window takes).
const char* keyName(uint8_t code);
// The key of a name `keyName` gives, in any case.
std::optional<uint8_t> keyNamed(std::string_view name);
// Whether two names are the same letters, whatever their case (as the settings file reads
// the names of keys and buttons).
bool sameLetters(std::string_view a, std::string_view b);
