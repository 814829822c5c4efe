// The wire form of the session's messages: what goes out comes back the same, the layout is
// fixed little-endian, and bytes from outside are refused with a reason, never trusted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/Messages.h"

namespace {

using net::decode;
using net::encode;
using net::Message;

// Builds one or more messages of each kind used here, with fields at their edges: a version string
// of the greatest allowed length, empty strings and settings, all-ones hashes, and runs that are
// full and end exactly on the last frame or poll. For example, an inputs run starting at
// UINT32_MAX - kMaxInputsPerMessage + 1 with kMaxInputsPerMessage entries puts its last entry on
// poll UINT32_MAX, the longest run that does not pass the last poll.
std::vector<Message> everyKind() {
    return {
        net::Hello{net::kProtocolVersion,
                   true,
                   "1.4.2",
                   0x0123456789ABCDEFull,
                   0xDEADBEEF,
                   {3, 1, 4, 1, 5}},
        net::Hello{
            net::kProtocolVersion, false, std::string(net::kMaxVersionLength, 'v'), 1, 0, {}},
        net::Refusal{net::RefusalReason::Pack, "different data packs"},
        net::Refusal{net::RefusalReason::SessionFull, ""},
        net::Inputs{7, {0x01, 0x7F, 0x00}, 0xCAFEF00D},
        net::Inputs{UINT32_MAX - net::kMaxInputsPerMessage + 1,
                    std::vector<uint8_t>(net::kMaxInputsPerMessage, 0x15)},
        net::StateHash{123456, 0xFFFFFFFFFFFFFFFFull},
        net::Goodbye{net::GoodbyeReason::MatchOver},
        net::Ping{0x80000001},
        net::Pong{42},
        net::Lobby{{1, 0, 3, 0, 5}},
        net::Presence{net::kProtocolVersion, "1.4.2", 0x0123456789ABCDEFull, true},
        net::Presence{net::kProtocolVersion, "", 0, false},
        net::PollRun{0, {0x7F}, {0x00}},
        net::PollRun{UINT32_MAX - net::kMaxPollsPerRun + 1,
                     std::vector<uint8_t>(net::kMaxPollsPerRun, 0x15),
                     std::vector<uint8_t>(net::kMaxPollsPerRun, 0x2A)},
        net::HashRun{9, {0xFFFFFFFFFFFFFFFFull}},
        net::HashRun{1000, std::vector<uint64_t>(net::kMaxHashesPerRun, 0x0123456789ABCDEFull)},
        net::WatchAck{0xFFFFFFFF},
        net::Seat{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xFF}},
        net::Rejoin{0xDEADBEEF, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
        net::Rejoin{7, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, true},
    };
}

// A round trip must give back an equal message and stay within kMaxMessageSize. On failure,
// index() names the variant alternative that differed.
TEST(Messages, EveryKindComesBackAsItWent) {
    for (const Message& message : everyKind()) {
        const std::vector<uint8_t> bytes = encode(message);
        EXPECT_LE(bytes.size(), net::kMaxMessageSize);
        const net::Decoded decoded = decode(bytes);
        ASSERT_TRUE(decoded.message) << decoded.error;
        EXPECT_EQ(*decoded.message, message) << "kind " << message.index();
    }
}

TEST(Messages, LayoutIsFixedLittleEndian) {
    // One type byte (4), then the frame as four bytes lowest first, then the hash as eight bytes
    // lowest first: 13 bytes in all.
    EXPECT_EQ(encode(net::StateHash{0x01020304, 0x1122334455667788ull}),
              (std::vector<uint8_t>{4, 0x04, 0x03, 0x02, 0x01, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33,
                                    0x22, 0x11}));
    // Type 3, the four-byte frame, a count byte (2) and that many input bytes, then the trailing
    // four-byte value, again lowest byte first.
    EXPECT_EQ(encode(net::Inputs{0x0A0B0C0D, {5, 6}, 0x01020304}),
              (std::vector<uint8_t>{3, 0x0D, 0x0C, 0x0B, 0x0A, 2, 5, 6, 0x04, 0x03, 0x02, 0x01}));
    // Type 1, the protocol version as two bytes (1, 0), a flag byte set by the true field, a
    // length byte and the version text "ab", then eight bytes for 2, four bytes for 3, and a
    // length byte before the settings {9}.
    EXPECT_EQ(
        encode(net::Hello{1, true, "ab", 2, 3, {9}}),
        (std::vector<uint8_t>{1, 1, 0, 1, 2, 'a', 'b', 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 9}));
}

// Every message cut short anywhere, or with a byte too many, is refused.
TEST(Messages, CutOrPaddedMessagesAreRefused) {
    for (const Message& message : everyKind()) {
        const std::vector<uint8_t> bytes = encode(message);
        // n runs from 0, so the empty input is checked too; only the full length is left out.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            const net::Decoded cut = decode({bytes.data(), n});
            EXPECT_FALSE(cut.message) << "kind " << message.index() << " cut to " << n;
            // A refusal must always carry a reason, even for a truncation.
            EXPECT_FALSE(cut.error.empty());
        }
        std::vector<uint8_t> padded = bytes;
        // A single zero byte is enough, so the decoder must check that all bytes were consumed and
        // not just that enough were present.
        padded.push_back(0);
        const net::Decoded longer = decode(padded);
        EXPECT_FALSE(longer.message);
        EXPECT_EQ(longer.error, "the message has bytes left over");
    }
}

// Hand-made byte strings, each breaking one rule. The expected error text must match exactly. In
// the oversized case, 257 bytes give the size error, not an error about the type byte. In "inputs
// past the last poll", a run of 2 starting at poll 0xFFFFFFFF would need poll 2^32, so it is
// refused even though both input bytes are present.
TEST(Messages, HostileFieldsAreRefusedWithAReason) {
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"unknown type", {99, 0, 0}, "a message of unknown type 99"},
        {"type zero", {0}, "a message of unknown type 0"},
        {"oversized", std::vector<uint8_t>(net::kMaxMessageSize + 1, 6),
         "a message of 257 bytes (at most 256)"},
        {"version too long", {1, 1, 0, 1, 200}, "the version is too long"},
        {"version length past the end", {1, 1, 0, 1, 30, 'a'}, "the message is cut short"},
        {"unprintable version",
         {1, 1, 0, 1, 1, '\n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "the version holds a character that cannot be shown"},
        {"unknown greeting flags",
         {1, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "the greeting has unknown flags"},
        {"settings too long",
         {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 33},
         "the settings block is too long"},
        {"refusal reason zero", {2, 0, 0}, "the refusal has an unknown reason"},
        {"refusal reason unknown", {2, 8, 0}, "the refusal has an unknown reason"},
        {"empty run of inputs", {3, 0, 0, 0, 0, 0}, "the run of inputs is empty"},
        {"run of inputs too long", {3, 0, 0, 0, 0, 65}, "the run of inputs is too long"},
        {"inputs past the last poll",
         {3, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0},
         "the run of inputs runs past the last poll"},
        {"goodbye reason unknown", {5, 4}, "the goodbye has an unknown reason"},
        {"unknown rejoin flags",
         {14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
         "the rejoin has unknown flags"},
        {"empty run of polls", {10, 0, 0, 0, 0, 0}, "the run of polls holds 0 entries (1 to 100)"},
        {"run of polls too long",
         {10, 0, 0, 0, 0, 101},
         "the run of polls holds 101 entries (1 to 100)"},
        {"polls past the last poll",
         {10, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0},
         "the run of polls runs past the last poll"},
        {"empty run of states", {11, 0, 0, 0, 0, 0}, "the run of states holds 0 entries (1 to 30)"},
        {"run of states too long",
         {11, 0, 0, 0, 0, 31},
         "the run of states holds 31 entries (1 to 30)"},
        {"states past the last frame",
         {11, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "the run of states runs past the last frame"},
        {"unknown presence flags",
         {9, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
         "the presence has unknown flags"},
    };
    // Every case must yield no message. Its reason must equal the table's text, so rewording a
    // decoder error means changing this table too.
    for (const auto& c : cases) {
        const net::Decoded decoded = decode(c.bytes);
        EXPECT_FALSE(decoded.message) << c.what;
        EXPECT_EQ(decoded.error, c.error) << c.what;
    }
}

}  // namespace
