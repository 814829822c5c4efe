/*
 * Turns numbers into six-letter match codes and reads codes back from typed text or from received
 * bytes, accepting only letters of kCodeAlphabet. codeFromNumber writes the number as base-23
 * digits, last letter first. parseCode trims spaces, needs the dash at index 3 and folds case.
 * codeFromWire takes the bytes as they are.
 */
#include "engine/net/MatchCode.h"

namespace net {

namespace {

bool inAlphabet(char c) {
    return kCodeAlphabet.find(c) != std::string_view::npos;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

MatchCode codeFromNumber(uint64_t number) {
    MatchCode code{};
    // With the remainder, 24 gives "AAAABB": 24 % 23 = 1 puts 'B' last, 24 / 23 = 1 puts 'B'
    // fifth, and the zeros left give 'A'.
    number %= kCodeSpace;
    for (std::size_t i = kCodeLetters; i-- > 0;) {
        code[i] = kCodeAlphabet[number % kCodeAlphabet.size()];
        number /= kCodeAlphabet.size();
    }
    return code;
}

std::string formatCode(const MatchCode& code) {
    std::string text(code.begin(), code.begin() + 3);
    text += '-';
    text.append(code.begin() + 3, code.end());
    return text;
}

std::optional<MatchCode> parseCode(std::string_view text) {
    // Only spaces are trimmed; a tab or newline makes the size check fail.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (text.size() != kCodeLetters + 1 || text[3] != '-') {
        return std::nullopt;
    }
    MatchCode code{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 3) {
            continue;
        }
        // The dash position is skipped, so `at` runs from 0 to 5.
        const char c = upper(text[i]);
        if (!inAlphabet(c)) {
            return std::nullopt;
        }
        code[at++] = c;
    }
    return code;
}

std::optional<MatchCode> codeFromWire(const uint8_t* bytes) {
    MatchCode code{};
    for (std::size_t i = 0; i < kCodeLetters; ++i) {
        // No case folding here: a lower-case byte fails.
        const char c = static_cast<char>(bytes[i]);
        if (!inAlphabet(c)) {
            return std::nullopt;
        }
        code[i] = c;
    }
    return code;
}

}  // namespace net
