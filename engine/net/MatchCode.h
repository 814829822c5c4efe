// Match codes: what a host reads out to the other player. Six letters from an alphabet of 23
// with no look-alikes (no I, L or O, and no digits at all, so nothing reads as 0 or 1),
// written with a dash in the middle ("KXT-MRW"). A code is taken for a code only in exactly
// that form (any case); anything with a dot or a colon, or of another shape, is a host name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t kCodeLetters = 6;
// 23^6: the number of different codes.
constexpr uint64_t kCodeSpace = 148035889;

// The six letters, upper case, without the dash.
using MatchCode = std::array<char, kCodeLetters>;

// The code for a number below kCodeSpace (the server draws the number at random).
MatchCode codeFromNumber(uint64_t number);
// "ABC-DEF".
std::string formatCode(const MatchCode& code);
// "abc-def", "ABC-DEF", " abc-def ": the code; anything else: nothing.
std::optional<MatchCode> parseCode(std::string_view text);
// Six bytes off the wire: the code when each is a letter of the alphabet (upper case).
std::optional<MatchCode> codeFromWire(const uint8_t* bytes);

}  // namespace net
