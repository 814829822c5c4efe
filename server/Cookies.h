// The server's cookies: a keyed hash of the source address and the time slot, with a secret
// drawn afresh every slot. A cookie proves that its sender receives at that address (it was
// sent there), so the server keeps nothing and answers with no more than a Hello's bytes
// until a request brings one back. It holds for the rest of its slot and the whole next one.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/net/Endpoint.h"
#include "server/SipHash.h"

namespace server {

class Cookies {
public:
    using Random = std::function<uint64_t()>;
    Cookies(uint32_t slotMs, Random random);

    uint64_t issue(const net::Endpoint& from, uint64_t nowMs);
    bool valid(const net::Endpoint& from, uint64_t cookie, uint64_t nowMs);

private:
    void rotate(uint64_t nowMs);
    static uint64_t make(const SipKey& key, const net::Endpoint& from, uint64_t slot);

    uint32_t slotMs_;
    Random random_;
    uint64_t slot_ = 0;
    SipKey current_{};
    SipKey previous_{};
};

}  // namespace server
