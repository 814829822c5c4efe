/*
 * Holds a table of the keys an action may use, with names looked up both ways by case-blind
 * matching, and a 256-entry map from each design key code to the key standing for it. The map
 * starts as the identity. bind changes it only by swapping two entries, so it stays a permutation,
 * and translate applies it to a polled keyboard array.
 */
#include "game/KeyBindings.h"

#include <cctype>
#include <cstddef>
#include <utility>

#include "game/Vehicle.h"
#include "platform/KeyCodes.h"

namespace {

// One entry of the name table: a key code and its written name.
struct NamedKey {
    uint8_t code;
    const char* name;
};

// The keys an action may take: the main block, the keypad and the editing keys. Escape and
// the keys the window or the program takes for itself (Alt, F-keys) are left out.
constexpr NamedKey kNames[] = {
    {DIK_1, "1"},
    {DIK_2, "2"},
    {DIK_3, "3"},
    {DIK_4, "4"},
    {DIK_5, "5"},
    {DIK_6, "6"},
    {DIK_7, "7"},
    {DIK_8, "8"},
    {DIK_9, "9"},
    {DIK_0, "0"},
    {DIK_MINUS, "Minus"},
    {DIK_EQUALS, "Equals"},
    {DIK_BACK, "Backspace"},
    {DIK_TAB, "Tab"},
    {DIK_Q, "Q"},
    {DIK_W, "W"},
    {DIK_E, "E"},
    {DIK_R, "R"},
    {DIK_T, "T"},
    {DIK_Y, "Y"},
    {DIK_U, "U"},
    {DIK_I, "I"},
    {DIK_O, "O"},
    {DIK_P, "P"},
    {DIK_LBRACKET, "Left Bracket"},
    {DIK_RBRACKET, "Right Bracket"},
    {DIK_RETURN, "Return"},
    {DIK_LCONTROL, "Left Control"},
    {DIK_A, "A"},
    {DIK_S, "S"},
    {DIK_D, "D"},
    {DIK_F, "F"},
    {DIK_G, "G"},
    {DIK_H, "H"},
    {DIK_J, "J"},
    {DIK_K, "K"},
    {DIK_L, "L"},
    {DIK_SEMICOLON, "Semicolon"},
    {DIK_APOSTROPHE, "Apostrophe"},
    {DIK_GRAVE, "Grave"},
    {DIK_LSHIFT, "Left Shift"},
    {DIK_BACKSLASH, "Backslash"},
    {DIK_Z, "Z"},
    {DIK_X, "X"},
    {DIK_C, "C"},
    {DIK_V, "V"},
    {DIK_B, "B"},
    {DIK_N, "N"},
    {DIK_M, "M"},
    {DIK_COMMA, "Comma"},
    {DIK_PERIOD, "Period"},
    {DIK_SLASH, "Slash"},
    {DIK_RSHIFT, "Right Shift"},
    {DIK_MULTIPLY, "Keypad Multiply"},
    {DIK_SPACE, "Space"},
    {DIK_NUMPAD7, "Keypad 7"},
    {DIK_NUMPAD8, "Keypad 8"},
    {DIK_NUMPAD9, "Keypad 9"},
    {DIK_SUBTRACT, "Keypad Minus"},
    {DIK_NUMPAD4, "Keypad 4"},
    {DIK_NUMPAD5, "Keypad 5"},
    {DIK_NUMPAD6, "Keypad 6"},
    {DIK_ADD, "Keypad Plus"},
    {DIK_NUMPAD1, "Keypad 1"},
    {DIK_NUMPAD2, "Keypad 2"},
    {DIK_NUMPAD3, "Keypad 3"},
    {DIK_NUMPAD0, "Keypad 0"},
    {DIK_DECIMAL, "Keypad Period"},
    {DIK_NUMPADENTER, "Keypad Enter"},
    {DIK_RCONTROL, "Right Control"},
    {DIK_DIVIDE, "Keypad Divide"},
    {DIK_HOME, "Home"},
    {DIK_UP, "Up"},
    {DIK_PRIOR, "Page Up"},
    {DIK_LEFT, "Left"},
    {DIK_RIGHT, "Right"},
    {DIK_END, "End"},
    {DIK_DOWN, "Down"},
    {DIK_NEXT, "Page Down"},
    {DIK_INSERT, "Insert"},
    {DIK_DELETE, "Delete"},
};

}  // namespace

// Compares byte by byte after tolower; the unsigned char cast keeps bytes above 127 from reaching
// tolower as negative values. "left shift" matches "Left Shift", and names of different lengths
// never match.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Linear search of the table; a code not listed gives null, which bind uses to refuse it.
const char* keyName(uint8_t code) {
    for (const NamedKey& key : kNames) {
        if (key.code == code) {
            return key.name;
        }
    }
    return nullptr;
}

// Returns the first entry whose name matches, so "keypad 4" gives the code of "Keypad 4"; an
// unknown name gives nullopt.
std::optional<uint8_t> keyNamed(std::string_view name) {
    for (const NamedKey& key : kNames) {
        if (sameLetters(name, key.name)) {
            return key.code;
        }
    }
    return std::nullopt;
}

KeyBindings::KeyBindings() {
    for (std::size_t i = 0; i < keyFor_.size(); ++i) {
        keyFor_[i] = static_cast<uint8_t>(i);
    }
}

// The action is first turned into its design key, then looked up through the bindings.
uint8_t KeyBindings::keyOf(int32_t side, int32_t action) const {
    return keyFor(Vehicle::firstKey(side, static_cast<Vehicle::Action>(action)));
}

bool KeyBindings::bind(int32_t side, int32_t action, uint8_t key) {
    if (side < 0 || side > 1 || action < 0 || action >= actionCount || keyName(key) == nullptr) {
        return false;
    }
    const uint8_t design = Vehicle::firstKey(side, static_cast<Vehicle::Action>(action));
    // The map is a permutation, so only one entry holds `key` and stopping at the first is enough.
    // From the identity, giving the code of Z the key J sets entry J to Z and entry Z to J. If
    // `key` is already the action's own, the entry found is `design` itself and nothing changes.
    for (uint8_t& other : keyFor_) {
        if (other == key) {
            other = keyFor_[design];
            break;
        }
    }
    keyFor_[design] = key;
    return true;
}

void KeyBindings::translate(const uint8_t keyboard[256], uint8_t game[256]) const {
    for (std::size_t code = 0; code < keyFor_.size(); ++code) {
        // Each design code reads the state of its bound key: after the swap above, the game's Z
        // reads the J key and its J reads the Z key.
        game[code] = keyboard[keyFor_[code]];
    }
}
