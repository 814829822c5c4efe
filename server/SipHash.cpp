/*
 * Computes SipHash-2-4 over a byte span. Each little-endian 8-byte word is absorbed with two
 * rounds, a last word carries the leftover bytes and the length, and four more rounds give the
 * result.
 */
#include "server/SipHash.h"

namespace server {

namespace {

// This is called only with 13, 16, 17, 21 and 32, so both shifts stay within 1 to 63.
constexpr uint64_t rotl(uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct State {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    void absorb(uint64_t m) {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
};

}  // namespace

uint64_t sipHash(const SipKey& key, std::span<const uint8_t> bytes) {
    State s{key[0] ^ 0x736f6d6570736575ULL, key[1] ^ 0x646f72616e646f6dULL,
            key[0] ^ 0x6c7967656e657261ULL, key[1] ^ 0x7465646279746573ULL};
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        uint64_t m = 0;
        for (int j = 0; j < 8; ++j) {
            m |= static_cast<uint64_t>(bytes[i + j]) << (8 * j);
        }
        s.absorb(m);
    }
    // The length's low byte goes in the top byte. For example, 11 bytes absorb one whole word,
    // then a word holding 11 << 56 and bytes 8 to 10; empty input absorbs only a zero word.
    uint64_t last = static_cast<uint64_t>(bytes.size() & 0xFF) << 56;
    for (std::size_t j = 0; whole + j < bytes.size(); ++j) {
        last |= static_cast<uint64_t>(bytes[whole + j]) << (8 * j);
    }
    s.absorb(last);
    s.v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i) {
        s.round();
    }
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace server
