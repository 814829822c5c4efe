/*
 * Each call to issue or valid first runs rotate, so the keys match the slot of the latest time
 * seen. make then hashes the sender's address and that slot under the slot's key, which lets a
 * cookie be checked again without anything being stored.
 */
#include "server/Cookies.h"

#include <array>
#include <utility>

namespace server {

Cookies::Cookies(uint32_t slotMs, Random random) : slotMs_(slotMs), random_(std::move(random)) {
    current_ = {random_(), random_()};
    previous_ = {random_(), random_()};
}

void Cookies::rotate(uint64_t nowMs) {
    const uint64_t slot = nowMs / slotMs_;
    if (slot == slot_) {
        return;
    }
    // Exactly one slot on, the old current key becomes previous, so last slot's cookies still
    // pass. After a longer gap both keys are new and no old cookie passes.
    previous_ = slot == slot_ + 1 ? current_ : SipKey{random_(), random_()};
    current_ = {random_(), random_()};
    slot_ = slot;
}

uint64_t Cookies::make(const SipKey& key, const net::Endpoint& from, uint64_t slot) {
    // 14 bytes, each field low byte first: 4 of IP address, 2 of port, 8 of slot.
    std::array<uint8_t, 14> bytes{};
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(from.ip >> (8 * i));
    }
    bytes[4] = static_cast<uint8_t>(from.port);
    bytes[5] = static_cast<uint8_t>(from.port >> 8);
    for (int i = 0; i < 8; ++i) {
        bytes[6 + i] = static_cast<uint8_t>(slot >> (8 * i));
    }
    return sipHash(key, bytes);
}

uint64_t Cookies::issue(const net::Endpoint& from, uint64_t nowMs) {
    rotate(nowMs);
    return make(current_, from, slot_);
}

bool Cookies::valid(const net::Endpoint& from, uint64_t cookie, uint64_t nowMs) {
    rotate(nowMs);
    return cookie == make(current_, from, slot_) ||
           (slot_ > 0 && cookie == make(previous_, from, slot_ - 1));
}

}  // namespace server
