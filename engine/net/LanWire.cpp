/*
 * Encodes and decodes the two discovery messages as byte strings, multi-byte fields least
 * significant byte first. Each message starts with a four-byte magic and a version byte, and
 * opens() checks both before any field is read. A probe then holds only its nonce; an answer holds
 * its nonce, game port, busy flag, a length-prefixed settings run and a length-prefixed name. The
 * encoder cuts the name and settings to the lengths the decoder takes and makes the name
 * printable.
 */
#include "engine/net/LanWire.h"

#include <unistd.h>

#include <algorithm>
#include <array>

namespace net::lan {

namespace {

constexpr std::array<uint8_t, 4> kProbeMagic = {'C', 'V', 'L', 'P'};
constexpr std::array<uint8_t, 4> kAnswerMagic = {'C', 'V', 'L', 'A'};
constexpr uint8_t kVersion = 1;
// Magic 4 bytes, version 1 and nonce 4.
constexpr std::size_t kProbeSize = 9;
// Magic, version, nonce, port, flags, the settings' length; then the settings, the name's
// length and the name.
constexpr std::size_t kAnswerHead = 13;

// Least significant byte first: 0x12345678 goes out as 78 56 34 12, and get32 reads it back in the
// same order.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

uint32_t get32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Space through tilde; an answer's name must consist of these.
bool printable(uint8_t c) {
    return c >= 0x20 && c <= 0x7E;
}

// Magic and version; the reason when they are not this kind's.
bool opens(std::span<const uint8_t> bytes, const std::array<uint8_t, 4>& magic, std::size_t least,
           std::string& error) {
    // The length is checked first so that the magic and version reads stay in range; both callers
    // pass at least 9.
    if (bytes.size() < least) {
        error = "too short";
        return false;
    }
    if (!std::equal(magic.begin(), magic.end(), bytes.begin())) {
        error = "not a discovery message of this kind";
        return false;
    }
    if (bytes[4] != kVersion) {
        error = "an unknown version";
        return false;
    }
    return true;
}

}  // namespace

std::vector<uint8_t> encode(const Probe& probe) {
    std::vector<uint8_t> out(kProbeMagic.begin(), kProbeMagic.end());
    out.push_back(kVersion);
    put32(out, probe.nonce);
    return out;
}

std::vector<uint8_t> encode(const Answer& answer) {
    // substr counts bytes, so a multi-byte character turns into several '?' after the replacement.
    std::string name = answer.name.substr(0, kMaxName);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !printable(static_cast<uint8_t>(c)); }, '?');
    // An empty name becomes "?" because the decoder refuses a name of length 0.
    if (name.empty()) {
        name = "?";
    }
    // Cutting to kMaxSettings keeps the count within the decoder's limit; the longest answer is
    // then 13 + 8 + 1 + 32 = 54 bytes.
    const std::size_t settings = std::min(answer.settings.size(), kMaxSettings);
    std::vector<uint8_t> out(kAnswerMagic.begin(), kAnswerMagic.end());
    out.push_back(kVersion);
    put32(out, answer.nonce);
    // Low byte of the port first, then the high byte.
    out.push_back(static_cast<uint8_t>(answer.gamePort));
    out.push_back(static_cast<uint8_t>(answer.gamePort >> 8));
    out.push_back(answer.busy ? 1 : 0);
    out.push_back(static_cast<uint8_t>(settings));
    out.insert(out.end(), answer.settings.begin(),
               answer.settings.begin() + static_cast<std::ptrdiff_t>(settings));
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

std::optional<Probe> decodeProbe(std::span<const uint8_t> bytes, std::string& error) {
    if (!opens(bytes, kProbeMagic, kProbeSize, error)) {
        return std::nullopt;
    }
    // A probe is exactly 9 bytes; opens only checked for at least 9.
    if (bytes.size() != kProbeSize) {
        error = "bytes after the end";
        return std::nullopt;
    }
    return Probe{get32(&bytes[5])};
}

std::optional<Answer> decodeAnswer(std::span<const uint8_t> bytes, std::string& error) {
    if (!opens(bytes, kAnswerMagic, kAnswerHead, error)) {
        return std::nullopt;
    }
    Answer answer;
    answer.nonce = get32(&bytes[5]);
    // A port of 0 is refused, so every decoded answer names a nonzero port.
    answer.gamePort = static_cast<uint16_t>(bytes[9] | bytes[10] << 8);
    if (answer.gamePort == 0) {
        error = "no game port";
        return std::nullopt;
    }
    if (bytes[11] > 1) {
        error = "an unknown flag";
        return std::nullopt;
    }
    answer.busy = bytes[11] == 1;
    const std::size_t settings = bytes[12];
    if (settings > kMaxSettings) {
        error = "settings too long";
        return std::nullopt;
    }
    // The settings and the name's length byte must both fit before that byte is read: with 3
    // settings, the name's length sits at byte 16 and the name starts at byte 17.
    if (bytes.size() < kAnswerHead + settings + 1) {
        error = "too short";
        return std::nullopt;
    }
    const auto settingsAt = bytes.begin() + static_cast<std::ptrdiff_t>(kAnswerHead);
    answer.settings.assign(settingsAt, settingsAt + static_cast<std::ptrdiff_t>(settings));
    const std::size_t nameAt = kAnswerHead + settings + 1;
    const std::size_t name = bytes[nameAt - 1];
    if (name == 0 || name > kMaxName) {
        error = "a name of the wrong length";
        return std::nullopt;
    }
    // For example, 3 settings and a 5-byte name make exactly 22 bytes; 21 is too short and 23 has
    // bytes after the end.
    if (bytes.size() != nameAt + name) {
        error = bytes.size() < nameAt + name ? "too short" : "bytes after the end";
        return std::nullopt;
    }
    const std::span<const uint8_t> nameBytes = bytes.subspan(nameAt, name);
    if (!std::all_of(nameBytes.begin(), nameBytes.end(), printable)) {
        error = "a name that is not printable";
        return std::nullopt;
    }
    answer.name.assign(nameBytes.begin(), nameBytes.end());
    return answer;
}

std::string machineName() {
    std::array<char, 256> name{};
    // The array is zeroed and gethostname is given one byte less, so the last byte stays a
    // terminator even when the name is cut. Its characters are made printable later, by encode.
    if (gethostname(name.data(), name.size() - 1) != 0) {
        return "?";
    }
    return std::string(name.data()).substr(0, kMaxName);
}

}  // namespace net::lan
