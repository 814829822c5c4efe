// The messages two programs exchange during a network match, and their wire form: one type
// byte, then fixed little-endian fields. Every message is small; a packet longer than
// kMaxMessageSize, with an unknown type, a field out of range or bytes left over is refused
// by decode() with a reason, and nothing it reads decides how much memory is taken.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace net {

// Raised whenever the layout or the meaning of a message changes; both sides must agree on it.
// 5: a key sample's bit 7 is the pause, so every bit of a sample byte is a key; an older
// program, which refused that bit, is kept off by the number. Also new in 5: the seat's
// secret, and asking for the seat again after the connection went. 6: asking for the seat
// again may ask for the match from its start, for a program started again.
constexpr uint16_t kProtocolVersion = 6;
constexpr std::size_t kMaxMessageSize = 256;
constexpr std::size_t kMaxVersionLength = 32;
constexpr std::size_t kMaxSettingsSize = 32;
constexpr std::size_t kMaxRefusalText = 160;
constexpr std::size_t kMaxInputsPerMessage = 64;
constexpr std::size_t kMaxPollsPerRun = 100;
constexpr std::size_t kMaxHashesPerRun = 30;

enum class MessageType : uint8_t {
    Hello = 1,
    Refusal = 2,
    Inputs = 3,
    StateHash = 4,
    Goodbye = 5,
    Ping = 6,
    Pong = 7,
    Lobby = 8,
    Presence = 9,
    PollRun = 10,
    HashRun = 11,
    WatchAck = 12,
    Seat = 13,
    Rejoin = 14,
};

// Sent by each side when a match starts: the host's carries the seed and the settings, the
// joiner's answers with its own version and pack (and no settings).
struct Hello {
    uint16_t protocol = kProtocolVersion;
    bool fromHost = false;
    std::string version;            // the program's version text, at most kMaxVersionLength
    uint64_t packHash = 0;          // the data pack's hash
    uint32_t seed = 0;              // the match's random seed (host only)
    std::vector<uint8_t> settings;  // the menu's settings, opaque here (host only)
    bool operator==(const Hello&) const = default;
};

enum class RefusalReason : uint8_t {
    Protocol = 1,     // a different wire protocol
    Version = 2,      // a different program version
    Pack = 3,         // a different data pack
    SessionFull = 4,  // a match is already being played with someone else
    Malformed = 5,    // a message that could not be read
    OutOfStep = 6,    // the state hashes differ
    NotYourSeat = 7,  // a program without the seat's secret asked for the paused match's seat
};
constexpr uint8_t kLastRefusalReason = 7;

struct Refusal {
    RefusalReason reason = RefusalReason::Protocol;
    std::string text;  // for the other player's screen, at most kMaxRefusalText
    bool operator==(const Refusal&) const = default;
};

// A run of one side's input samples, for polls firstPoll, firstPoll + 1, ... of one match.
// The same run may come again (the latest samples also travel unordered, see Transport.h);
// `match` tells a late copy from an earlier match apart.
struct Inputs {
    uint32_t firstPoll = 0;
    std::vector<uint8_t> samples;  // 1..kMaxInputsPerMessage action bytes
    uint32_t match = 0;            // the match's seed
    bool operator==(const Inputs&) const = default;
};

struct StateHash {
    uint32_t frame = 0;
    uint64_t hash = 0;
    bool operator==(const StateHash&) const = default;
};

enum class GoodbyeReason : uint8_t {
    Quit = 1,       // the program is ending
    MatchOver = 2,  // the match reached its end screen
    Error = 3,      // this side gave up on the session
};
constexpr uint8_t kLastGoodbyeReason = 3;

struct Goodbye {
    GoodbyeReason reason = GoodbyeReason::Quit;
    bool operator==(const Goodbye&) const = default;
};

// A round-trip probe: the answer carries the sender's own stamp back.
struct Ping {
    uint32_t stamp = 0;
    bool operator==(const Ping&) const = default;
};
struct Pong {
    uint32_t stamp = 0;
    bool operator==(const Pong&) const = default;
};

// The host's menu settings while the other player waits for a match, sent again whenever
// they change.
struct Lobby {
    std::vector<uint8_t> settings;  // opaque here, at most kMaxSettingsSize
    bool operator==(const Lobby&) const = default;
};

// The joiner's word between matches, sent when it connects and again when it reaches its
// waiting screen: the host checks protocol, version and pack as soon as the two meet, and
// greets only a joiner that is ready to answer at once.
struct Presence {
    uint16_t protocol = kProtocolVersion;
    std::string version;  // at most kMaxVersionLength
    uint64_t packHash = 0;
    bool waiting = false;  // past its intro, waiting for the host's "start!"
    bool operator==(const Presence&) const = default;
};

// What a host sends a watcher of its match, after the match's Hello (seed and settings):
// the merged polls as the two sides' samples, in runs, from the first poll on...
struct PollRun {
    uint32_t firstPoll = 0;
    std::vector<uint8_t> left;   // 1..kMaxPollsPerRun samples (every bit is a key)
    std::vector<uint8_t> right;  // as many as `left`
    bool operator==(const PollRun&) const = default;
};

// ...and the host's state after each frame, for frames firstFrame, firstFrame + 1, ...
struct HashRun {
    uint32_t firstFrame = 0;
    std::vector<uint64_t> hashes;  // 1..kMaxHashesPerRun
    bool operator==(const HashRun&) const = default;
};

// The watcher's receipt: how many of the host's messages it has taken in since it
// connected. The host sends a watcher only so far ahead of it.
struct WatchAck {
    uint32_t received = 0;
    bool operator==(const WatchAck&) const = default;
};

// The proof that a program may take the joining side's seat again after the connection
// dropped: random bytes the host hands out at each match's start.
constexpr std::size_t kSeatSecretSize = 16;
using SeatSecret = std::array<uint8_t, kSeatSecretSize>;

// The host to its joiner, just before the greeting of a match: the secret of that match's
// seat. Only the joiner ever hears it (never a watcher).
struct Seat {
    SeatSecret secret{};
    bool operator==(const Seat&) const = default;
};

// The first word of a program that connects to take its seat in a paused match again: which
// match (its seed) and the seat's secret. `fromStart`: the program was started again and has
// nothing of the match; the host sends it the match so far (its Hello, then PollRun and
// HashRun as to a watcher) before the Seat that gives the seat back.
struct Rejoin {
    uint32_t match = 0;
    SeatSecret secret{};
    bool fromStart = false;
    bool operator==(const Rejoin&) const = default;
};

using Message = std::variant<Hello, Refusal, Inputs, StateHash, Goodbye, Ping, Pong, Lobby,
                             Presence, PollRun, HashRun, WatchAck, Seat, Rejoin>;

std::vector<uint8_t> encode(const Message& message);

struct Decoded {
    std::optional<Message> message;
    std::string error;  // why the bytes were refused, when message is empty
};

// Reads one packet. Never throws on bad bytes and never allocates more than the packet's own
// bounded size.
Decoded decode(std::span<const uint8_t> bytes);

}  // namespace net
