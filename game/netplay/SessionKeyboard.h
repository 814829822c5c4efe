// The keyboard the game reads while a network session is attached: the machine's own, each
// read handed to the session, which says what the game sees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "platform/Platform.h"

namespace netplay {

class SessionKeyboard final : public platform::Keyboard {
public:
    // `local` is what the machine's keyboard said (`ok` false: the read failed); the answer
    // fills `state` with what the game sees, false when it has nothing to give.
    using Answer = std::function<bool(const uint8_t local[256], bool ok, uint8_t state[256])>;

    SessionKeyboard(std::unique_ptr<platform::Keyboard> inner, Answer answer)
        : inner_(std::move(inner)), answer_(std::move(answer)) {}
    bool read(uint8_t state[256]) override {
        uint8_t local[256] = {};
        const bool ok = inner_->read(local);
        return answer_(local, ok, state);
    }
    // The machine's keyboard, handed back.
    std::unique_ptr<platform::Keyboard> release() { return std::move(inner_); }
    // Keeps the window's events flowing while the game waits.
    void pump() {
        uint8_t ignored[256];
        inner_->read(ignored);
    }
    // The same, telling whether the key (a DIK code) is held.
    bool held(uint8_t code) {
        uint8_t state[256] = {};
        return inner_->read(state) && (state[code] & 0x80) != 0;
    }

private:
    std::unique_ptr<platform::Keyboard> inner_;
    Answer answer_;
};

// Puts a SessionKeyboard answering with `answer` over `machine`'s keyboard; the machine owns
// it, and the pointer is for giving the keyboard back.
inline SessionKeyboard* takeKeyboard(platform::Platform& machine, SessionKeyboard::Answer answer) {
    auto keys = std::make_unique<SessionKeyboard>(std::move(machine.keyboard), std::move(answer));
    SessionKeyboard* taken = keys.get();
    machine.keyboard = std::move(keys);
    return taken;
}

// Gives `machine` its own keyboard back from `keys` (null: there is nothing to give) and
// clears `keys`. False when another keyboard was put over it since: it stays as it is.
inline bool giveKeyboardBack(platform::Platform& machine, SessionKeyboard*& keys) {
    if (keys == nullptr) {
        return true;
    }
    if (machine.keyboard.get() != keys) {
        return false;
    }
    machine.keyboard = keys->release();
    keys = nullptr;
    return true;
}

}  // namespace netplay
