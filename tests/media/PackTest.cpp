// The file manager: pack and disk modes, exact name matching, the missing-file failure, and
// the checks that stop a damaged pack when it opens.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/KorDX.h"
#include "engine/media/KorFileManager.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/UnwindOnFatal.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    std::string data;
};

// Appends the low 32 bits of value, least significant byte first. The cast to uint32_t wraps, so
// negative values come out in two's complement: -1 becomes FF FF FF FF and -16 becomes F0 FF FF
// FF. The damaged-pack cases rely on this to plant negative fields.
void putLe32(std::string& out, int64_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

// Count, directory, then each entry's data in order.
std::string packBytes(const std::vector<Entry>& entries) {
    // Copies each entry's text into the byte list that testfiles::packBytes takes, then copies the
    // result back into a string so images can be patched with string operations.
    testfiles::Files files;
    for (const Entry& e : entries) {
        files.emplace_back(e.name, std::vector<uint8_t>(e.data.begin(), e.data.end()));
    }
    const std::vector<uint8_t> bytes = testfiles::packBytes(files);
    return {bytes.begin(), bytes.end()};
}

// Patches the 32-bit field at `at` of a pack image.
void patch(std::string& bytes, size_t at, int64_t value) {
    // Overwrites four bytes in place, so the image keeps its length and every other field; `at` is
    // a byte position, such as 0 for the count.
    std::string field;
    putLe32(field, value);
    bytes.replace(at, 4, field);
}

class PackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own directory, named after the test, so files from different tests
        // never meet; TearDown removes it.
        dir = fs::path(::testing::TempDir()) /
              ("korpack_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir);
        // Borrowed from the device that tp owns; it stays valid for as long as the fixture does.
        fm = tp.device()->fileManager.get();
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::string contents(const std::string& name) {
        // Reads through the file manager, so it sees the pack when one is open and the disk
        // otherwise; a short read fails the test through the EXPECT.
        std::unique_ptr<ReadStream> stream = fm->openFile(name);
        std::string out(stream->size(), '\0');
        EXPECT_EQ(stream->read(out.data(), out.size()), out.size());
        return out;
    }

    // The dialog text of the fatal error `action` runs into.
    template <typename Action>
    std::string failureOf(Action action) {
        // The catch below relies on fatal errors throwing FatalUnwound while `unwind` lives. Only
        // a dialog message added after `before` counts, so an earlier one is never returned. A
        // normal return, or an unwind with no new message, gives "(no failure)", which no expected
        // text matches.
        UnwindOnFatal unwind;
        const size_t before = tp.dialog().messages.size();
        try {
            action();
        } catch (const FatalUnwound&) {
            if (tp.dialog().messages.size() > before) {
                return tp.dialog().messages.back().text;
            }
        }
        return "(no failure)";
    }

    TestPlatform tp;
    KorFileManager* fm = nullptr;
    fs::path dir;
};

}  // namespace

TEST_F(PackTest, FindsEntriesByExactNameAndReadsOnlyTheirBytes) {
    const std::string pack = write("Corvana.dat", packBytes({{"gfx/sky.bmp", "SKY"},
                                                             {"sfx/splash.wav", "SPLASHY"},
                                                             {"gfx/sky.bmp", "LATER"},
                                                             {"gfx/empty.bmp", ""}}));
    fm->openPack(pack);
    EXPECT_TRUE(fm->packOpen);
    EXPECT_EQ(fm->packName, pack);
    // Both entries named gfx/sky.bmp stay in the directory; the lookups below show which of them a
    // name finds.
    ASSERT_EQ(fm->directory.size(), 4U);

    // The entry is 7 bytes long and "LATER" comes after it in the image; the read stops at the
    // entry's size.
    EXPECT_EQ(contents("sfx/splash.wav"), "SPLASHY");  // and not a byte of what follows
    EXPECT_EQ(contents("gfx/sky.bmp"), "SKY");         // the first of two with one name
    EXPECT_EQ(contents("gfx/empty.bmp"), "");

    // Matching is exact. There is no case folding, no backslash or "./" handling, no trimming and
    // no collapsing of "//", and the empty name finds nothing.
    for (const char* miss : {"GFX/SKY.BMP", "gfx/Sky.bmp", "gfx\\sky.bmp", "./gfx/sky.bmp",
                             "gfx/sky.bm", "gfx/sky.bmp ", "", "gfx//sky.bmp"}) {
        EXPECT_FALSE(fm->fileExists(miss)) << miss;
    }
}

TEST_F(PackTest, WithAPackOpenTheDiskIsNotConsulted) {
    const std::string loose = write("loose.txt", "on disk");
    const std::string pack = write("Corvana.dat", packBytes({{"a", "b"}}));
    // With no pack open, names are disk paths; loose is an absolute path in the test directory.
    EXPECT_TRUE(fm->fileExists(loose));
    EXPECT_EQ(contents(loose), "on disk");

    fm->openPack(pack);
    // The file is still on disk, yet with a pack open only the pack's directory is searched.
    EXPECT_FALSE(fm->fileExists(loose));
    EXPECT_EQ(failureOf([&] { fm->openFile(loose); }),
              "Function KorDX::checkFile() failed with error: 'Cannot open file " + loose +
                  "', error code: -1 (No description)");

    // An empty name closes the pack and clears its name and directory.
    fm->openPack("");  // back to the disk
    EXPECT_FALSE(fm->packOpen);
    EXPECT_TRUE(fm->packName.empty());
    EXPECT_TRUE(fm->directory.empty());
    EXPECT_TRUE(fm->fileExists(loose));
}

TEST_F(PackTest, EmptyPackOpensAndFindsNothing) {
    // A count of zero or below opens a pack with no entries. -5 is written as FB FF FF FF, and the
    // image holds nothing else.
    for (int64_t count : {0, -5}) {
        std::string bytes;
        putLe32(bytes, count);
        fm->openPack(write("empty.dat", bytes));
        EXPECT_TRUE(fm->packOpen);
        EXPECT_TRUE(fm->directory.empty());
        EXPECT_FALSE(fm->fileExists("gfx/sky.bmp"));
        EXPECT_NE(
            failureOf([&] { fm->openFile("gfx/sky.bmp"); }).find("'Cannot open file gfx/sky.bmp'"),
            std::string::npos);
    }
}

TEST_F(PackTest, MissingPackFailsBeforeAnythingLoads) {
    const std::string absent = (dir / "Corvana.dat").string();
    // A missing pack fails with the same checkFile message as a missing loose file.
    EXPECT_EQ(failureOf([&] { fm->openPack(absent); }),
              "Function KorDX::checkFile() failed with error: 'Cannot open file " + absent +
                  "', error code: -1 (No description)");
}

TEST_F(PackTest, DamagedPacksEndAtOnceNamingTheEntry) {
    const std::string good = packBytes({{"gfx/a.bmp", "AAAA"}, {"gfx/b.bmp", "BBBBBB"}});
    // Field positions in the pack image: entry i starts at 4 + 88 i.
    const size_t offset1 = 4 + 88 + 80, size1 = offset1 + 4;
    struct Case {
        const char* what;
        std::string bytes;
        const char* expected;  // a part of the dialog text
    };
    std::vector<Case> cases;
    // Two bytes cannot hold the 4-byte count.
    cases.push_back({"shorter than the count", std::string("\x01\x00", 2), "too short"});
    {
        std::string b = good;
        // Three entries need 4 + 3 * 88 = 268 bytes, but the image has only 190.
        patch(b, 0, 3);
        cases.push_back({"count one too many", b, "directory of 3 entries does not fit"});
        patch(b, 0, 0x7FFFFFFF);
        cases.push_back({"huge count", b, "directory of 2147483647 entries"});
    }
    {
        std::string b = good;
        // Fills entry 1's whole 80-byte name field, leaving no NUL in it.
        std::memset(b.data() + 4 + 88, 'x', 80);
        cases.push_back({"name without its NUL", b, "the name of entry 1 is not terminated"});
    }
    {
        std::string b = good;
        // Offset 100 points into the directory, which runs to byte 180.
        patch(b, offset1, 100);
        cases.push_back({"data inside the directory", b, "entry 1 [gfx/b.bmp] at offset 100"});
    }
    {
        std::string b = good;
        // 184 + 7 = 191, one byte past the end of the 190-byte image.
        patch(b, size1, 7);
        cases.push_back(
            {"one byte past the end", b, "entry 1 [gfx/b.bmp] at offset 184 with size 7"});
    }
    {
        std::string b = good;
        patch(b, size1, -1);
        cases.push_back({"negative size", b, "with size -1"});
    }
    {
        std::string b = good;
        patch(b, offset1, -16);
        cases.push_back({"negative offset", b, "at offset -16"});
    }
    {
        // In 32 bits offset + size would wrap to a small number.
        std::string b = good;
        // 2147483632 added to itself gives 4294967264, which is past the int32 range; the case
        // expects both values reported exactly as written.
        patch(b, offset1, 0x7FFFFFF0);
        patch(b, size1, 0x7FFFFFF0);
        cases.push_back({"sum past 32 bits", b, "at offset 2147483632 with size 2147483632"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pack = write("bad.dat", c.bytes);
        const std::string text = failureOf([&] { fm->openPack(pack); });
        // rfind from position 0 can match only at the start, which makes this a prefix check.
        EXPECT_EQ(
            text.rfind("Function KorFileManager::openPack() failed with error: 'Damaged pack " +
                           pack + ": ",
                       0),
            0U)
            << text;
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_NE(text.find("error code: -1 (No description)"), std::string::npos) << text;
    }
    // The untouched image opens, so the cases above fail for their one fault alone.
    fm->openPack(write("good.dat", good));
    EXPECT_EQ(contents("gfx/b.bmp"), "BBBBBB");
}

using PackDeathTest = PackTest;

TEST_F(PackDeathTest, DamagedPackExitsWithMinusOne) {
    // The threadsafe style starts the death-test child afresh instead of forking this process in
    // its current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string bytes = packBytes({{"gfx/a.bmp", "AAAA"}});
    // A count of 1000 needs 4 + 88000 bytes, far more than the image holds.
    patch(bytes, 0, 1000);
    const std::string pack = write("bad.dat", bytes);
    // The exit status keeps only the low 8 bits, so -1 is seen as 255. The parentheses are escaped
    // because the expected message is a regex.
    EXPECT_EXIT(fm->openPack(pack), ::testing::ExitedWithCode(255),
                "KorDX Error: Function KorFileManager::openPack\\(\\) failed with error: "
                "'Damaged pack .*bad.dat: its directory of 1000 entries does not fit");
}
