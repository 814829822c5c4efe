#include "engine/net/Greeting.h"

#include <cstdio>
#include <string>
#include <utility>

namespace net {

namespace {

std::string hex(uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

std::optional<Refusal> checkHello(const Hello& mine, const Hello& theirs) {
    // Texts name the host and the joiner, so they read the same on both screens.
    const Hello& host = mine.fromHost ? mine : theirs;
    const Hello& joiner = mine.fromHost ? theirs : mine;
    if (theirs.fromHost == mine.fromHost) {
        return Refusal{RefusalReason::Protocol,
                       mine.fromHost ? "both programs are hosts" : "both programs are joining"};
    }
    if (theirs.protocol != mine.protocol) {
        return Refusal{RefusalReason::Protocol,
                       "different network protocols: " + std::to_string(host.protocol) +
                           " on the host, " + std::to_string(joiner.protocol) +
                           " on the joining side"};
    }
    if (theirs.version != mine.version) {
        return Refusal{RefusalReason::Version, "different program versions: " + host.version +
                                                   " on the host, " + joiner.version +
                                                   " on the joining side"};
    }
    if (theirs.packHash != mine.packHash) {
        return Refusal{RefusalReason::Pack, "different data packs: " + hex(host.packHash) +
                                                " on the host, " + hex(joiner.packHash) +
                                                " on the joining side"};
    }
    return std::nullopt;
}

}  // namespace net

namespace net {

Handshake::Handshake(Transport& transport, Hello mine, Clock clock, uint32_t timeoutMs)
    : transport_(transport),
      mine_(std::move(mine)),
      clock_(std::move(clock)),
      deadlineMs_(clock_() + timeoutMs) {
    if (mine_.fromHost) {
        send(mine_);
    }
}

Handshake::Status Handshake::advance() {
    // A reply sent in the same instant as the message it answers can stay queued in ENet;
    // flushing on every call keeps it moving until the match takes the transport over.
    transport_.flush();
    while (status_ == Status::Pending) {
        std::optional<TransportEvent> event = transport_.receive();
        if (!event) {
            if (clock_() > deadlineMs_) {
                refuse("the other program did not answer", false, RefusalReason::Protocol);
            }
            break;
        }
        if (event->kind == TransportEvent::Kind::Lost) {
            refuse("the connection to the other player was lost", false, RefusalReason::Protocol);
            break;
        }
        if (event->kind != TransportEvent::Kind::Packet) {
            continue;
        }
        Decoded decoded = decode(event->bytes);
        if (!decoded.message) {
            refuse("the other program sent a message that cannot be read: " + decoded.error, true,
                   RefusalReason::Malformed);
            break;
        }
        if (const auto* refusal = std::get_if<Refusal>(&*decoded.message)) {
            // A text of our own, when there is one, says the same from this side.
            if (message_.empty()) {
                message_ =
                    refusal->text.empty() ? "the other player refused the match" : refusal->text;
            }
            status_ = Status::Refused;
            break;
        }
        if (std::holds_alternative<Lobby>(*decoded.message)) {
            continue;  // the host's menu as it was just before "start!"
        }
        const auto* hello = std::get_if<Hello>(&*decoded.message);
        if (hello == nullptr) {
            refuse("the other program sent something else than a greeting", true,
                   RefusalReason::Malformed);
            break;
        }
        theirs_ = *hello;
        if (!mine_.fromHost) {
            send(mine_);  // answered even when refusing, so the host can say what differs
        }
        if (const std::optional<Refusal> refusal = checkHello(mine_, theirs_)) {
            refuse(refusal->text, true, refusal->reason);
            break;
        }
        status_ = Status::Agreed;
    }
    return status_;
}

void Handshake::refuse(const std::string& text, bool tellThem, RefusalReason reason) {
    if (tellThem) {
        send(Refusal{reason, text});
    }
    message_ = text;
    status_ = Status::Refused;
}

void Handshake::send(const Message& message) {
    transport_.send(encode(message));
}

}  // namespace net
