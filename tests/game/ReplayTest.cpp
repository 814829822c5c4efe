#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/replay/Journal.h"
#include "engine/replay/JournalKeyboard.h"
#include "game/BoundKeyboard.h"
#include "game/MMenu.h"
#include "game/MatchSettings.h"
#include "game/OptionsScreen.h"
#include "game/RememberedChoices.h"
#include "game/Replays.h"
#include "game/ShellObserver.h"
#include "game/Unit1.h"
#include "platform/KeyCodes.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/HeadlessMachine.h"
#include "tests/game/ReplayFixture.h"
#include "tests/support/Paths.h"

namespace {

using replaytest::kExitNoThenYes;
using replaytest::Machine;
using replaytest::Tap;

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

    // Records a run; `stop`, when given, is called on the machine before it starts (to
    // schedule a signal or a close request) and the run must end with `exitCode`.
    std::vector<uint8_t> record(const std::vector<Tap>& taps, uint32_t seed,
                                const std::function<void(platform::HeadlessStops&)>& stop = {},
                                int exitCode = 0,
                                const MatchSettings& menuStart = MatchSettings{}) {
        Machine machine(taps);
        if (stop) {
            stop(*machine.parts.stops);
        }
        EXPECT_EQ(replays::record(machine.parts.platform, path_.string(), seed, packDigest_, "test",
                                  true, menuStart),
                  exitCode);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(replays::loadJournal(path_.string(), bytes, error)) << error;
        return bytes;
    }

    replays::Outcome verify(const std::vector<uint8_t>& bytes,
                            const std::function<void(platform::HeadlessStops&)>& stop = {}) {
        Machine machine;
        if (stop) {
            stop(*machine.parts.stops);
        }
        return replays::play(machine.parts.platform, bytes, packDigest_);
    }

    std::filesystem::path previousDir_;
    std::filesystem::path path_;
    uint64_t packDigest_ = 0;
};

TEST_F(ReplayTest, RecordedRunVerifies) {
    const auto bytes = record(kExitNoThenYes, 1234);
    const auto outcome = verify(bytes);
    EXPECT_EQ(outcome.code, 0) << outcome.line;
    EXPECT_NE(outcome.line.find("all hashes match"), std::string::npos) << outcome.line;
}

// A run ended from outside, in the intro and in the menu, verifies as stopped there; a replay
// ended from outside ends with the stop's exit code, not as a divergence.
TEST_F(ReplayTest, AStoppedRunVerifiesAsStoppedAndAStoppedReplayEndsAsTheGame) {
    struct Case {
        int64_t atMs;
        int signo;  // 0: the window's close request
    };
    const Case cases[] = {{2500, SIGTERM}, {4000, SIGINT}, {8000, SIGHUP}, {9500, 0}};
    const auto stopAt = [](const Case& c) {
        return [c](platform::HeadlessStops& stops) {
            if (c.signo == 0) {
                stops.closeAt(c.atMs);
            } else {
                stops.signalAt(c.atMs, c.signo);
            }
        };
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signo);
        const int exitCode = c.signo == 0 ? 0 : 128 + c.signo;
        const auto bytes = record(kExitNoThenYes, 77, stopAt(c), exitCode);
        const auto outcome = verify(bytes);
        EXPECT_EQ(outcome.code, journal::kStoppedRun) << outcome.line;
        EXPECT_NE(outcome.line.find("all hashes match; the run was stopped there by " +
                                    journal::describeStop(exitCode)),
                  std::string::npos)
            << outcome.line;
    }
    const auto whole = record(kExitNoThenYes, 78);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signo);
        const auto outcome = verify(whole, stopAt(c));
        EXPECT_EQ(outcome.code, c.signo == 0 ? 0 : 128 + c.signo) << outcome.line;
        EXPECT_EQ(outcome.line.rfind("replay stopped by ", 0), 0U) << outcome.line;
    }
}

// A keyboard that only counts how often the game polled.
class CountingKeyboard final : public platform::Keyboard {
public:
    explicit CountingKeyboard(uint64_t& reads) : reads_(reads) {}
    bool read(uint8_t state[256]) override {
        ++reads_;
        std::fill(state, state + 256, uint8_t{0});
        return true;
    }

private:
    uint64_t& reads_;
};

// Runs of like polls claim many polls in five bytes each: a file that claims more than the
// game could have polled is refused before the polls are played, so the work of a replay
// stays in proportion to its file's size.
TEST_F(ReplayTest, RunsClaimingMorePollsThanTheFileCouldHoldAreRefusedUnplayed) {
    journal::Header header;
    header.format = journal::kUncheckedFormatVersion;  // bounded too, as all formats are
    header.programVersion = "crafted";
    header.packDigest = packDigest_;
    for (uint32_t run : {journal::kMaxRun, uint32_t{10000}}) {
        SCOPED_TRACE(run);
        journal::Encoder encoder(header);
        std::vector<uint8_t> bytes = encoder.bytes();
        for (int i = 0; i < 20; ++i) {
            bytes.push_back('S');
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<uint8_t>(run >> shift));
            }
        }
        uint64_t polled = 0;
        Machine machine;
        const auto outcome = replays::play(machine.parts.platform, bytes, packDigest_,
                                           std::make_unique<CountingKeyboard>(polled));
        EXPECT_EQ(outcome.code, 2) << outcome.line;
        EXPECT_NE(outcome.line.find("more than the game polls in a recording of " +
                                    std::to_string(bytes.size()) + " bytes"),
                  std::string::npos)
            << outcome.line;
        EXPECT_LE(polled, journal::kMaxPollsPerByte * bytes.size());
    }
}

// Nothing that is not a file of a replay's size is read: its size, or its kind, refuses it
// first (a 300 MB file costs no memory, /dev/zero no time).
TEST(LoadJournal, RefusesAnOversizedFileOrADeviceBeforeReadingIt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("corvana-load-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path big = folder / "big.cvr";
    {
        FILE* file = std::fopen(big.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    std::filesystem::resize_file(big, 300ULL * 1024 * 1024);  // sparse: no disk, no time
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {big.string(), "is 314572800 bytes, more than a replay holds (256 MiB)"},
        {"/dev/zero", "/dev/zero is not a file, so not a replay"},
        {folder.string(), "is a folder, not a replay"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(replays::loadJournal(c.path, bytes, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(bytes.empty());
    }
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is in KiB; reading either would have cost hundreds of MiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32L * 1024);
    std::filesystem::remove_all(folder);
}

// Where the records start: after the magic, format, version text, digest, seed and check.
size_t headerSize(const std::vector<uint8_t>& bytes) {
    return 8 + 2 + 1 + bytes[10] + 8 + 4 + 4;
}

// What a reader yields, item by item, up to the first that is neither a poll nor a frame.
struct Walk {
    struct Step {
        journal::Reader::Item item;
        bool ok = false;
        uint64_t digest = 0;
        journal::KeyState keys{};
    };
    std::vector<Step> steps;
    journal::Reader::Item last = journal::Reader::Item::Damaged;
    bool opened = false;
};

Walk walk(std::span<const uint8_t> bytes) {
    Walk w;
    journal::Reader reader;
    std::string error;
    w.opened = reader.open(bytes, error);
    if (!w.opened) {
        return w;
    }
    for (int guard = 0; guard < 1000000; ++guard) {
        const auto item = reader.next();
        if (item != journal::Reader::Item::Poll && item != journal::Reader::Item::Frame) {
            w.last = item;
            break;
        }
        w.steps.push_back({item, reader.pollOk(), reader.digest(), reader.keys()});
    }
    return w;
}

// The journal read and written again as a run that went differently: the `frame`th frame's
// digest changed, or (with `poll`) that poll's key `code` pressed or let go; and closing a
// block every `framesPerBlock` frames, as a long recording is written; its header edited by
// `editHeader` when given. Still a whole, undamaged journal.
std::vector<uint8_t> rewritten(const std::vector<uint8_t>& bytes, uint64_t frame, uint64_t poll,
                               uint8_t code, uint64_t framesPerBlock = 0,
                               const std::function<void(journal::Header&)>& editHeader = {}) {
    journal::Reader reader;
    std::string error;
    EXPECT_TRUE(reader.open(bytes, error)) << error;
    journal::Header header = reader.header();
    if (editHeader) {
        editHeader(header);
    }
    journal::Encoder encoder(header);
    for (int guard = 0; guard < 1000000; ++guard) {
        const auto item = reader.next();
        if (item == journal::Reader::Item::Poll) {
            journal::KeyState keys = reader.keys();
            if (reader.polls() == poll) {
                keys[code] ^= 0x80;
            }
            encoder.poll(reader.pollOk(), keys.data());
        } else if (item == journal::Reader::Item::Frame) {
            encoder.frame(reader.digest() ^ (reader.frames() == frame ? 0x10 : 0));
            if (framesPerBlock != 0 && reader.frames() % framesPerBlock == 0) {
                encoder.seal();
            }
        } else {
            EXPECT_EQ(item, journal::Reader::Item::End);
            break;
        }
    }
    encoder.end();
    return encoder.bytes();
}

// A run whose menu started from the player's own choices carries them in its header, in
// checked blocks, and plays back from them, not from the design's menu.
TEST_F(ReplayTest, ARunStartedFromSettingsCarriesThemInItsHeader) {
    MatchSettings start;
    start.rightComputer = true;
    start.rightLevel = ComputerLevel::Hard;
    start.warDays = 12;
    const std::vector<uint8_t> bytes = record(kExitNoThenYes, 77, {}, 0, start);
    journal::Reader reader;
    std::string error;
    ASSERT_TRUE(reader.open(bytes, error)) << error;
    EXPECT_EQ(reader.header().format, journal::kRunWithSettingsFormatVersion);
    EXPECT_TRUE(journal::isCheckedFormat(reader.header().format));
    EXPECT_EQ(MatchSettings::decode(reader.header().matchSettings), start);
    EXPECT_EQ(verify(bytes).code, 0) << verify(bytes).line;

    struct Case {
        std::vector<uint8_t> settings;
        int code;  // 1: another menu than the digests saw; 2: not settings at all
    };
    MatchSettings otherDays = start;
    otherDays.warDays = 5;
    const Case cases[] = {{otherDays.encode(), 1}, {{0}, 2}};
    for (const Case& c : cases) {
        const auto edited = rewritten(bytes, 0, 0, 0, 0, [&c](journal::Header& header) {
            header.matchSettings = c.settings;
        });
        EXPECT_EQ(verify(edited).code, c.code) << verify(edited).line;
    }
    // A byte of the settings changed in the file is damage, caught by the header's check.
    std::vector<uint8_t> flipped = bytes;
    flipped[8 + 2 + 1 + bytes[10] + 8 + 4 + 1] ^= 1;
    EXPECT_FALSE(reader.open(flipped, error));

    // The design's start needs no settings, and writes what a run always has.
    ASSERT_TRUE(reader.open(record(kExitNoThenYes, 77), error)) << error;
    EXPECT_EQ(reader.header().format, journal::kFormatVersion);
    EXPECT_TRUE(reader.header().matchSettings.empty());
}

// The player's keys are translated below the journal: a run played with other keys, against
// the hard computer, records the design's key codes and verifies where no bindings are.
TEST_F(ReplayTest, ARunWithOtherKeysRecordsTheDesignsCodesAndVerifiesWithoutThem) {
    KeyBindings keys;
    keys.bind(0, 4, DIK_J);  // the left player fires with J
    MatchSettings start;
    start.leftComputer = false;
    start.rightComputer = true;
    start.rightLevel = ComputerLevel::Hard;
    const std::vector<Tap> taps = {
        {1000, DIK_ESCAPE}, {3000, DIK_ESCAPE},  {5000, DIK_ESCAPE}, {7000, DIK_ESCAPE},
        {8000, DIK_X},      {8300, DIK_X},       {8600, DIK_X},      {8900, DIK_X},
        {9500, DIK_J},  // "start!" with the left player's fire key
        {13000, DIK_J},     {13600, DIK_J},      {14200, DIK_J},     {16000, DIK_ESCAPE},
        {18000, DIK_SPACE}, {20000, DIK_ESCAPE}, {21000, DIK_Y},     {22000, DIK_SPACE},
        {23000, DIK_SPACE},
    };
    Machine machine(taps);
    machine.parts.platform.keyboard =
        std::make_unique<BoundKeyboard>(std::move(machine.parts.platform.keyboard), keys);
    // Counts the frames of the match, from its start to its end screen.
    struct MatchFrames final : ShellObserver {
        TForm1* form = nullptr;
        uint32_t count = 0;
        void frameEnded() override {
            count += form->controller != nullptr && form->endScreen == nullptr ? 1 : 0;
        }
    } match;
    ASSERT_EQ(replays::record(machine.parts.platform, path_.string(), 31, packDigest_, "test", true,
                              start,
                              [&match](TForm1& form) {
                                  match.form = &form;
                                  form.addObserver(match);
                              }),
              0);
    EXPECT_GT(match.count, 50U);  // the match was played
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(replays::loadJournal(path_.string(), bytes, error)) << error;

    const Walk w = walk(bytes);
    ASSERT_TRUE(w.opened);
    int fired = 0;
    for (const Walk::Step& step : w.steps) {
        EXPECT_EQ(step.keys[DIK_J], 0);
        fired += step.keys[DIK_LSHIFT] != 0 ? 1 : 0;
    }
    EXPECT_GT(fired, 0);
    const auto outcome = verify(bytes);
    EXPECT_EQ(outcome.code, 0) << outcome.line;
}

// The options screen takes the menu's frames while it is open; a replay opens it again, so
// the menu under it stands still there too and the run verifies.
TEST_F(ReplayTest, ARunThatUsedTheOptionsScreenVerifies) {
    const std::vector<Tap> taps = {
        {1000, DIK_ESCAPE},
        {3000, DIK_ESCAPE},
        {5000, DIK_ESCAPE},
        {7000, DIK_ESCAPE},
        {8000, OptionsScreen::openKey},
        {8500, DIK_X},  // in the screen: the next line, not the menu's
        {9000, DIK_X},
        {9500, DIK_ESCAPE},
        {10000, DIK_X},
        {11000, DIK_ESCAPE},
        {12000, DIK_Y},
        {13000, DIK_SPACE},
        {14000, DIK_SPACE},
    };
    Machine machine(taps);
    std::unique_ptr<RememberedChoices> choices;
    std::unique_ptr<OptionsScreen> options;
    int32_t menuLine = -1;
    struct MenuLine final : ShellObserver {
        TForm1* form = nullptr;
        int32_t* line = nullptr;
        void frameEnded() override { *line = form->menu != nullptr ? form->menu->selected : -1; }
    } watch;
    ASSERT_EQ(
        replays::record(
            machine.parts.platform, path_.string(), 5, packDigest_, "test", true, MatchSettings{},
            [&](TForm1& form) {
                choices = std::make_unique<RememberedChoices>(form, Preferences{}, "", false);
                form.addObserver(*choices);
                options = std::make_unique<OptionsScreen>(form, *choices, KeyBindings{});
                form.addObserver(*options);
                watch.form = &form;
                watch.line = &menuLine;
                form.addObserver(watch);
            }),
        0);
    EXPECT_EQ(menuLine, 1);  // only the X after the screen closed moved the menu
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(replays::loadJournal(path_.string(), bytes, error)) << error;
    const auto outcome = verify(bytes);
    EXPECT_EQ(outcome.code, 0) << outcome.line;
}

TEST_F(ReplayTest, ARunThatWentDifferentlyDivergesWhereItDid) {
    const auto bytes = record(kExitNoThenYes, 99);
    ASSERT_EQ(verify(bytes).code, 0);
    {
        // A frame's digest: the run diverges at exactly that frame.
        const auto outcome = verify(rewritten(bytes, 40, 0, 0));
        EXPECT_EQ(outcome.code, 1) << outcome.line;
        EXPECT_EQ(outcome.line.rfind("replay diverges at frame 40 (poll ", 0), 0U) << outcome.line;
    }
    {
        // A key in a poll: the game goes elsewhere and a later digest disagrees.
        const auto outcome = verify(rewritten(bytes, 0, 2000, DIK_RETURN));
        EXPECT_EQ(outcome.code, 1) << outcome.line;
        EXPECT_NE(outcome.line.find("replay diverges at frame "), std::string::npos)
            << outcome.line;
    }
    {
        // Another pack than the one recorded with.
        Machine machine;
        const auto outcome = replays::play(machine.parts.platform, bytes, packDigest_ ^ 1);
        EXPECT_EQ(outcome.code, 2);
        EXPECT_NE(outcome.line.find("different data pack"), std::string::npos) << outcome.line;
    }
}

// Every bit of a journal is under a check: a flipped bit anywhere reads as damage (or, in a
// last block's length, as a cut), never as a run that went differently. The reader yields
// nothing of a block that fails its check, so what it yields before stopping is the
// recording's own.
TEST_F(ReplayTest, AFlippedBitReadsAsDamageNotDivergence) {
    const auto bytes = rewritten(record(kExitNoThenYes, 98), 0, 0, 0, 8);
    const Walk original = walk(bytes);
    ASSERT_EQ(original.last, journal::Reader::Item::End);
    int damaged = 0;
    for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        auto flipped = bytes;
        flipped[bit / 8] ^= static_cast<uint8_t>(1U << (bit % 8));
        const Walk w = walk(flipped);
        if (!w.opened) {
            EXPECT_LT(bit / 8, headerSize(bytes)) << bit;
            continue;
        }
        ASSERT_NE(w.last, journal::Reader::Item::End) << bit;
        ASSERT_LE(w.steps.size(), original.steps.size()) << bit;
        for (size_t i = 0; i < w.steps.size(); ++i) {
            const auto& a = w.steps[i];
            const auto& b = original.steps[i];
            ASSERT_TRUE(a.item == b.item && a.ok == b.ok && a.digest == b.digest &&
                        a.keys == b.keys)
                << "bit " << bit << " changed item " << i;
        }
        damaged += w.last == journal::Reader::Item::Damaged ? 1 : 0;
    }
    EXPECT_GT(damaged, static_cast<int>(bytes.size() * 8 * 9 / 10));
    // The whole program says so: exit 2, "damaged", for flips across the file and header.
    for (size_t at : {size_t{12}, headerSize(bytes) - 2, headerSize(bytes) + 2, bytes.size() / 3,
                      bytes.size() / 2, bytes.size() - 20}) {
        auto flipped = bytes;
        flipped[at] ^= 0x04;
        const auto outcome = verify(flipped);
        EXPECT_EQ(outcome.code, 2) << at << ": " << outcome.line;
        EXPECT_NE(outcome.line.find("damaged"), std::string::npos) << outcome.line;
    }
}

TEST_F(ReplayTest, ACutJournalVerifiesUpToItsLastWholeBlock) {
    const auto bytes = rewritten(record(kExitNoThenYes, 5), 0, 0, 0, 8);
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
    // The whole game over a few cuts: everything up to the last whole block matches, then
    // exit 2.
    struct Cut {
        size_t at;
        const char* says;
    };
    for (const Cut& c :
         {Cut{headerSize(bytes), "after 0 frames"}, Cut{bytes.size() / 2, "after 32 frames"},
          Cut{bytes.size() - 1, "after 80 frames"}}) {
        const std::vector<uint8_t> part(bytes.begin(),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
        const auto outcome = verify(part);
        EXPECT_EQ(outcome.code, 2) << c.at;
        EXPECT_NE(outcome.line.find(std::string("replay ended early ") + c.says), std::string::npos)
            << outcome.line;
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
        {{'T', 143, 'H', 0, 0, 0, 0, 0, 0, 0, 0}, "after the stop mark"},
        {{'H', 0, 0, 0}, "runs past the end of its block"},  // checked formats only
    };
    // Each case in the old format, records one after another, and in the checked format as
    // a block whose check holds: the records themselves are judged the same way in both.
    for (uint16_t format : {journal::kUncheckedFormatVersion, journal::kFormatVersion}) {
        header.format = format;
        for (const Case& c : cases) {
            const bool checked = journal::isCheckedFormat(format);
            if (!checked && std::string(c.says).find("its block") != std::string::npos) {
                continue;  // in the old format, the file's end
            }
            journal::Encoder encoder(header);
            auto bytes = encoder.bytes();
            if (checked) {
                const auto n = static_cast<uint32_t>(c.records.size());
                const uint8_t prefix[8] = {0, 0, 0, 0, static_cast<uint8_t>(n), 0, 0, 0};
                const uint32_t crc = journal::crc32(c.records, journal::crc32(prefix));
                bytes.insert(bytes.end(), {static_cast<uint8_t>(n), 0, 0, 0});
                bytes.insert(bytes.end(), c.records.begin(), c.records.end());
                for (int shift = 0; shift < 32; shift += 8) {
                    bytes.push_back(static_cast<uint8_t>(crc >> shift));
                }
            } else {
                bytes.insert(bytes.end(), c.records.begin(), c.records.end());
            }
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
            EXPECT_EQ(item, journal::Reader::Item::Damaged) << c.says << " format " << format;
            EXPECT_NE(reader.error().find(c.says), std::string::npos) << reader.error();
        }
    }
    // A program version that is not text, or too long for the header.
    header.format = journal::kUncheckedFormatVersion;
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
    future[8] = 6;
    EXPECT_FALSE(reader.open(future, error));
    EXPECT_NE(error.find("format version 6, this program reads versions 1 to 5"), std::string::npos)
        << error;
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
