// The check both programs make when a match starts: the same wire protocol, the same program
// version and the same data pack, or a refusal that says which differs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/net/Messages.h"
#include "engine/net/Transport.h"

namespace net {

// Nothing when `theirs` may play with `mine`; otherwise the refusal to send back and show.
std::optional<Refusal> checkHello(const Hello& mine, const Hello& theirs);

// The greeting at a match's start, over a connected transport. The host speaks first with
// its seed and settings; the joiner answers with its own greeting, and whichever side finds
// a difference also sends a refusal. Both sides then show the same text.
class Handshake final {
public:
    enum class Status { Pending, Agreed, Refused };
    using Clock = std::function<uint64_t()>;

    Handshake(Transport& transport, Hello mine, Clock clock, uint32_t timeoutMs = 5000);
    // Reads what arrived, one message at a time, and stops reading once agreed: what
    // follows belongs to the match.
    Status advance();
    // The other side's greeting, once agreed (the joiner's copy holds the seed and settings).
    const Hello& theirs() const { return theirs_; }
    // Why the match was refused.
    const std::string& message() const { return message_; }

private:
    void refuse(const std::string& text, bool tellThem, RefusalReason reason);
    void send(const Message& message);

    Transport& transport_;
    Hello mine_;
    Hello theirs_;
    Clock clock_;
    uint64_t deadlineMs_;
    Status status_ = Status::Pending;
    std::string message_;
};

}  // namespace net
