// The rendezvous datagrams: each comes back as it went, a stranger's bytes are refused with a
// reason, and nothing the server may send an unproven address is longer than what asks for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/MatchCode.h"
#include "engine/net/RendezvousWire.h"

namespace {

namespace wire = net::wire;

// Six letters of the code alphabet, read by formatCode as "KXT-MRW".
const net::MatchCode kCode = {'K', 'X', 'T', 'M', 'R', 'W'};
const net::Endpoint kA{0xCB007102, 40000};
// Port 65535 checks that the top of the port range survives encoding.
const net::Endpoint kB{0x0A000102, 65535};

// One message of each kind, with fields that differ from each other and reach the extremes
// (UINT64_MAX, 65535), so a swapped or truncated field shows up as a mismatch after decoding.
std::vector<wire::Message> everyKind() {
    return {
        wire::Hello{0x0123456789ABCDEFull},
        wire::Cookie{1, UINT64_MAX},
        wire::Register{7, 8, kA},
        wire::Registered{9, 10, kCode, kB},
        wire::Join{11, 12, kCode, kB},
        wire::Wait{13},
        wire::Waiting{14},
        wire::Paired{15, 16, 17, kA, kB, true},
        wire::RelayRequest{18},
        wire::RelayReady{19, 65535},
        wire::Refused{20, wire::Refusal::TooManyTries},
        wire::Punch{21, true},
        wire::PunchAck{22, false},
        wire::Leave{23},
        wire::Watch{24, 25, kCode, kA},
    };
}

TEST(RendezvousWire, EveryKindComesBackAsItWentAndIsTakenFromEnet) {
    for (const wire::Message& message : everyKind()) {
        const std::vector<uint8_t> bytes = wire::encode(message);
        // The fourth byte is the message type, after two magic bytes and the protocol.
        SCOPED_TRACE("type " + std::to_string(bytes[3]));
        // Each kind is told apart from ENet traffic by isRendezvous and fits within kMaxDatagram.
        EXPECT_TRUE(wire::isRendezvous(bytes));
        EXPECT_LE(bytes.size(), wire::kMaxDatagram);
        const wire::Decoded decoded = wire::decode(bytes);
        ASSERT_NE(decoded.message(), nullptr) << decoded.error;
        EXPECT_EQ(*decoded.message(), message);
    }
}

TEST(RendezvousWire, FieldsAreLittleEndianAfterTheMagic) {
    // Layout of a Punch: two magic bytes, kProtocol, type 12, the 64-bit match id lowest byte
    // first, then one byte for the flag; 13 bytes in all.
    const std::vector<uint8_t> bytes = wire::encode(wire::Punch{0x0102030405060708ull, true});
    const std::vector<uint8_t> expected = {0x0E, 0xC7, wire::kProtocol, 12, 8, 7, 6, 5, 4, 3, 2,
                                           1,    1};
    EXPECT_EQ(bytes, expected);
}

TEST(RendezvousWire, NoAnswerToAnUnprovenAddressOutgrowsItsRequest) {
    const std::size_t hello = wire::encode(wire::Hello{1}).size();
    // Hello is padded to a fixed kHelloSize, which the short-hello case below shows to be 64
    // bytes, so the Cookie sent to an address not yet proven is never larger than the Hello that
    // asked for it.
    EXPECT_EQ(hello, wire::kHelloSize);
    EXPECT_LE(wire::encode(wire::Cookie{1, 2}).size(), hello);
    // A refusal may go to a request whose cookie or token turned out false.
    const std::size_t refusal = wire::encode(wire::Refused{1, wire::Refusal::BadCookie}).size();
    // Default-built requests are the smallest of their kind, so the refusal must be no larger than
    // each of them.
    for (const wire::Message& request :
         {wire::Message{wire::Register{}}, wire::Message{wire::Join{1, 2, kCode, {}}},
          wire::Message{wire::Watch{1, 2, kCode, {}}}, wire::Message{wire::Wait{}},
          wire::Message{wire::RelayRequest{}}, wire::Message{wire::Leave{}}}) {
        EXPECT_LE(refusal, wire::encode(request).size());
    }
}

TEST(RendezvousWire, RefusesWhatItCannotRead) {
    // Changes a single byte of a valid encoding, so each case breaks exactly one field.
    const auto with = [](wire::Message m, std::size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = wire::encode(m);
        bytes[at] = value;
        return bytes;
    };
    // Shortens or lengthens a valid encoding by `by` bytes; a longer one gets zero bytes appended.
    const auto cut = [](wire::Message m, std::ptrdiff_t by) {
        std::vector<uint8_t> bytes = wire::encode(m);
        bytes.resize(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(bytes.size()) + by));
        return bytes;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "not a rendezvous"},
        {"an ENet packet", {0x00, 0x01, 0x82, 0xFF, 0x00, 0x00}, "not a rendezvous"},
        {"magic alone", {0x0E, 0xC7, 1}, "not a rendezvous"},
        {"another protocol", with(wire::Wait{1}, 2, 1), "protocol 1"},
        {"type 0", with(wire::Wait{1}, 3, 0), "unknown rendezvous message type 0"},
        {"type past the last", with(wire::Wait{1}, 3, 16), "unknown rendezvous message type 16"},
        {"a byte short", cut(wire::Paired{}, -1), "of 40 bytes instead of 41"},
        {"a byte long", cut(wire::Cookie{}, 1), "of 21 bytes instead of 20"},
        {"a short hello", cut(wire::Hello{}, -1), "instead of 64"},
        {"hello padding", with(wire::Hello{}, 40, 1), "padding is not zero"},
        {"wait padding", with(wire::Wait{}, 15, 1), "padding is not zero"},
        {"a code letter I", with(wire::Join{1, 2, kCode, {}}, 20, 'I'), "outside the alphabet"},
        {"a lower-case code", with(wire::Registered{1, 2, kCode, {}}, 20, 'k'),
         "outside the alphabet"},
        {"refusal 0", with(wire::Refused{}, 12, 0), "unknown refusal 0"},
        {"refusal past the last", with(wire::Refused{}, 12, 9), "unknown refusal 9"},
        {"punch side 2", with(wire::Punch{}, 12, 2), "neither 0 nor 1"},
        {"watcher flag 2", with(wire::Paired{}, 40, 2), "neither 0 nor 1"},
        {"a watch code letter O", with(wire::Watch{1, 2, kCode, {}}, 21, 'O'),
         "outside the alphabet"},
    };
    // Every case must give no message and an error containing its reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wire::Decoded decoded = wire::decode(c.bytes);
        EXPECT_EQ(decoded.message(), nullptr);
        EXPECT_NE(decoded.error.find(c.reason), std::string::npos) << decoded.error;
    }
}

// Only three letters, a dash and three letters are read; case is ignored and surrounding spaces
// are dropped, and any letter outside the alphabet (O, 1, L, I) refuses the whole text.
TEST(MatchCode, ReadsOnlyTheDashedFormInAnyCase) {
    const struct {
        const char* text;
        const char* code;  // nullptr: not a code
    } cases[] = {
        {"KXT-MRW", "KXT-MRW"},     {"kxt-mrw", "KXT-MRW"}, {" Kxt-mRw ", "KXT-MRW"},
        {"KXTMRW", nullptr},        {"KXT-MR", nullptr},    {"KXT-MRWA", nullptr},
        {"KXT_MRW", nullptr},       {"KXO-MRW", nullptr},   {"KX1-MRW", nullptr},
        {"KXL-MRW", nullptr},       {"KXI-MRW", nullptr},   {"host.example", nullptr},
        {"KXT-MRW:28462", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<net::MatchCode> code = net::parseCode(c.text);
        if (c.code == nullptr) {
            EXPECT_FALSE(code.has_value());
        } else {
            ASSERT_TRUE(code.has_value());
            EXPECT_EQ(net::formatCode(*code), c.code);
        }
    }
}

TEST(MatchCode, EveryNumberGivesADifferentCodeOfTheAlphabet) {
    // Six letters drawn from 23 give 23^6 codes.
    EXPECT_EQ(net::kCodeSpace, 23ull * 23 * 23 * 23 * 23 * 23);
    EXPECT_EQ(net::formatCode(net::codeFromNumber(0)), "AAA-AAA");
    EXPECT_EQ(net::formatCode(net::codeFromNumber(net::kCodeSpace - 1)), "ZZZ-ZZZ");
    // codeFromNumber writes the number in base 23 with the last letter least significant: 1 gives
    // AAA-AAB, and 23 carries into the fifth letter as AAA-ABA.
    EXPECT_EQ(net::formatCode(net::codeFromNumber(1)), "AAA-AAB");
    EXPECT_EQ(net::formatCode(net::codeFromNumber(23)), "AAA-ABA");
    // None of these five characters appears in the alphabet.
    for (const char c : net::kCodeAlphabet) {
        EXPECT_EQ(std::string_view("01ILO").find(c), std::string_view::npos) << c;
    }
}

}  // namespace
