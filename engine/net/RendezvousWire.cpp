/*
 * Turns rendezvous messages into fixed-length, little-endian datagrams and back again. encode()
 * picks the branch for the message's variant alternative and builds it with a Writer, which starts
 * with the four-byte header and appends fields in a fixed order. decode() first checks the magic,
 * protocol, type range, exact length from kSizes and zero padding. Only then does a Reader walk
 * the fields in the same order as the Writer, so the Reader needs no bounds checks of its own.
 * Field values that can be out of range (code letters, flags, refusal reasons) are refused with a
 * reason rather than passed on.
 */
#include "engine/net/RendezvousWire.h"

#include <optional>
#include <type_traits>

namespace net::wire {

namespace {

// Writes the header on construction, then appends each integer least significant byte first.
class Writer {
public:
    explicit Writer(Type type) : bytes_{kMagic0, kMagic1, kProtocol, static_cast<uint8_t>(type)} {}
    void u8(uint8_t value) { bytes_.push_back(value); }
    void u16(uint16_t value) {
        for (int i = 0; i < 2; ++i) {
            // For example, u16(0x1234) pushes 0x34 and then 0x12.
            bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    void u32(uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    void u64(uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    // Six bytes: the address's four, then the port's two, the same order Reader::endpoint reads
    // them.
    void endpoint(const Endpoint& e) {
        u32(e.ip);
        u16(e.port);
    }
    // Appends the code's bytes as they stand. kSizes leaves six bytes for the code in Registered,
    // Join and Watch (28 = 8 + 8 + 6 + 6).
    void code(const MatchCode& c) { bytes_.insert(bytes_.end(), c.begin(), c.end()); }
    // Moves the buffer out, so each Writer yields one datagram.
    std::vector<uint8_t> take() { return std::move(bytes_); }
    // Gives direct access to the buffer, so the Hello branch can resize it to kHelloSize.
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Reads fields from a datagram whose length has been checked against its type already.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // Unchecked index: every read relies on decode() having matched the datagram's length to
    // kSizes first.
    uint8_t u8() { return bytes_[at_++]; }
    uint16_t u16() { return static_cast<uint16_t>(bits(2)); }
    uint32_t u32() { return static_cast<uint32_t>(bits(4)); }
    uint64_t u64() { return bits(8); }
    Endpoint endpoint() {
        Endpoint e;
        e.ip = u32();
        e.port = u16();
        return e;
    }
    // Returns a pointer to the next n bytes and steps past them; the caller reads them itself.
    const uint8_t* skip(std::size_t n) {
        const uint8_t* at = bytes_.data() + at_;
        at_ += n;
        return at;
    }

private:
    // Rebuilds a little-endian integer: the bytes 0x34, 0x12 read with n = 2 give 0x1234.
    uint64_t bits(int n) {
        uint64_t value = 0;
        for (int i = 0; i < n; ++i) {
            value |= static_cast<uint64_t>(bytes_[at_++]) << (8 * i);
        }
        return value;
    }
    std::span<const uint8_t> bytes_;
    // Starts after the header, so the first read is the first field.
    std::size_t at_ = kHeaderSize;
};

// Every message has one length; the table is what decode() checks before reading a field.
constexpr std::size_t kSizes[] = {
    0,                 // (no type 0)
    kHelloSize,        // Hello
    kHeaderSize + 16,  // Cookie
    kHeaderSize + 22,  // Register
    kHeaderSize + 28,  // Registered
    kHeaderSize + 28,  // Join
    kHeaderSize + 12,  // Wait
    kHeaderSize + 8,   // Waiting
    kHeaderSize + 37,  // Paired
    kHeaderSize + 12,  // RelayRequest
    kHeaderSize + 10,  // RelayReady
    kHeaderSize + 9,   // Refused
    kHeaderSize + 9,   // Punch
    kHeaderSize + 9,   // PunchAck
    kHeaderSize + 12,  // Leave
    kHeaderSize + 28,  // Watch
};
// The static_assert below stops the build if a type is added to the enum without a size in kSizes.
// Sizes are the sums of their fields; for example, Paired is 8 + 8 + 8 + 6 + 6 + 1 = 37.
constexpr uint8_t kLastType = static_cast<uint8_t>(Type::Watch);
static_assert(std::size(kSizes) == kLastType + 1u);

// What a game sends the server with only a token is padded to more than a Refused takes,
// so that a refusal never answers an unproven address with more than it sent.
template <typename T>
constexpr bool kPadded =
    std::is_same_v<T, Wait> || std::is_same_v<T, RelayRequest> || std::is_same_v<T, Leave>;

// Also true when from is at or past the end, that is, when there is no tail to check.
bool zeroFrom(std::span<const uint8_t> bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// The result stays monostate, so message() on the returned value is null.
Decoded refuse(std::string why) {
    Decoded decoded;
    decoded.error = std::move(why);
    return decoded;
}

// Only 0 and 1 are accepted, so a byte of 2 is refused rather than read as true.
std::optional<bool> flag(uint8_t byte) {
    if (byte > 1) {
        return std::nullopt;
    }
    return byte == 1;
}

}  // namespace

// Checks only the two magic bytes; decode() adds the header-length and protocol checks.
bool isRendezvous(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == kMagic0 && bytes[1] == kMagic1;
}

std::vector<uint8_t> encode(const Message& message) {
    return std::visit(
        [](const auto& m) -> std::vector<uint8_t> {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Hello>) {
                Writer w(Type::Hello);
                w.u64(m.nonce);
                // The header and nonce take 12 bytes; the remaining 52 up to kHelloSize are zeros,
                // which decode() insists on.
                w.bytes().resize(kHelloSize, 0);
                return w.take();
            } else if constexpr (std::is_same_v<T, Cookie>) {
                Writer w(Type::Cookie);
                w.u64(m.nonce);
                w.u64(m.cookie);
                return w.take();
            } else if constexpr (std::is_same_v<T, Register>) {
                Writer w(Type::Register);
                // Register puts the cookie before the nonce, while Cookie puts the nonce first;
                // decode() reads each in its own order.
                w.u64(m.cookie);
                w.u64(m.nonce);
                w.endpoint(m.local);
                return w.take();
            } else if constexpr (std::is_same_v<T, Registered>) {
                Writer w(Type::Registered);
                w.u64(m.nonce);
                w.u64(m.token);
                w.code(m.code);
                w.endpoint(m.seen);
                return w.take();
            } else if constexpr (std::is_same_v<T, Join> || std::is_same_v<T, Watch>) {
                // Join and Watch share one layout and differ only in the type byte.
                Writer w(std::is_same_v<T, Join> ? Type::Join : Type::Watch);
                w.u64(m.cookie);
                w.u64(m.nonce);
                w.code(m.code);
                w.endpoint(m.local);
                return w.take();
            } else if constexpr (std::is_same_v<T, Paired>) {
                Writer w(Type::Paired);
                w.u64(m.nonce);
                w.u64(m.token);
                w.u64(m.matchId);
                w.endpoint(m.peerPublic);
                w.endpoint(m.peerLocal);
                w.u8(m.watcher ? 1 : 0);
                return w.take();
            } else if constexpr (std::is_same_v<T, RelayReady>) {
                Writer w(Type::RelayReady);
                w.u64(m.matchId);
                // 8 + 2 bytes, matching kSizes' header + 10.
                w.u16(m.port);
                return w.take();
            } else if constexpr (std::is_same_v<T, Refused>) {
                Writer w(Type::Refused);
                w.u64(m.nonce);
                // The reason goes out as its enum value; decode() refuses 0 and anything above
                // kLastRefusal.
                w.u8(static_cast<uint8_t>(m.reason));
                return w.take();
            } else if constexpr (std::is_same_v<T, Punch> || std::is_same_v<T, PunchAck>) {
                Writer w(std::is_same_v<T, Punch> ? Type::Punch : Type::PunchAck);
                w.u64(m.matchId);
                w.u8(m.fromHost ? 1 : 0);
                return w.take();
            } else {
                // The messages of one 64-bit field.
                constexpr Type type = std::is_same_v<T, Wait>           ? Type::Wait
                                      : std::is_same_v<T, Waiting>      ? Type::Waiting
                                      : std::is_same_v<T, RelayRequest> ? Type::RelayRequest
                                                                        : Type::Leave;
                Writer w(type);
                w.u64(m.token);
                if constexpr (kPadded<T>) {
                    w.u32(0);
                }
                return w.take();
            }
        },
        message);
}

Decoded decode(std::span<const uint8_t> bytes) {
    // The magic is checked before the protocol, so an ENet packet is reported as not ours rather
    // than as a protocol mismatch.
    if (bytes.size() < kHeaderSize || !isRendezvous(bytes)) {
        return refuse("not a rendezvous datagram");
    }
    if (bytes[2] != kProtocol) {
        return refuse("rendezvous protocol " + std::to_string(bytes[2]) + ", this program speaks " +
                      std::to_string(kProtocol));
    }
    const uint8_t type = bytes[3];
    if (type == 0 || type > kLastType) {
        return refuse("unknown rendezvous message type " + std::to_string(type));
    }
    // Exact length, not a minimum: after this check every fixed-offset read below stays within the
    // datagram.
    if (bytes.size() != kSizes[type]) {
        return refuse("rendezvous message type " + std::to_string(type) + " of " +
                      std::to_string(bytes.size()) + " bytes instead of " +
                      std::to_string(kSizes[type]));
    }
    // Padding starts after the header and the first 64-bit field (byte 12). The padded types are
    // Hello and the kPadded ones.
    const bool padded = type == static_cast<uint8_t>(Type::Hello) ||
                        type == static_cast<uint8_t>(Type::Wait) ||
                        type == static_cast<uint8_t>(Type::RelayRequest) ||
                        type == static_cast<uint8_t>(Type::Leave);
    if (padded && !zeroFrom(bytes, kHeaderSize + 8)) {
        return refuse("rendezvous message type " + std::to_string(type) +
                      " whose padding is not zero");
    }
    Reader r(bytes);
    Decoded decoded;
    // No default case is needed: the range check above leaves only the enumerated types from Hello
    // to Watch.
    switch (static_cast<Type>(type)) {
        case Type::Hello: {
            Hello m{r.u64()};
            decoded.result = Message{m};
            break;
        }
        case Type::Cookie: {
            Cookie m;
            m.nonce = r.u64();
            m.cookie = r.u64();
            decoded.result = Message{m};
            break;
        }
        case Type::Register: {
            Register m;
            m.cookie = r.u64();
            m.nonce = r.u64();
            m.local = r.endpoint();
            decoded.result = Message{m};
            break;
        }
        case Type::Registered:
        case Type::Join:
        case Type::Watch: {
            const uint64_t first = r.u64();
            const uint64_t second = r.u64();
            // The code's bytes are handed to codeFromWire; if it gives nothing, the whole message
            // is refused.
            const std::optional<MatchCode> code = codeFromWire(r.skip(kCodeLetters));
            if (!code) {
                return refuse("a match code with a letter outside the alphabet");
            }
            const Endpoint endpoint = r.endpoint();
            // Positional aggregate initialisation: the first two fields are cookie and nonce for
            // Join and Watch, and nonce and token for Registered.
            if (static_cast<Type>(type) == Type::Join) {
                decoded.result = Message{Join{first, second, *code, endpoint}};
            } else if (static_cast<Type>(type) == Type::Watch) {
                decoded.result = Message{Watch{first, second, *code, endpoint}};
            } else {
                decoded.result = Message{Registered{first, second, *code, endpoint}};
            }
            break;
        }
        case Type::Paired: {
            Paired m;
            m.nonce = r.u64();
            m.token = r.u64();
            m.matchId = r.u64();
            m.peerPublic = r.endpoint();
            m.peerLocal = r.endpoint();
            // The watcher byte goes through flag(), so it must be exactly 0 or 1.
            const std::optional<bool> watcher = flag(r.u8());
            if (!watcher) {
                return refuse("a pairing whose watcher flag is neither 0 nor 1");
            }
            m.watcher = *watcher;
            decoded.result = Message{m};
            break;
        }
        case Type::Refused: {
            Refused m;
            m.nonce = r.u64();
            const uint8_t reason = r.u8();
            // Keeps the cast below inside the enum's values, 1 to kLastRefusal.
            if (reason == 0 || reason > kLastRefusal) {
                return refuse("unknown refusal " + std::to_string(reason));
            }
            m.reason = static_cast<Refusal>(reason);
            decoded.result = Message{m};
            break;
        }
        case Type::Punch:
        case Type::PunchAck: {
            const uint64_t id = r.u64();
            const std::optional<bool> fromHost = flag(r.u8());
            if (!fromHost) {
                return refuse("a punch whose side is neither 0 nor 1");
            }
            if (static_cast<Type>(type) == Type::Punch) {
                decoded.result = Message{Punch{id, *fromHost}};
            } else {
                decoded.result = Message{PunchAck{id, *fromHost}};
            }
            break;
        }
        case Type::Wait:
            decoded.result = Message{Wait{r.u64()}};
            break;
        case Type::Waiting:
            decoded.result = Message{Waiting{r.u64()}};
            break;
        case Type::RelayRequest:
            decoded.result = Message{RelayRequest{r.u64()}};
            break;
        case Type::RelayReady: {
            RelayReady m;
            m.matchId = r.u64();
            m.port = r.u16();
            decoded.result = Message{m};
            break;
        }
        case Type::Leave:
            decoded.result = Message{Leave{r.u64()}};
            break;
    }
    return decoded;
}

// A value outside the enumerated reasons falls through the switch to the general text at the end.
std::string describe(Refusal reason) {
    switch (reason) {
        case Refusal::UnknownCode:
            return "no match is waiting under that code";
        case Refusal::ServerFull:
            return "the match server is full, try again later";
        case Refusal::RelayFull:
            return "the match server cannot relay any more matches now";
        case Refusal::UnknownToken:
            return "the match server no longer knows this match";
        case Refusal::BadCookie:
            return "the match server asked again who we are";
        case Refusal::TooManyTries:
            return "too many wrong codes, wait a minute and try again";
        case Refusal::RelayEnded:
            return "the match server stopped relaying this match";
        case Refusal::WatchersFull:
            return "this match has as many watchers as it takes";
    }
    return "the match server refused";
}

}  // namespace net::wire
