/*
 * Encodes each message to a packet and decodes packets back, checking every field. encode writes a
 * type byte from typeOf, then the fields through the write overload for that type. decode reads
 * the type byte, hands the rest to the matching reader, and turns the Reader's first error, an
 * unknown type or leftover bytes into Decoded::error. Integers are little-endian, and variable
 * fields carry a one-byte count. A limit cuts data silently when writing but fails the whole
 * packet when reading.
 */
#include "engine/net/Messages.h"

#include <algorithm>
#include <type_traits>

namespace net {

namespace {

class Writer {
public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    // Least significant byte first: 0x1234 goes out as 0x34 then 0x12, which is the order Reader
    // puts back together.
    void u16(uint16_t v) {
        for (int i = 0; i < 2; ++i) {
            u8(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            u8(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            u8(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    // A length byte and the bytes, cut to `limit`.
    void shortBytes(std::span<const uint8_t> data, std::size_t limit) {
        // The count is stored in a single byte, so the limits passed here are expected to be at
        // most 255.
        const std::size_t n = std::min(data.size(), limit);
        u8(static_cast<uint8_t>(n));
        bytes_.insert(bytes_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    }
    void shortText(const std::string& text, std::size_t limit) {
        shortBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, limit);
    }
    // Moves the buffer out; encode calls it once, after the last field.
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Reads fields off the packet; the first read past its end, or a bad field, sets error and
// every later read returns zeros.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint8_t u8() {
        // Once a read has failed, every later call returns 0 without moving, so the readers can go
        // on reading fields without checking after each one.
        if (!error.empty() || at_ >= bytes_.size()) {
            fail("the message is cut short");
            return 0;
        }
        return bytes_[at_++];
    }
    uint16_t u16() {
        uint16_t v = 0;
        for (int i = 0; i < 2; ++i) {
            // Byte i fills bits 8i to 8i + 7, so 0x34, 0x12 reads as 0x1234.
            v = static_cast<uint16_t>(v | (uint16_t{u8()} << (8 * i)));
        }
        return v;
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= uint32_t{u8()} << (8 * i);
        }
        return v;
    }
    uint64_t u64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v |= uint64_t{u8()} << (8 * i);
        }
        return v;
    }
    std::vector<uint8_t> shortBytes(std::size_t limit, const char* what) {
        // After an earlier failure this is 0, and the check below keeps that first error.
        const std::size_t n = u8();
        if (n > limit) {
            fail(std::string(what) + " is too long");
            return {};
        }
        // Written as a subtraction, since at_ never exceeds the size, so that at_ + n is never
        // formed and cannot wrap.
        if (!error.empty() || bytes_.size() - at_ < n) {
            fail("the message is cut short");
            return {};
        }
        std::vector<uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                                 bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
        at_ += n;
        return out;
    }
    // Text that goes on screen: printable ASCII only.
    std::string shortText(std::size_t limit, const char* what) {
        const std::vector<uint8_t> raw = shortBytes(limit, what);
        // The check comes after the bytes are taken: a text within its limit still fails for one
        // control byte, such as 0x0A, or for 0x7F.
        for (uint8_t c : raw) {
            if (c < 0x20 || c > 0x7E) {
                fail(std::string(what) + " holds a character that cannot be shown");
                return {};
            }
        }
        return {raw.begin(), raw.end()};
    }
    void fail(const std::string& why) {
        // Only the first reason is kept, so the error names the first field that went wrong.
        if (error.empty()) {
            error = why;
        }
    }
    bool atEnd() const { return at_ == bytes_.size(); }

    std::string error;

private:
    std::span<const uint8_t> bytes_;
    std::size_t at_ = 0;
};

void write(Writer& w, const Hello& m) {
    w.u16(m.protocol);
    w.u8(m.fromHost ? 1 : 0);
    w.shortText(m.version, kMaxVersionLength);
    w.u64(m.packHash);
    w.u32(m.seed);
    w.shortBytes(m.settings, kMaxSettingsSize);
}
void write(Writer& w, const Refusal& m) {
    w.u8(static_cast<uint8_t>(m.reason));
    w.shortText(m.text, kMaxRefusalText);
}
void write(Writer& w, const Inputs& m) {
    w.u32(m.firstPoll);
    w.shortBytes(m.samples, kMaxInputsPerMessage);
    w.u32(m.match);
}
void write(Writer& w, const StateHash& m) {
    w.u32(m.frame);
    w.u64(m.hash);
}
void write(Writer& w, const Goodbye& m) {
    w.u8(static_cast<uint8_t>(m.reason));
}
void write(Writer& w, const Ping& m) {
    w.u32(m.stamp);
}
void write(Writer& w, const Pong& m) {
    w.u32(m.stamp);
}
void write(Writer& w, const Lobby& m) {
    w.shortBytes(m.settings, kMaxSettingsSize);
}

void write(Writer& w, const Presence& m) {
    w.u16(m.protocol);
    w.shortText(m.version, kMaxVersionLength);
    w.u64(m.packHash);
    w.u8(m.waiting ? 1 : 0);
}

void write(Writer& w, const PollRun& m) {
    // Both lists are cut to the shorter one and to kMaxPollsPerRun, then written as left, right
    // pairs per poll.
    const std::size_t n = std::min({m.left.size(), m.right.size(), kMaxPollsPerRun});
    w.u32(m.firstPoll);
    w.u8(static_cast<uint8_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        w.u8(m.left[i]);
        w.u8(m.right[i]);
    }
}
void write(Writer& w, const HashRun& m) {
    const std::size_t n = std::min(m.hashes.size(), kMaxHashesPerRun);
    w.u32(m.firstFrame);
    w.u8(static_cast<uint8_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        w.u64(m.hashes[i]);
    }
}
void write(Writer& w, const WatchAck& m) {
    w.u32(m.received);
}
void write(Writer& w, const Seat& m) {
    for (uint8_t b : m.secret) {
        w.u8(b);
    }
}
void write(Writer& w, const Rejoin& m) {
    w.u32(m.match);
    for (uint8_t b : m.secret) {
        w.u8(b);
    }
    // fromStart becomes bit 0 of a flags byte; decode rejects any other bit.
    w.u8(m.fromStart ? 1 : 0);
}

// A run's length byte: 1..limit.
std::size_t runLength(Reader& r, std::size_t limit, const char* what) {
    const std::size_t n = r.u8();
    // The error test stops a zero from an earlier failed read being reported as a bad count.
    // Returning 0 makes the caller's loops read nothing.
    if (r.error.empty() && (n == 0 || n > limit)) {
        r.fail(std::string(what) + " holds " + std::to_string(n) + " entries (1 to " +
               std::to_string(limit) + ")");
        return 0;
    }
    return n;
}

PollRun readPollRun(Reader& r) {
    PollRun m;
    m.firstPoll = r.u32();
    const std::size_t n = runLength(r, kMaxPollsPerRun, "the run of polls");
    // In 64 bits, firstPoll + n must not exceed 2^32, so every poll in the run fits in 32 bits:
    // firstPoll 0xFFFFFFFF with n = 1 passes, with n = 2 fails.
    if (r.error.empty() && uint64_t{m.firstPoll} + n > uint64_t{UINT32_MAX} + 1) {
        r.fail("the run of polls runs past the last poll");
        return m;
    }
    // Both values of a pair are pushed together, so left and right always have the same length.
    for (std::size_t i = 0; i < n && r.error.empty(); ++i) {
        const uint8_t left = r.u8();
        const uint8_t right = r.u8();
        m.left.push_back(left);
        m.right.push_back(right);
    }
    return m;
}
HashRun readHashRun(Reader& r) {
    HashRun m;
    m.firstFrame = r.u32();
    const std::size_t n = runLength(r, kMaxHashesPerRun, "the run of states");
    if (r.error.empty() && uint64_t{m.firstFrame} + n > uint64_t{UINT32_MAX} + 1) {
        r.fail("the run of states runs past the last frame");
        return m;
    }
    for (std::size_t i = 0; i < n && r.error.empty(); ++i) {
        m.hashes.push_back(r.u64());
    }
    return m;
}

Hello readHello(Reader& r) {
    Hello m;
    m.protocol = r.u16();
    const uint8_t flags = r.u8();
    // Only bit 0 is defined; a flags byte of 0x02 fails the packet. The fields go on being read,
    // but decode drops them.
    if ((flags & ~1u) != 0) {
        r.fail("the greeting has unknown flags");
    }
    m.fromHost = (flags & 1u) != 0;
    m.version = r.shortText(kMaxVersionLength, "the version");
    m.packHash = r.u64();
    m.seed = r.u32();
    m.settings = r.shortBytes(kMaxSettingsSize, "the settings block");
    return m;
}
Refusal readRefusal(Reader& r) {
    Refusal m;
    const uint8_t reason = r.u8();
    // Zero and anything past kLastRefusalReason fail. The cast still happens, but decode returns
    // only the error.
    if (reason == 0 || reason > kLastRefusalReason) {
        r.fail("the refusal has an unknown reason");
    }
    m.reason = static_cast<RefusalReason>(reason);
    m.text = r.shortText(kMaxRefusalText, "the refusal's text");
    return m;
}
Inputs readInputs(Reader& r) {
    Inputs m;
    m.firstPoll = r.u32();
    m.samples = r.shortBytes(kMaxInputsPerMessage, "the run of inputs");
    // A run with no samples covers no poll, so it counts as impossible.
    if (r.error.empty() && m.samples.empty()) {
        r.fail("the run of inputs is empty");
    }
    if (r.error.empty() && uint64_t{m.firstPoll} + m.samples.size() > uint64_t{UINT32_MAX} + 1) {
        r.fail("the run of inputs runs past the last poll");
    }
    // The match is read after the checks; if one failed, it reads as 0 and is dropped with the
    // rest.
    m.match = r.u32();
    return m;
}
StateHash readStateHash(Reader& r) {
    StateHash m;
    m.frame = r.u32();
    m.hash = r.u64();
    return m;
}
Goodbye readGoodbye(Reader& r) {
    Goodbye m;
    const uint8_t reason = r.u8();
    if (reason == 0 || reason > kLastGoodbyeReason) {
        r.fail("the goodbye has an unknown reason");
    }
    m.reason = static_cast<GoodbyeReason>(reason);
    return m;
}

Presence readPresence(Reader& r) {
    Presence m;
    m.protocol = r.u16();
    m.version = r.shortText(kMaxVersionLength, "the version");
    m.packHash = r.u64();
    const uint8_t flags = r.u8();
    if ((flags & ~1u) != 0) {
        r.fail("the presence has unknown flags");
    }
    m.waiting = (flags & 1u) != 0;
    return m;
}

// The secret has a fixed size, so no count byte comes before it.
SeatSecret readSecret(Reader& r) {
    SeatSecret secret{};
    for (uint8_t& b : secret) {
        b = r.u8();
    }
    return secret;
}

// The type byte for each Message alternative, chosen at compile time. The static_assert in the
// last branch stops any type not listed here from compiling, so a new message needs a branch here
// and a case in decode's switch.
template <typename T>
constexpr MessageType typeOf() {
    if constexpr (std::is_same_v<T, Hello>) {
        return MessageType::Hello;
    } else if constexpr (std::is_same_v<T, Refusal>) {
        return MessageType::Refusal;
    } else if constexpr (std::is_same_v<T, Inputs>) {
        return MessageType::Inputs;
    } else if constexpr (std::is_same_v<T, StateHash>) {
        return MessageType::StateHash;
    } else if constexpr (std::is_same_v<T, Goodbye>) {
        return MessageType::Goodbye;
    } else if constexpr (std::is_same_v<T, Ping>) {
        return MessageType::Ping;
    } else if constexpr (std::is_same_v<T, Pong>) {
        return MessageType::Pong;
    } else if constexpr (std::is_same_v<T, Lobby>) {
        return MessageType::Lobby;
    } else if constexpr (std::is_same_v<T, Presence>) {
        return MessageType::Presence;
    } else if constexpr (std::is_same_v<T, PollRun>) {
        return MessageType::PollRun;
    } else if constexpr (std::is_same_v<T, HashRun>) {
        return MessageType::HashRun;
    } else if constexpr (std::is_same_v<T, WatchAck>) {
        return MessageType::WatchAck;
    } else if constexpr (std::is_same_v<T, Seat>) {
        return MessageType::Seat;
    } else {
        static_assert(std::is_same_v<T, Rejoin>);
        return MessageType::Rejoin;
    }
}

}  // namespace

std::vector<uint8_t> encode(const Message& message) {
    Writer w;
    std::visit(
        [&w](const auto& m) {
            w.u8(static_cast<uint8_t>(typeOf<std::decay_t<decltype(m)>>()));
            write(w, m);
        },
        message);
    return w.take();
}

Decoded decode(std::span<const uint8_t> bytes) {
    Decoded out;
    // Refused before any reading, so bytes[0] in the default case below always exists.
    if (bytes.empty()) {
        out.error = "an empty message";
        return out;
    }
    // The size cap is checked before any field is parsed.
    if (bytes.size() > kMaxMessageSize) {
        out.error = "a message of " + std::to_string(bytes.size()) + " bytes (at most " +
                    std::to_string(kMaxMessageSize) + ")";
        return out;
    }
    Reader r(bytes);
    Message m;
    // Any byte value without a case here lands in default, which reports the raw byte.
    switch (static_cast<MessageType>(r.u8())) {
        case MessageType::Hello:
            m = readHello(r);
            break;
        case MessageType::Refusal:
            m = readRefusal(r);
            break;
        case MessageType::Inputs:
            m = readInputs(r);
            break;
        case MessageType::StateHash:
            m = readStateHash(r);
            break;
        case MessageType::Goodbye:
            m = readGoodbye(r);
            break;
        case MessageType::Ping:
            // A packet cut short fails inside r.u32(), and the check after the switch reports it.
            m = Ping{r.u32()};
            break;
        case MessageType::Pong:
            m = Pong{r.u32()};
            break;
        case MessageType::Lobby:
            m = Lobby{r.shortBytes(kMaxSettingsSize, "the settings block")};
            break;
        case MessageType::Presence:
            m = readPresence(r);
            break;
        case MessageType::PollRun:
            m = readPollRun(r);
            break;
        case MessageType::HashRun:
            m = readHashRun(r);
            break;
        case MessageType::WatchAck:
            m = WatchAck{r.u32()};
            break;
        case MessageType::Seat:
            m = Seat{readSecret(r)};
            break;
        case MessageType::Rejoin: {
            Rejoin rejoin;
            rejoin.match = r.u32();
            rejoin.secret = readSecret(r);
            const uint8_t flags = r.u8();
            if ((flags & ~1u) != 0) {
                r.fail("the rejoin has unknown flags");
            }
            rejoin.fromStart = (flags & 1u) != 0;
            m = rejoin;
            break;
        }
        default:
            out.error = "a message of unknown type " + std::to_string(bytes[0]);
            return out;
    }
    // Bytes left over after the last field fail the packet, so each packet is read in exactly one
    // way.
    if (r.error.empty() && !r.atEnd()) {
        r.fail("the message has bytes left over");
    }
    // On any error only error is filled, so a caller must check it before using message.
    if (!r.error.empty()) {
        out.error = r.error;
        return out;
    }
    out.message = std::move(m);
    return out;
}

}  // namespace net
