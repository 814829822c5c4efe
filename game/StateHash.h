// A 64-bit digest of everything the game's behaviour depends on: the menu, the match
// (controller, players, units, projectiles, splashes, explosions), the messenger and end
// screen, the generator's state and the frame count. Two runs that agree on it frame by frame
// are the same run. Each class has its own feed function; a new field is one line there.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

class TForm1;

class StateHash {
public:
    void add(uint64_t word) {
        // One multiply-xorshift round per word: cheap, and every bit of the word reaches the
        // whole state.
        state_ = (state_ ^ word) * 0x9e3779b97f4a7c15ULL;
        state_ ^= state_ >> 29;
    }
    void add(int32_t v) { add(static_cast<uint64_t>(static_cast<uint32_t>(v))); }
    void add(uint32_t v) { add(static_cast<uint64_t>(v)); }
    void add(uint8_t v) { add(static_cast<uint64_t>(v)); }
    void add(bool v) { add(static_cast<uint64_t>(v ? 1 : 0)); }
    void add(double v) { add(std::bit_cast<uint64_t>(v)); }
    void add(const std::string& text);

    uint64_t value() const;

private:
    uint64_t state_ = 0x243f6a8885a308d3ULL;
};

// The digest of the main form's game state as it stands (between two frames).
uint64_t gameStateHash(const TForm1& form);
// The digest of what two programs playing one match over the network share: the match's
// settings and everything from "start!" on (frames counted from there), but not what each
// side's menu showed before it.
uint64_t matchStateHash(const TForm1& form);
