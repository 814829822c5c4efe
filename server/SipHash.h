// SipHash-2-4: a keyed hash, so that nobody without the key can make a value that checks.
// The server's cookies are made with it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace server {

using SipKey = std::array<uint64_t, 2>;

uint64_t sipHash(const SipKey& key, std::span<const uint8_t> bytes);

}  // namespace server
