// The datagrams of the rendezvous: between a game and the match server, and between the two
// games while they open the way to each other. They travel on the game's own ENet socket,
// told apart from ENet's packets by their first two bytes: ENet's header begins with the
// receiving peer's number (12 bits, with flags above), and no host of ours has the 3783 peers
// that 0x0EC7 would name. After the magic and a protocol byte come a type byte and fixed
// little-endian fields. decode() refuses, with a reason, anything of another length, type,
// protocol, or with a field out of range; nothing it reads decides how much memory is taken.
//
// The server answers an address that has not shown it can receive (a Hello) with no more
// bytes than it was sent: a Hello is padded to kHelloSize, more than a Cookie takes. Only a
// request carrying a valid cookie creates a room or gets a longer answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/net/Endpoint.h"
#include "engine/net/MatchCode.h"

namespace net::wire {

constexpr uint8_t kMagic0 = 0x0E;
constexpr uint8_t kMagic1 = 0xC7;
constexpr uint8_t kProtocol = 2;
constexpr std::size_t kHeaderSize = 4;  // magic, protocol, type
constexpr std::size_t kHelloSize = 64;
constexpr std::size_t kMaxDatagram = 64;
// Where a match server listens unless told otherwise (the manual page is made from this line).
constexpr uint16_t kDefaultServerPort = 28462;

enum class Type : uint8_t {
    Hello = 1,         // game -> server: asks for a cookie
    Cookie = 2,        // server -> game
    Register = 3,      // host -> server: open a room
    Registered = 4,    // server -> host: its code
    Join = 5,          // joiner -> server: the code read out
    Wait = 6,          // host -> server, every second: still here, anything new?
    Waiting = 7,       // server -> host: nobody yet
    Paired = 8,        // server -> both: the other side's addresses
    RelayRequest = 9,  // either -> server: no direct way, carry our datagrams
    RelayReady = 10,   // server -> both
    Refused = 11,      // server -> game
    Punch = 12,        // game -> game
    PunchAck = 13,     // game -> game: the answer to a Punch
    Leave = 14,        // either -> server: the room or match is no longer wanted
    Watch = 15,        // watcher -> server: the code read out, to watch and not to play
};

enum class Refusal : uint8_t {
    UnknownCode = 1,   // no room waits under that code
    ServerFull = 2,    // no more rooms can be opened now
    RelayFull = 3,     // no more matches can be relayed now
    UnknownToken = 4,  // the room or match is gone (expired, or the server restarted)
    BadCookie = 5,     // the cookie is stale: ask again
    TooManyTries = 6,  // too many wrong codes lately
    RelayEnded = 7,    // the relay reached its limit or went idle
    WatchersFull = 8,  // the match has as many watchers as it takes
};
constexpr uint8_t kLastRefusal = 8;

struct Hello {
    uint64_t nonce = 0;
    bool operator==(const Hello&) const = default;
};
struct Cookie {
    uint64_t nonce = 0;
    uint64_t cookie = 0;
    bool operator==(const Cookie&) const = default;
};
struct Register {
    uint64_t cookie = 0;
    uint64_t nonce = 0;
    Endpoint local;  // where the host's socket is on its own network
    bool operator==(const Register&) const = default;
};
struct Registered {
    uint64_t nonce = 0;
    uint64_t token = 0;  // the host's proof of the room from now on
    MatchCode code{};
    Endpoint seen;  // the host's public address as the server saw it
    bool operator==(const Registered&) const = default;
};
struct Join {
    uint64_t cookie = 0;
    uint64_t nonce = 0;
    MatchCode code{};
    Endpoint local;
    bool operator==(const Join&) const = default;
};
// A watcher's Join: the server pairs it with the host beside the player, never in its place.
struct Watch {
    uint64_t cookie = 0;
    uint64_t nonce = 0;
    MatchCode code{};
    Endpoint local;
    bool operator==(const Watch&) const = default;
};
struct Wait {
    uint64_t token = 0;
    bool operator==(const Wait&) const = default;
};
struct Waiting {
    uint64_t token = 0;
    bool operator==(const Waiting&) const = default;
};
struct Paired {
    uint64_t nonce = 0;    // the joiner's or watcher's nonce (0 to the host)
    uint64_t token = 0;    // this side's proof of the pairing for RelayRequest and Leave
    uint64_t matchId = 0;  // what both sides' punches carry
    Endpoint peerPublic;
    Endpoint peerLocal;
    bool watcher = false;  // the pairing is a watcher's, not the player's
    bool operator==(const Paired&) const = default;
};
struct RelayRequest {
    uint64_t token = 0;
    bool operator==(const RelayRequest&) const = default;
};
struct RelayReady {
    uint64_t matchId = 0;
    // The server's port the host sends this pairing's datagrams to, so that the server knows
    // which watcher they are for (0: the port it talks to the server on). Watchers and the
    // player always use that one.
    uint16_t port = 0;
    bool operator==(const RelayReady&) const = default;
};
struct Refused {
    uint64_t nonce = 0;  // the request's nonce or token
    Refusal reason = Refusal::UnknownCode;
    bool operator==(const Refused&) const = default;
};
struct Punch {
    uint64_t matchId = 0;
    bool fromHost = false;
    bool operator==(const Punch&) const = default;
};
struct PunchAck {
    uint64_t matchId = 0;
    bool fromHost = false;
    bool operator==(const PunchAck&) const = default;
};
struct Leave {
    uint64_t token = 0;
    bool operator==(const Leave&) const = default;
};

using Message = std::variant<Hello, Cookie, Register, Registered, Join, Wait, Waiting, Paired,
                             RelayRequest, RelayReady, Refused, Punch, PunchAck, Leave, Watch>;

struct Decoded {
    std::variant<std::monostate, Message> result;
    std::string error;  // why it was refused, when it was
    const Message* message() const { return std::get_if<Message>(&result); }
};

// True when the datagram starts with the rendezvous magic (it is ours to read, not ENet's).
bool isRendezvous(std::span<const uint8_t> bytes);
// The datagram's wire form (a Hello padded to kHelloSize).
std::vector<uint8_t> encode(const Message& message);
Decoded decode(std::span<const uint8_t> bytes);
// The text a player reads for a refusal.
std::string describe(Refusal reason);

}  // namespace net::wire
