#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/replay/Journal.h"
#include "game/MatchSettings.h"
#include "game/Replays.h"
#include "platform/KeyCodes.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/HeadlessMachine.h"
#include "tests/support/Paths.h"

namespace {

struct Tap {
    int64_t atMs;
    uint8_t code;
};

// A whole headless machine as --verify builds it, its keyboard playing `taps` (each key held
// for 100 virtual ms).
// Stands for a game that never ends: the run is cut after this much virtual time.
struct RanTooLong {};

class BoundedKeyboard final : public platform::Keyboard {
public:
    BoundedKeyboard(std::unique_ptr<platform::Keyboard> inner, const platform::HeadlessClock& clock)
        : inner_(std::move(inner)), clock_(clock) {}
    bool read(uint8_t state[256]) override {
        if (clock_.elapsedMs() > kLimitMs) {
            throw RanTooLong{};
        }
        return inner_->read(state);
    }
    static constexpr int64_t kLimitMs = 60LL * 1000;

private:
    std::unique_ptr<platform::Keyboard> inner_;
    const platform::HeadlessClock& clock_;
};

struct Machine {
    explicit Machine(const std::vector<Tap>& taps = {}) : parts(platform::makeHeadlessMachine()) {
        parts.clock->recordSleeps = false;
        for (const Tap& tap : taps) {
            parts.keyboard->scheduleKey(tap.atMs, tap.code, true);
            parts.keyboard->scheduleKey(tap.atMs + 100, tap.code, false);
        }
        parts.platform.keyboard =
            std::make_unique<BoundedKeyboard>(std::move(parts.platform.keyboard), *parts.clock);
    }
    platform::HeadlessPlatform parts;
};

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The game reads its pack from the working directory, as installed.
        previousDir_ = std::filesystem::current_path();
        std::filesystem::current_path(testpaths::binaryDir());
        std::string error;
        ASSERT_TRUE(journal::digestFile(replays::kPackPath, packDigest_, error)) << error;
        path_ = std::filesystem::temp_directory_path() /
                ("corvana-replay-test-" + std::to_string(getpid()));
    }
    void TearDown() override {
        std::filesystem::remove(path_);
        std::filesystem::current_path(previousDir_);
    }

    std::vector<uint8_t> record(const std::vector<Tap>& taps, uint32_t seed,
                                const MatchSettings& menuStart = MatchSettings{}) {
        Machine machine(taps);
        EXPECT_EQ(replays::record(machine.parts.platform, path_.string(), seed, packDigest_, "test",
                                  menuStart),
                  0);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(replays::loadJournal(path_.string(), bytes, error)) << error;
        return bytes;
    }

    replays::Outcome verify(const std::vector<uint8_t>& bytes) {
        Machine machine;
        return replays::play(machine.parts.platform, bytes, packDigest_);
    }

    std::filesystem::path previousDir_;
    std::filesystem::path path_;
    uint64_t packDigest_ = 0;
};

// Through the intro with Escape (the menu comes at about 7 s), the exit question answered no
// and then yes, both closing pictures passed with a key.
const std::vector<Tap> kExitNoThenYes = {
    {1000, DIK_ESCAPE}, {3000, DIK_ESCAPE}, {5000, DIK_ESCAPE},  {7000, DIK_ESCAPE},
    {9000, DIK_ESCAPE}, {10000, DIK_N},     {11000, DIK_ESCAPE}, {12000, DIK_Y},
    {13000, DIK_SPACE}, {14000, DIK_SPACE},
};

TEST_F(ReplayTest, RecordedRunVerifies) {
    const auto bytes = record(kExitNoThenYes, 1234);
    const auto outcome = verify(bytes);
    EXPECT_EQ(outcome.code, 0) << outcome.line;
    EXPECT_NE(outcome.line.find("all hashes match"), std::string::npos) << outcome.line;
}

// A run whose menu started from the player's own choices carries them in its header and
// plays back from them, not from the design's menu.
TEST_F(ReplayTest, ARunStartedFromSettingsCarriesThemInItsHeader) {
    MatchSettings start;
    start.rightComputer = true;
    start.rightLevel = ComputerLevel::Hard;
    start.warDays = 12;
    std::vector<uint8_t> bytes = record(kExitNoThenYes, 77, start);
    journal::Reader reader;
    std::string error;
    ASSERT_TRUE(reader.open(bytes, error)) << error;
    EXPECT_EQ(reader.header().format, journal::kRunWithSettingsFormatVersion);
    EXPECT_EQ(MatchSettings::decode(reader.header().matchSettings), start);
    EXPECT_EQ(verify(bytes).code, 0) << verify(bytes).line;

    // Other war days in the header: the menu the digests saw is not the one played back.
    const size_t days = 8 + 2 + 1 + bytes[10] + 8 + 4 + 1 + 2;
    ASSERT_EQ(bytes[days], 12);
    bytes[days] = 5;
    EXPECT_EQ(verify(bytes).code, 1);
    bytes[days] = 0;  // not settings at all
    EXPECT_EQ(verify(bytes).code, 2);

    // The design's start needs no settings, and keeps the old format.
    bytes = record(kExitNoThenYes, 77);
    ASSERT_TRUE(reader.open(bytes, error)) << error;
    EXPECT_EQ(reader.header().format, journal::kFormatVersion);
}

// Where the records start: after the magic, format, version text, digest and seed.
size_t headerSize(const std::vector<uint8_t>& bytes) {
    return 8 + 2 + 1 + bytes[10] + 8 + 4;
}

// Offsets of the first record with `tag` after `from`, walking the records.
size_t findRecord(const std::vector<uint8_t>& bytes, uint8_t tag, size_t from) {
    size_t pos = headerSize(bytes);
    while (pos < bytes.size()) {
        const uint8_t t = bytes[pos];
        if (t == tag && pos >= from) {
            return pos;
        }
        switch (t) {
            case 'K':
                pos += 3 + 2 * (bytes[pos + 1] | bytes[pos + 2] << 8);
                break;
            case 'S':
            case 'F':
                pos += 5;
                break;
            case 'H':
                pos += 9;
                break;
            default:
                return bytes.size();
        }
    }
    return bytes.size();
}

TEST_F(ReplayTest, AChangedByteIsFoundWhereItIs) {
    const auto bytes = record(kExitNoThenYes, 99);
    ASSERT_EQ(verify(bytes).code, 0);
    {
        // A frame's digest: the run diverges at exactly that frame.
        auto changed = bytes;
        const size_t at = findRecord(changed, 'H', bytes.size() / 2);
        ASSERT_LT(at, bytes.size());
        size_t frame = 0;
        for (size_t p = findRecord(changed, 'H', 0); p < at; p = findRecord(changed, 'H', p + 1)) {
            ++frame;
        }
        changed[at + 3] ^= 0x10;
        const auto outcome = verify(changed);
        EXPECT_EQ(outcome.code, 1) << outcome.line;
        EXPECT_EQ(outcome.line.rfind(
                      "replay diverges at frame " + std::to_string(frame + 1) + " (poll ", 0),
                  0U)
            << outcome.line;
    }
    {
        // A key in a poll: the game goes elsewhere and a later digest disagrees.
        auto changed = bytes;
        const size_t at = findRecord(changed, 'K', headerSize(bytes) + 200);
        ASSERT_LT(at, bytes.size());
        changed[at + 4] ^= 0x80;  // the first changed key's value
        const auto outcome = verify(changed);
        EXPECT_EQ(outcome.code, 1) << outcome.line;
        EXPECT_NE(outcome.line.find("replay diverges at frame "), std::string::npos)
            << outcome.line;
    }
    struct HeaderCase {
        size_t offset;
        const char* says;
    };
    for (const HeaderCase& c :
         {HeaderCase{0, "not a Corvana! replay"}, HeaderCase{8, "format version"},
          HeaderCase{size_t{11} + bytes[10], "different data pack"}}) {
        auto changed = bytes;
        changed[c.offset] ^= 0x01;
        const auto outcome = verify(changed);
        EXPECT_EQ(outcome.code, 2) << c.offset;
        EXPECT_NE(outcome.line.find(c.says), std::string::npos) << outcome.line;
    }
    {
        // A different seed: the first frame's digest already differs.
        auto changed = bytes;
        changed[headerSize(bytes) - 1] ^= 0x01;
        EXPECT_EQ(verify(changed).code, 1);
    }
}

TEST_F(ReplayTest, ACutJournalVerifiesUpToItsEnd) {
    const auto bytes = record(kExitNoThenYes, 5);
    // The reader over every cut: never past its bytes, and always "ended early" once the
    // header is whole.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        journal::Reader reader;
        std::string error;
        const std::span<const uint8_t> part(bytes.data(), cut);
        if (!reader.open(part, error)) {
            EXPECT_LT(cut, headerSize(bytes)) << error;
            continue;
        }
        journal::Reader::Item item = reader.next();
        for (int guard = 0; guard < 1000000 && (item == journal::Reader::Item::Poll ||
                                                item == journal::Reader::Item::Frame);
             ++guard) {
            item = reader.next();
        }
        EXPECT_EQ(item, journal::Reader::Item::EndedEarly) << cut;
    }
    // The whole game over a few cuts: everything up to the cut matches, then exit 2.
    for (size_t cut : {headerSize(bytes), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
        const std::vector<uint8_t> part(bytes.begin(),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        const auto outcome = verify(part);
        EXPECT_EQ(outcome.code, 2) << cut;
        EXPECT_NE(outcome.line.find("replay ended early after"), std::string::npos) << outcome.line;
    }
}

TEST(JournalTest, DamageIsNamedNotTrusted) {
    journal::Header header;
    header.programVersion = "1.0.0";
    header.packDigest = 42;
    header.seed = 7;
    struct Case {
        std::vector<uint8_t> records;
        const char* says;
    };
    const Case cases[] = {
        {{'Z'}, "unknown record"},
        {{'K', 0, 0}, "0 changed keys"},
        {{'K', 1, 1}, "257 changed keys"},
        {{'K', 2, 0, 5, 0x80, 5, 0x80}, "out of order"},
        {{'S', 0, 0, 0, 0}, "a run of 0 polls"},
        {{'F', 1, 0, 16, 0}, "a run of 1048577 polls"},
        {{'S', 1, 0, 0, 0, 'E', 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}, "end mark counts"},
        {{'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'H'}, "after the end mark"},
    };
    for (const Case& c : cases) {
        journal::Encoder encoder(header);
        auto bytes = encoder.bytes();
        bytes.insert(bytes.end(), c.records.begin(), c.records.end());
        journal::Reader reader;
        std::string error;
        ASSERT_TRUE(reader.open(bytes, error)) << error;
        auto item = reader.next();
        for (int guard = 0;
             guard < 10 && item != journal::Reader::Item::Damaged &&
             item != journal::Reader::Item::End && item != journal::Reader::Item::EndedEarly;
             ++guard) {
            item = reader.next();
        }
        EXPECT_EQ(item, journal::Reader::Item::Damaged) << c.says;
        EXPECT_NE(reader.error().find(c.says), std::string::npos) << reader.error();
    }
    // A program version that is not text, or too long for the header.
    journal::Encoder encoder(header);
    auto bytes = encoder.bytes();
    bytes[11] = 0x07;
    journal::Reader reader;
    std::string error;
    EXPECT_FALSE(reader.open(bytes, error));
    EXPECT_NE(error.find("not text"), std::string::npos) << error;
    bytes[10] = 200;
    EXPECT_FALSE(reader.open(bytes, error));
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

TEST(JournalTest, AMatchJournalCarriesItsSettingsAndRefusesBadOnes) {
    journal::Header header;
    header.format = journal::kMatchFormatVersion;
    header.programVersion = "1.0.0";
    header.seed = 99;
    header.matchSettings = {0, 0, 5, 0, 4};
    journal::Encoder encoder(header);
    encoder.frame(7);
    encoder.end();
    const std::vector<uint8_t> good = encoder.bytes();
    journal::Reader reader;
    std::string error;
    ASSERT_TRUE(reader.open(good, error)) << error;
    EXPECT_EQ(reader.header().format, journal::kMatchFormatVersion);
    EXPECT_EQ(reader.header().seed, 99U);
    EXPECT_EQ(reader.header().matchSettings, header.matchSettings);
    EXPECT_EQ(reader.next(), journal::Reader::Item::Frame);
    EXPECT_EQ(reader.next(), journal::Reader::Item::End);

    // The settings' length sits after the seed: 8 magic, 2 format, 1 + 5 version, 8 + 4.
    constexpr std::size_t kLengthAt = 28;
    ASSERT_EQ(good[kLengthAt], 5);
    struct Case {
        std::size_t keep;  // bytes kept (all when 0)
        uint8_t length;
        const char* says;
    };
    const Case cases[] = {
        {0, 0, "match settings of 0 bytes"},
        {0, journal::kMaxMatchSettings + 1, "match settings of 33 bytes"},
        {kLengthAt, 5, "cut short"},
        {kLengthAt + 3, 5, "cut short"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        bytes[kLengthAt] = c.length;
        if (c.keep != 0) {
            bytes.resize(c.keep);
        }
        EXPECT_FALSE(reader.open(bytes, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    std::vector<uint8_t> future = good;
    future[8] = journal::kRunWithSettingsFormatVersion + 1;
    EXPECT_FALSE(reader.open(future, error));
    EXPECT_NE(error.find("format version 4"), std::string::npos) << error;
}

TEST(JournalTest, EncoderRoundTripsPollsAndFrames) {
    journal::Header header;
    header.programVersion = "x";
    journal::Encoder encoder(header);
    std::vector<journal::KeyState> states(6);
    states[1][0x01] = 0x80;
    states[2] = states[1];  // unchanged: counted, not listed
    states[4][0xff] = 0x80;
    states[4][0x00] = 0x01;
    const bool ok[] = {true, true, true, false, true, true};
    for (size_t i = 0; i < states.size(); ++i) {
        encoder.poll(ok[i], states[i].data());
        if (i == 2) {
            encoder.frame(0x1122334455667788ULL);
        }
    }
    encoder.end();
    journal::Reader reader;
    std::string error;
    ASSERT_TRUE(reader.open(encoder.bytes(), error)) << error;
    for (size_t i = 0; i < states.size(); ++i) {
        ASSERT_EQ(reader.next(), journal::Reader::Item::Poll) << i;
        EXPECT_EQ(reader.pollOk(), ok[i]) << i;
        if (ok[i]) {
            EXPECT_EQ(reader.keys(), states[i]) << i;
        }
        if (i == 2) {
            ASSERT_EQ(reader.next(), journal::Reader::Item::Frame);
            EXPECT_EQ(reader.digest(), 0x1122334455667788ULL);
        }
    }
    EXPECT_EQ(reader.next(), journal::Reader::Item::End);
    EXPECT_EQ(reader.polls(), 6U);
    EXPECT_EQ(reader.frames(), 1U);
}

}  // namespace
